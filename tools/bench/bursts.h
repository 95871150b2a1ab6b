// Bursts of jobs, all renamed in between two listings, in one program with
// ShowMaxItems 500: their times, with a few bare starts before each; the
// window's round trips meanwhile; alarm bursts with a standby drosmel
// running beside the holder, every other round; what the program holds
// (private bytes, handles, GDI and USER objects) after every alarm and Qro
// burst pair, each after a trim, the last against the one after a quarter
// of the rounds. The bursts into full folders are growth rows
// (tools/bench/growth.h).
#pragma once
#include <cstddef>
#include <vector>

#include "tools/bench/process_objects.h"
#include "tools/bench/starts.h"

namespace testenv {
class DrosmelProcess;
class PeerDrosmel;
}  // namespace testenv

namespace bench {

// One burst: its time, and how many of its jobs were archived, shown as
// rows, logged once and had their program's start recorded by the stand-in
// (each the whole burst when all went well).
struct BurstResult {
    double elapsedMs = 0;
    size_t archived = 0;
    size_t rows = 0;
    size_t logLines = 0;
    size_t started = 0;
    double renameMs = 0;   // renaming the burst in, which should fall between two listings
};

// The bursts of one kind: their times, and of any of them the counts of
// archives, rows, lines and starts furthest from the burst's size.
struct BurstSeries {
    std::vector<double> elapsedMs;
    BurstResult worst;
    bool any = false;

    void Add(const BurstResult& burst, size_t jobs);
};

struct ObjectsAfter {
    size_t jobs = 0;   // worked so far
    ProcessObjects objects;
};

struct BurstFigures {
    size_t burstJobs = 0;
    BurstSeries alarm, qro;      // with no standby
    BurstSeries standbyAlarm;    // alarm bursts with a standby running
    // Each standby burst over the alarm burst that ran alone just before it:
    // the two ran minutes apart, so a slower or quicker hour of the machine
    // weighs on both alike.
    std::vector<double> standbyVsAlone;
    int standbyFailed = 0;       // standby rounds whose peer did not stand by: their burst ran alone
    std::vector<double> renameMs;     // of each burst, in order
    std::vector<double> roundTrips;   // WM_NULL during all the bursts
    double trimMs = 0;                // the longest trim
    std::vector<ObjectsAfter> objects;   // after each burst pair
    ObjectsAfter baseline, last;         // after a quarter of the rounds, after all
};

// A fresh drive and settings, and the program of the bursts started on
// them; false (told on stderr) when it shows no window.
bool StartForBursts(testenv::DrosmelProcess& program);

// One burst of `jobs` alarm or Qro jobs, after a few bare starts of its
// program added to `starts`; its round trips are added to `roundTrips`. Its
// archives and hand-off files are removed after it.
BurstResult RunBurst(testenv::DrosmelProcess& program, bool alarm, size_t jobs, std::vector<double>& roundTrips,
                     BareStartSamples& starts);

// `rounds` of an alarm and a Qro burst of `burstJobs` each; with a peer
// that is ready, every other round's alarm burst runs with it standing by.
BurstFigures MeasureBurstsAndMemory(int rounds, size_t burstJobs, testenv::DrosmelProcess& program,
                                    testenv::PeerDrosmel* peer, BareStartSamples& starts);

}  // namespace bench
