// Bursts of jobs, all renamed in between two listings, in one program with
// ShowMaxItems 500, with a few bare starts before each; the window's round
// trips meanwhile; what the program holds (private bytes, handles, GDI and
// USER objects) after every alarm and Qro burst pair, each after a trim,
// the last against the one after a quarter of the rounds.
#pragma once
#include <cstddef>
#include <vector>

#include "tools/bench/process_objects.h"
#include "tools/bench/starts.h"

namespace testenv {
class DrosmelProcess;
}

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

struct ObjectsAfter {
    size_t jobs = 0;   // worked so far
    ProcessObjects objects;
};

struct BurstFigures {
    size_t burstJobs = 0;
    std::vector<double> alarmElapsed, qroElapsed;
    BurstResult worstAlarm, worstQro;   // the fewest archived, rows and lines of any burst of its kind
    std::vector<double> renameMs;       // of each burst, in order
    std::vector<double> roundTrips;     // WM_NULL during all the bursts
    double trimMs = 0;                  // the longest trim
    std::vector<ObjectsAfter> objects;  // after each burst pair
    ObjectsAfter baseline, last;        // after a quarter of the rounds, after all
};

// A fresh drive and settings, and the program of the bursts started on
// them; false (told on stderr) when it shows no window.
bool StartForBursts(testenv::DrosmelProcess& program);

// One burst of `jobs` alarm or Qro jobs, after a few bare starts of its
// program added to `starts`; its round trips are added to `roundTrips`. Its
// archives and hand-off files are removed after it.
BurstResult RunBurst(testenv::DrosmelProcess& program, bool alarm, size_t jobs, std::vector<double>& roundTrips,
                     BareStartSamples& starts);

// `rounds` of an alarm and a Qro burst of `burstJobs` each.
BurstFigures MeasureBurstsAndMemory(int rounds, size_t burstJobs, testenv::DrosmelProcess& program,
                                    BareStartSamples& starts);

}  // namespace bench
