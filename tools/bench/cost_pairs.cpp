#include "tools/bench/journal_cost.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"

namespace bench {

const char kProgramWithoutJournal[] = "\\nojournal\\drosmel.exe";

namespace {

// One burst by the program at `path` (empty: the one that ships), started
// afresh on a fresh drive and ended after it.
bool OneBurst(const std::string& path, bool alarm, size_t jobs, BareStartSamples& starts, BurstResult* result)
{
    WriteSettings(500);
    ResetDrive();
    testenv::DrosmelProcess program;
    if (!program.StartAndWait(path)) {
        fprintf(stderr, "bench: %s did not show its window\n", path.empty() ? "drosmel.exe" : path.c_str());
        return false;
    }
    std::vector<double> roundTrips;
    *result = RunBurst(program, alarm, jobs, roundTrips, starts);
    program.Exit();
    return true;
}

}  // namespace

JournalCostFigures MeasureJournalCost(int rounds, size_t jobs, BareStartSamples& starts)
{
    JournalCostFigures figures;
    figures.burstJobs = jobs;
    if (!testenv::Exists(kProgramWithoutJournal)) {
        fprintf(stderr, "bench: no test build without the journal at %s\n", kProgramWithoutJournal);
        return figures;
    }
    for (int round = 0; round < rounds; ++round) {
        for (bool alarm : {true, false}) {
            Progress(std::string("journal cost, round ") + std::to_string(round + 1) + ", " + (alarm ? "alarm" : "Qro") +
                     " bursts with and without it");
            // Which goes first alternates, so neither always meets a warmer
            // machine.
            BurstResult with, without;
            const bool withFirst = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool withJournal = (turn == 0) == withFirst;
                if (!OneBurst(withJournal ? std::string() : kProgramWithoutJournal, alarm, jobs, starts,
                              withJournal ? &with : &without))
                    return figures;
            }
            (alarm ? figures.alarmWith : figures.qroWith).Add(with, jobs);
            (alarm ? figures.alarmWithout : figures.qroWithout).Add(without, jobs);
            if (without.elapsedMs > 0)
                (alarm ? figures.alarmRatios : figures.qroRatios).push_back(with.elapsedMs / without.elapsedMs);
        }
    }
    figures.ran = true;
    return figures;
}

}  // namespace bench
