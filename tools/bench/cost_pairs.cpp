/*
 * Runs the shipping program and a build lacking one part back to back, and keeps the ratio of
 * their times as that part's cost. Bursts go through OneBurst, which gives each run its own
 * process and a reset drive; idle runs go through MeasureIdle with the program's path. In both, an
 * empty path picks the shipping program. A missing test build ends either measure before its first
 * round, with `ran` still false.
 */
#include "tools/bench/cost_pairs.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/idle.h"

namespace bench {

// The null pattern turns off the leftover-file check in MeasureIdlePairs for this part.
const CostedPart kJournalPart = {"the journal", "\\nojournal\\drosmel.exe", 1.01, "<= 1.01x", nullptr};
const CostedPart kHealthFilePart = {"the health file", "\\nohealth\\drosmel.exe", 1.005, "<= 1.005x",
                                    "\\lum\\log\\drosmel-session*.prom"};

namespace {

bool TestBuildThere(const CostedPart& part)
{
    if (testenv::Exists(part.program)) return true;
    fprintf(stderr, "bench: no test build without %s at %s\n", part.name, part.program);
    return false;
}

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
    // RunBurst needs somewhere to add its round trips; they are dropped here, as a pair compares
    // only burst times.
    std::vector<double> roundTrips;
    *result = RunBurst(program, alarm, jobs, roundTrips, starts);
    program.Exit();
    return true;
}

// Whether a run left a file of `pattern` (the drive is reset only as the
// next run begins).
bool FileLeft(const char* pattern)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

}  // namespace

// A program that fails to start ends the whole measure: `ran` stays false, the unfinished pair is
// dropped and the pairs already added remain.
BurstPairFigures MeasureBurstPairs(const CostedPart& part, int rounds, size_t jobs, BareStartSamples& starts)
{
    BurstPairFigures figures;
    figures.burstJobs = jobs;
    if (!TestBuildThere(part)) return figures;
    for (int round = 0; round < rounds; ++round) {
        for (bool alarm : {true, false}) {
            Progress(std::string(part.name) + "'s cost, round " + std::to_string(round + 1) + ", " +
                     (alarm ? "alarm" : "Qro") + " bursts with and without it");
            // Which goes first alternates, so neither always meets a warmer
            // machine.
            BurstResult with, without;
            // In round 0, turn 0 runs with the part and turn 1 without; in round 1, turn 0 gives
            // (true == false), so the run without it comes first.
            const bool withFirst = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool withPart = (turn == 0) == withFirst;
                if (!OneBurst(withPart ? std::string() : part.program, alarm, jobs, starts,
                              withPart ? &with : &without))
                    return figures;
            }
            (alarm ? figures.alarmWith : figures.qroWith).Add(with, jobs);
            (alarm ? figures.alarmWithout : figures.qroWithout).Add(without, jobs);
            // Guards the division; both bursts are already in their series, so there can be fewer
            // ratios than bursts.
            if (without.elapsedMs > 0)
                (alarm ? figures.alarmRatios : figures.qroRatios).push_back(with.elapsedMs / without.elapsedMs);
        }
    }
    figures.ran = true;
    return figures;
}

IdlePairFigures MeasureIdlePairs(const CostedPart& part, int rounds, DWORD durationMs)
{
    IdlePairFigures figures;
    figures.durationMs = durationMs;
    if (!TestBuildThere(part)) return figures;
    for (int round = 0; round < rounds; ++round) {
        Progress(std::string(part.name) + "'s cost, round " + std::to_string(round + 1) +
                 ", idle polling with and without it");
        // Below zero means the run gave no figure, which keeps it apart from a measured 0 ms.
        double withMs = -1, withoutMs = -1;
        const bool withFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool withPart = (turn == 0) == withFirst;
            const IdleFigures run = MeasureIdle(1, durationMs, {}, withPart ? std::string() : part.program);
            figures.endedThreads += run.endedThreads;
            if (run.programMs.empty()) continue;
            (withPart ? withMs : withoutMs) = run.programMs[0];
            // Must look before the next turn resets the drive. A mismatch is only counted; the
            // run's time still enters the pair.
            if (part.leftFile && FileLeft(part.leftFile) != withPart)
                ++(withPart ? figures.withNoFile : figures.withoutAFile);
        }
        // The test is stricter for the run without the part because it is the divisor: 0 ms with
        // it is a valid figure, 0 ms without it fails the pair. Skipping here keeps the three
        // lists below equal in length, index for index.
        if (withMs < 0 || withoutMs <= 0) {
            ++figures.failed;
            continue;
        }
        figures.withMs.push_back(withMs);
        figures.withoutMs.push_back(withoutMs);
        figures.ratios.push_back(withMs / withoutMs);
    }
    // Set even when pairs failed, so `failed` has to be read along with it.
    figures.ran = true;
    return figures;
}

}  // namespace bench
