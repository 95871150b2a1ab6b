// Idle polling: the program's CPU time over a stretch in the polling state,
// beside a process that only scans the watch folder every 300 ms (this
// bench, run with --reference-loop).
//
// Wine answers GetProcessTimes for another process with the caller's own
// times, so both are read from the host's /proc through drive Z:.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct IdleFigures {
    DWORD durationMs = 0;
    std::vector<double> programMs, referenceMs;   // CPU time of each run
    int unfound = 0;        // runs whose processes were not found in /proc
    int endedThreads = 0;   // threads that ended within a run, their time there unread
};

// The CPU time between two readings of a process's threads (ms by thread
// id), and how many threads ended in between.
struct CpuSpan {
    double ms = 0;
    int endedThreads = 0;
};
CpuSpan CpuBetween(const std::map<std::string, double>& before, const std::map<std::string, double>& after);

// CPU time of each thread of a host process, by thread id: the first field
// of its schedstat, nanoseconds on a CPU, in ms. Empty when the process is
// not there.
std::map<std::string, double> HostThreadCpuMs(long pid);

// `fill`, when given, fills the fresh drive's folders before the program
// starts; a run whose fill fails is not measured. `program` is the drive's
// drosmel.exe that idles (\bin\drosmel.exe when empty).
IdleFigures MeasureIdle(int runs, DWORD durationMs, const std::function<bool()>& fill = {},
                        const std::string& program = {});

// Scans the watch folder for *.job with the watcher's own search call
// (jobs/file_edge.h), every 300 ms until it is ended.
int ReferenceLoop();

}  // namespace bench
