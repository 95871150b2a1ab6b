// The bare start of a program, as the watcher makes it (CreateProcessA with
// the show mode, no wait for the program), timed in the same run: each job
// makes one start by design, so it belongs to the floor. A shared machine
// makes it vary from minute to minute, so it is sampled before every burst
// as well, and every floor of a run takes the median of all its samples.
#pragma once
#include <cstddef>
#include <vector>

namespace bench {

// The time of each start that succeeded, in ms.
struct BareStartSamples {
    std::vector<double> alarmMs;   // kbarun.cmd, hidden
    std::vector<double> qroMs;     // qro.exe, minimised
};

// The starts of one program.
struct StartFigures {
    size_t samples = 0;   // the starts that succeeded
    double medianMs = 0;
    // The floor of a burst, whose time is the sum of its starts, takes
    // their mean: a median would leave out their slow tail.
    double meanMs = 0;
    double lowMs = 0, highMs = 0;   // the 10th and the 90th percentile
};

struct BareStarts {
    StartFigures alarm, qro;
};

// `samples` starts of the alarm or the Qro program, each 100 ms after the
// return of the one before, as in a burst of such jobs (the programs of
// the starts before still getting going), added to `into`. Returns once
// the stand-ins of these starts have recorded them, so that a burst after
// it counts only its own.
void MeasureBareStarts(bool alarm, int samples, BareStartSamples& into);

BareStarts StartsOf(const BareStartSamples& samples);

// One bare start of the alarm program, as an alarm job makes it: the time
// of its CreateProcessA, negative when it failed.
double StartAlarmOnceMs();

}  // namespace bench
