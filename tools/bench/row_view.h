// The row journal and the standby that shows the worker's rows: what an
// append costs the worker, before and at a rewrite, how large the file
// grows and what a first read of it costs (the figures the file's form was
// chosen by); the standby's CPU while nothing is added, against a standby
// built to read no rows (tools/bench's drosmel_unread.exe, copied onto the
// drive as \bin\drosmel-unread.exe); and the time from a row in the
// holder's list to the same row in the standby's.
#pragma once
#include <windows.h>

#include <cstddef>
#include <vector>

namespace testenv {
class PeerDrosmel;
}

namespace bench {

// The standby built to read no rows, on the bench's drive.
constexpr char kUnreadProgram[] = "\\bin\\drosmel-unread.exe";

struct RowJournalFigures {
    int showMaxItems = 0;
    std::vector<double> appendMs;    // every append but the rewrites
    std::vector<double> rewriteMs;   // the appends that rewrote the file
    size_t rows = 0;                 // appended
    size_t largestFile = 0;          // bytes
    double recordBytes = 0;          // the mean record
    double firstReadMs = 0;          // a standby's first read of the whole file
    double addedReadMs = 0;          // its read of one added row (median)
    double unchangedLookMs = 0;      // its look at a file that did not change (median)
};

// In this process, on a folder of its own: `rows` alarm rows appended as
// the worker appends them, with ShowMaxItems `showMaxItems`, and a reader's
// first read, reads of one row and looks at an unchanged file.
RowJournalFigures MeasureRowJournal(size_t rows, int showMaxItems);

struct StandbyViewFigures {
    DWORD idleMs = 0;
    std::vector<double> viewingCpuMs;   // the standby's CPU over idleMs, each run
    std::vector<double> unreadCpuMs;    // the same for the standby that reads no rows
    std::vector<double> latencyMs;      // holder's row to standby's row, one a job
    int failed = 0;                     // runs or samples left out, each told on stderr
};

// With this prefix's drosmel holding the folder and the peer standing by:
// `idleRuns` of `idleMs` idle for each standby, then `latencySamples` jobs
// dropped one at a time at random moments of the standby's pass.
StandbyViewFigures MeasureStandbyView(testenv::PeerDrosmel& peer, int idleRuns, DWORD idleMs, int latencySamples);

}  // namespace bench
