// What the journal of the job in hand costs a burst: alarm and Qro bursts
// by drosmel.exe as it ships, each paired with the same burst by a test
// build of the same program without the journal, run one after the other,
// so a slower or quicker moment of the machine weighs on both alike.
#pragma once
#include <cstddef>
#include <vector>

#include "tools/bench/bursts.h"
#include "tools/bench/starts.h"

namespace bench {

struct JournalCostFigures {
    size_t burstJobs = 0;
    BurstSeries alarmWith, alarmWithout, qroWith, qroWithout;
    // Each burst with the journal over its pair without it.
    std::vector<double> alarmRatios, qroRatios;
    bool ran = false;   // the test build was there and both programs showed their windows
};

// The test build without the journal, as run.sh puts it on the drive.
extern const char kProgramWithoutJournal[];

// `rounds` pairs of alarm bursts and of Qro bursts of `jobs` jobs each.
JournalCostFigures MeasureJournalCost(int rounds, size_t jobs, BareStartSamples& starts);

}  // namespace bench
