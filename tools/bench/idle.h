// Idle polling: the program's CPU time over a stretch in the polling state,
// beside a process that only scans the watch folder every 300 ms (this
// bench, run with --reference-loop).
//
// Wine answers GetProcessTimes for another process with the caller's own
// times, so both are read from the host's /proc through drive Z:.
#pragma once
#include <windows.h>

#include <vector>

namespace bench {

struct IdleFigures {
    DWORD durationMs = 0;
    std::vector<double> programMs, referenceMs;   // CPU time of each run
    int unfound = 0;   // runs whose processes were not found in /proc
};

IdleFigures MeasureIdle(int runs, DWORD durationMs);

// Scans the watch folder for *.job, as the watcher does, every 300 ms
// until it is ended.
int ReferenceLoop();

}  // namespace bench
