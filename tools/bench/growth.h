// How drosmel's cost grows with the files around it, each figure against
// the same run's smallest case and beside what the platform itself spends
// on the same folders, measured by a bare loop in this prefix on the same
// drive:
//   - an alarm burst into done and \lum\log that already hold 1k, 10k and
//     100k files, beside a bare alarm job in a loop: a marker and a message
//     file made in \lum\log, kbarun.cmd started, a line appended to a log
//     there, a file moved into done;
//   - a backlog of 1k, 10k and 100k alarm jobs waiting when drosmel starts:
//     the first job's start against one pass (the wait, the listing's
//     first entry as a bare search gets it, the pause and a bare start),
//     and private bytes after the first jobs beside a bare process whose
//     search has read as far;
//   - a watch folder of 100k names that do not match the pattern: idle CPU
//     beside the bare listing loop there, and the watcher's search call
//     against FindFirstFileA.
#pragma once
#include <windows.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "tools/bench/bursts.h"
#include "tools/bench/idle.h"
#include "tools/bench/starts.h"

namespace bench {

struct GrowthOptions {
    std::vector<size_t> sizes;   // ascending; the first is the case the others are held against
    size_t burstJobs;
    size_t backlogJobs;          // worked before a backlog's memory is read
    size_t bareJobs;             // of each bare loop
    size_t idleFiles;
    int idleRuns;
    DWORD idleMs;
    int listingRounds;
};
// 1k, 10k and 100k, bursts of 500, memory after 1,000 jobs, a minute of
// idling: about 20 minutes. At most `largest` files (0: no bound).
GrowthOptions FullGrowth(size_t largest = 0);
// A check of the measure itself: 1k and 2k, a few minutes.
GrowthOptions QuickGrowth();

// A bare alarm job's turns in a loop: the mean time of their file calls,
// and of their starts.
struct BareJobs {
    double fileCallsMs = 0;
    double startMs = 0;
};

// An alarm burst into done and \lum\log holding `files` files each, with
// the bare loop in the same folders just before and just after it.
struct FullFolders {
    size_t files = 0;
    bool ran = false;
    BurstResult burst;
    BareJobs bareBefore, bareAfter;
    double BareMs() const { return (bareBefore.fileCallsMs + bareAfter.fileCallsMs) / 2; }
    // How far the bare loop's file calls moved between its two runs.
    double BareSpreadMs() const { return std::fabs(bareBefore.fileCallsMs - bareAfter.fileCallsMs); }
    // The burst's floor takes the bare loop's starts: hundreds, made in the
    // same folders at the same pace just before and after it.
    double StartMs() const { return (bareBefore.startMs + bareAfter.startMs) / 2; }
};

// A backlog of `files` alarm jobs waiting when drosmel starts.
struct Backlog {
    size_t files = 0;
    bool started = false;
    double firstArchiveMs = -1;    // from the window shown to the first archive; negative: none came
    double bareFirstEntryMs = 0;   // a bare search's first entry in the full folder
    size_t jobsWhenRead = 0;       // archived when private bytes were read (0: not read)
    size_t privateBytes = 0;
    size_t barePrivateBytes = 0;   // a bare process whose search has read as far
};

// The watcher's search (jobs/file_edge.h) against FindFirstFileA, both run
// to their end over a folder, in turns.
struct ListingRace {
    size_t files = 0;
    std::vector<double> plainAllMs, basicAllMs;   // "*"
    std::vector<double> plainJobMs, basicJobMs;   // "*.job", which none of them matches
    std::vector<double> allRatios, jobRatios;     // each round's, the watcher's over FindFirstFileA
};

struct GrowthFigures {
    size_t burstJobs = 0;
    size_t backlogJobs = 0;
    std::vector<FullFolders> full;
    std::vector<Backlog> backlogs;
    ListingRace listing;
    IdleFigures idle;
    size_t idleFiles = 0;
    BareStartSamples starts;   // the growth rows' own
};

GrowthFigures MeasureGrowth(const GrowthOptions& options);

// The bare listing of a backlog (bench.exe --bare-listing N): searches the
// watch folder as the watcher does, reads N entries (or all), keeps the
// search open unless it came to its end, tells the bench it is ready and
// waits to be ended.
int BareListing(size_t entries);

}  // namespace bench
