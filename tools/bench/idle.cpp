// The CPU a polling drosmel.exe takes beside a bare scanning loop, read
// from the host's /proc.
#include "tools/bench/idle.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "jobs/file_edge.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"

namespace bench {
namespace {

std::string ReadHostFile(const std::string& path)
{
    return testenv::ReadFileBytes(path).value_or(std::string());
}

// The host process id of the newest Wine process of this drive (its
// STANDIN_RECORD is this drive's) whose command line holds `image`; 0 when
// none.
long FindHostProcess(const std::string& image)
{
    char record[MAX_PATH] = {};
    GetEnvironmentVariableA("STANDIN_RECORD", record, sizeof record);
    const std::string mark = std::string("STANDIN_RECORD=") + record;
    long found = 0;
    unsigned long long newest = 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
        const std::string dir = std::string("Z:\\proc\\") + entry.cFileName;
        std::string command = ReadHostFile(dir + "\\cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (testenv::Lower(command).find(testenv::Lower(image)) == std::string::npos) continue;
        std::string environment = ReadHostFile(dir + "\\environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        if ((environment + "\n").find(mark + "\n") == std::string::npos) continue;
        std::string stat = ReadHostFile(dir + "\\stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Field 22, the start time, is the 20th after the name.
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < stat.size()) {
            size_t end = stat.find(' ', at);
            if (end == std::string::npos) end = stat.size();
            fields.push_back(stat.substr(at, end - at));
            at = end + 1;
        }
        if (fields.size() < 20) continue;
        unsigned long long started = std::strtoull(fields[19].c_str(), nullptr, 10);
        if (started >= newest) {
            newest = started;
            found = std::strtol(entry.cFileName, nullptr, 10);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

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

}  // namespace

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

IdleFigures MeasureIdle(int runs, DWORD durationMs, const std::function<bool()>& fill)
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
        testenv::DrosmelProcess program;
        if (!program.StartAndWait()) continue;
        const Job job = NextAlarmJob();
        WriteInPlace(job);
        WaitForFile(job.archive, 10000);
        Sleep(1000);

        PROCESS_INFORMATION reference = {};
        if (!testenv::Launch("\"" + std::string(self) + "\" --reference-loop", &reference)) continue;
        Sleep(1000);
        long programPid = FindHostProcess("\\bin\\drosmel.exe");
        long referencePid = FindHostProcess("--reference-loop");
        const auto programBefore = HostThreadCpuMs(programPid), referenceBefore = HostThreadCpuMs(referencePid);
        Sleep(durationMs);
        const auto programAfter = HostThreadCpuMs(programPid), referenceAfter = HostThreadCpuMs(referencePid);
        TerminateProcess(reference.hProcess, 0);
        WaitForSingleObject(reference.hProcess, 5000);
        CloseHandle(reference.hThread);
        CloseHandle(reference.hProcess);
        program.Exit();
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
