// Bare program starts of the alarm and the Qro program.
#include "tools/bench/starts.h"

#include <windows.h>

#include <string>
#include <vector>

#include "tools/bench/bench_jobs.h"
#include "tools/bench/stats.h"

namespace bench {
namespace {

// The time CreateProcessA took, or a negative number when it failed.
double StartOnceMs(const std::string& command, WORD showMode)
{
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showMode;
    PROCESS_INFORMATION process = {};
    const double start = NowMs();
    const BOOL made = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &process);
    const double elapsed = NowMs() - start;
    if (!made) return -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return elapsed;
}

}  // namespace

BareStarts MeasureBareStarts(int samples)
{
    Progress("bare program starts");
    std::vector<double> alarm, qro;
    for (int i = 0; i < samples; ++i) {
        const double a = StartOnceMs("kbarun.cmd 7001 B" + std::to_string(9000000 + i) + " 0 Alarm-Jobfile alr", 0);
        if (a >= 0) alarm.push_back(a);
        Sleep(100);   // as between two jobs: the last start's program gets going meanwhile
        const double q = StartOnceMs("qro.exe qmod 1  -s1bare" + std::to_string(i) + " ", 6);
        if (q >= 0) qro.push_back(q);
        Sleep(100);
    }
    BareStarts starts;
    starts.alarmMs = Median(alarm);
    starts.qroMs = Median(qro);
    starts.alarmSamples = alarm.size();
    Sleep(2000);
    return starts;
}

}  // namespace bench
