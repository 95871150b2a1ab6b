// The bare start of a program, as the watcher makes it (CreateProcessA with
// the show mode, no wait for the program), timed in the same run: each job
// makes one start by design, so it belongs to the floor.
#pragma once
#include <cstddef>

namespace bench {

struct BareStarts {
    double alarmMs = 0;        // kbarun.cmd, hidden: median
    double qroMs = 0;          // qro.exe, minimised: median
    size_t alarmSamples = 0;   // the starts that succeeded
};

// `samples` starts of each, 100 ms apart as between two jobs.
BareStarts MeasureBareStarts(int samples);

}  // namespace bench
