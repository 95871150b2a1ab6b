// The CPU a polling drosmel.exe takes beside a bare scanning loop, read
// from the host's /proc.
#include "tools/bench/idle.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "jobs/file_edge.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/host_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"

namespace bench {
namespace {

std::string ReadHostFile(const std::string& path)
{
    return testenv::ReadFileBytes(path).value_or(std::string());
}

}  // namespace

// CPU time of each thread of a host process, by thread id: the first field
// of its schedstat, nanoseconds on a CPU, in ms. Empty when the process is
// not there.
std::map<std::string, double> HostThreadCpuMs(long pid)
{
    std::map<std::string, double> threads;
    const std::string tasks = "Z:\\proc\\" + std::to_string(pid) + "\\task";
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((tasks + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return threads;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
        threads[entry.cFileName] =
            std::strtod(ReadHostFile(tasks + "\\" + entry.cFileName + "\\schedstat").c_str(), nullptr) / 1e6;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return threads;
}

CpuSpan CpuBetween(const std::map<std::string, double>& before, const std::map<std::string, double>& after)
{
    // A thread that ended in between takes its time along; one that began
    // in between counts whole. So the sum never subtracts a thread's life.
    CpuSpan span;
    for (const auto& [thread, ms] : after) {
        auto was = before.find(thread);
        span.ms += was == before.end() ? ms : std::max(0.0, ms - was->second);
    }
    for (const auto& entry : before)
        if (!after.count(entry.first)) ++span.endedThreads;
    return span;
}


int ReferenceLoop()
{
    // The watcher's own pattern: "%s.\%s" of folder and file name.
    const std::string pattern = testenv::kLum.watch + ".\\*.job";
    for (;;) {
        WIN32_FIND_DATAA data;
        HANDLE search = fileedge::FindFirst(pattern.c_str(), &data);
        if (search != INVALID_HANDLE_VALUE) {
            while (FindNextFileA(search, &data)) {
            }
            FindClose(search);
        }
        Sleep(300);
    }
}

IdleFigures MeasureIdle(int runs, DWORD durationMs, const std::function<bool()>& fill, const std::string& program)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    IdleFigures f;
    f.durationMs = durationMs;
    for (int run = 0; run < runs; ++run) {
        Progress("idle polling for " + std::to_string(durationMs) + " ms");
        // A fresh program, brought into the polling state by one job.
        WriteSettings(500);
        ResetDrive();
        if (fill && !fill()) continue;
        testenv::DrosmelProcess drosmel;
        if (!drosmel.StartAndWait(program)) continue;
        const Job job = NextAlarmJob();
        WriteInPlace(job);
        WaitForFile(job.archive, 10000);
        Sleep(1000);

        PROCESS_INFORMATION reference = {};
        if (!testenv::Launch("\"" + std::string(self) + "\" --reference-loop", &reference)) continue;
        Sleep(1000);
        long programPid = testenv::HostProcessOf(program.empty() ? "\\bin\\drosmel.exe" : program);
        long referencePid = testenv::HostProcessOf("--reference-loop");
        const auto programBefore = HostThreadCpuMs(programPid), referenceBefore = HostThreadCpuMs(referencePid);
        Sleep(durationMs);
        const auto programAfter = HostThreadCpuMs(programPid), referenceAfter = HostThreadCpuMs(referencePid);
        TerminateProcess(reference.hProcess, 0);
        WaitForSingleObject(reference.hProcess, 5000);
        CloseHandle(reference.hThread);
        CloseHandle(reference.hProcess);
        drosmel.Exit();
        if (programPid == 0 || referencePid == 0 || programBefore.empty() || referenceBefore.empty()) {
            ++f.unfound;
            continue;
        }
        const CpuSpan programSpan = CpuBetween(programBefore, programAfter);
        const CpuSpan referenceSpan = CpuBetween(referenceBefore, referenceAfter);
        f.programMs.push_back(programSpan.ms);
        f.referenceMs.push_back(referenceSpan.ms);
        f.endedThreads += programSpan.endedThreads + referenceSpan.endedThreads;
    }
    return f;
}

}  // namespace bench
