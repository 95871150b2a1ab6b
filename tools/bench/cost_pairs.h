// What a part of drosmel costs: drosmel.exe as it ships against a test build
// of the same program without the part (tools/bench/run.sh builds them), the
// two run one after the other, so a slower or quicker moment of the machine
// weighs on both alike: pairs of alarm and of Qro bursts, and pairs of idle
// polling runs.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tools/bench/bursts.h"
#include "tools/bench/starts.h"

namespace bench {

// A part measured so, and what its cost may be.
struct CostedPart {
    const char* name;              // "the journal"
    const char* program;           // the test build without it, as run.sh puts it on the drive
    double burstTarget;            // on each burst with it over its pair without it
    const char* burstTargetText;
    // The file on the drive that a run with the part leaves and one without
    // it does not (a pattern), or null: a pair that does not differ there
    // measures nothing.
    const char* leftFile;
};
extern const CostedPart kJournalPart;      // the journal of the job in hand
extern const CostedPart kHealthFilePart;   // the health file's writes

struct BurstPairFigures {
    size_t burstJobs = 0;
    BurstSeries alarmWith, alarmWithout, qroWith, qroWithout;
    // Each burst with the part over its pair without it.
    std::vector<double> alarmRatios, qroRatios;
    bool ran = false;   // the test build was there and both programs showed their windows
};

// `rounds` pairs of alarm bursts and of Qro bursts of `jobs` jobs each.
BurstPairFigures MeasureBurstPairs(const CostedPart& part, int rounds, size_t jobs, BareStartSamples& starts);

struct IdlePairFigures {
    DWORD durationMs = 0;
    // CPU ms of each pair's runs, and the one with the part over the other.
    std::vector<double> withMs, withoutMs, ratios;
    int failed = 0;          // pairs with a run that did not come back
    int endedThreads = 0;    // threads that ended within a run, their time there unread
    // Runs with the part that left no file of it, and runs without it that
    // left one.
    int withNoFile = 0, withoutAFile = 0;
    bool ran = false;   // the test build was there
};

// `rounds` pairs of idle polling runs of `durationMs` each, as the idle row
// measures them (tools/bench/idle.h).
IdlePairFigures MeasureIdlePairs(const CostedPart& part, int rounds, DWORD durationMs);

}  // namespace bench
