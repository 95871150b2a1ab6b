// Bare program starts of the alarm and the Qro program.
#include "tools/bench/starts.h"

#include <windows.h>

#include <string>
#include <vector>

#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/stats.h"

namespace bench {
namespace {

// The time CreateProcessA took, or a negative number when it failed.
double StartOnceMs(const std::string& command, WORD showMode)
{
    // CreateProcessA takes a writable, zero-terminated command line, so the string is copied into
    // a buffer of its own.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Without this flag wShowWindow would be ignored and the program would not get the show mode
    // asked for.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showMode;
    PROCESS_INFORMATION process = {};
    const double start = NowMs();
    const BOOL made = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &process);
    const double elapsed = NowMs() - start;
    if (!made) return -1;
    // Closing the handles does not end the program; it runs on unwaited.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return elapsed;
}

// Shared by both programs' starts, so no two commands of a run carry the same number. It is a
// plain int, so starts must come from one thread at a time.
int g_startNumber = 0;

}  // namespace

double StartAlarmOnceMs()
{
    // The first start of a run, if an alarm, is B9000001.
    return StartOnceMs("kbarun.cmd 7001 B" + std::to_string(9000000 + ++g_startNumber) + " 0 Alarm-Jobfile alr", 0);
}

void MeasureBareStarts(bool alarm, int samples, BareStartSamples& into)
{
    const size_t recordsBefore = testenv::ReadStandinCalls().size();
    size_t made = 0;
    for (int i = 0; i < samples; ++i) {
        const double ms = alarm ? StartAlarmOnceMs()
                                : StartOnceMs("qro.exe qmod 1  -s1bare" + std::to_string(++g_startNumber) + " ", 6);
        // A failed start leaves no sample and no record to wait for: with 12 records before and 9
        // of 10 starts made, the wait below is for 21.
        if (ms >= 0) {
            (alarm ? into.alarmMs : into.qroMs).push_back(ms);
            ++made;
        }
        Sleep(static_cast<DWORD>(kPauseMs));
    }
    testenv::WaitUntil([&] { return testenv::ReadStandinCalls().size() >= recordsBefore + made; },
                       std::chrono::seconds(20));
    // The last programs end before the next measure begins.
    Sleep(500);
}

namespace {

// With no samples each figure is 0, so `samples` tells an empty set from a fast one.
StartFigures FiguresOf(const std::vector<double>& ms)
{
    StartFigures f;
    f.samples = ms.size();
    f.medianMs = Median(ms);
    f.meanMs = Mean(ms);
    f.lowMs = Percentile(ms, 0.1);
    f.highMs = Percentile(ms, 0.9);
    return f;
}

}  // namespace

BareStarts StartsOf(const BareStartSamples& samples)
{
    return {FiguresOf(samples.alarmMs), FiguresOf(samples.qroMs)};
}

}  // namespace bench
