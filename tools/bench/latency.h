// Single-job latency, in both states of the notification, for a job written
// in place and one renamed in. Each sample starts a fresh program, so its
// notification is armed:
//   1. a renamed-in job, to learn where the watcher is: once it is archived
//      the watcher sleeps 300 ms and waits up to WatchTimeout;
//   2. renamed in at once: nothing fires, so it is found after the sleep
//      and the whole wait, and worked after its pause;
//   3. written in place well inside the next wait: the wait ends at once;
//      from now on the notification stays signalled;
//   4. written in place, and 5. renamed in, each as the job before is
//      archived: found after the pass sleep;
//   6. a Qro job written in place, likewise.
#pragma once
#include <vector>

namespace bench {

// Milliseconds from each drop to its archived file, one a sample.
struct LatencySamples {
    std::vector<double> renamedArmed, writtenArmed, writtenPolling, renamedPolling, qroPolling;
    int failed = 0;   // samples left out: the program did not start or a job was not archived
};

LatencySamples MeasureLatency(int samples);

}  // namespace bench
