// What the bench prints: the measures' figures turned into rows, each told
// on stderr as it comes, and notes; the table of them at the end. Also the
// lines of a lone burst (--bursts).
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "tools/bench/bursts.h"
#include "tools/bench/cost_pairs.h"
#include "tools/bench/growth.h"
#include "tools/bench/gui_stall.h"
#include "tools/bench/idle.h"
#include "tools/bench/latency.h"
#include "tools/bench/row_view.h"
#include "tools/bench/starts.h"
#include "tools/bench/takeover.h"

namespace bench {

// One figure of the table.
struct Row {
    std::string figure;
    double measured;
    double floor;         // 0: no floor; else the design's floor plus the starts, or the figure compared with
    std::string unit;
    double target;        // on the ratio, or on the measured value when there is no floor
    std::string targetText;
    bool informational;   // reported, no target
    double starts = 0;    // the part of the floor that is bare program starts
    bool versus = false;  // the floor is another figure of this run, not the design's
    std::optional<double> ownPerJobMs = std::nullopt;   // a burst's own cost per job
    // A ratio of the run's own pairs, in place of measured over floor.
    std::optional<double> ratio = std::nullopt;
    bool unmeasured = false;   // no sample came back: the target is not met
    // How well the platform's part taken out of `measured` is known: a miss
    // by no more than this is told as the platform's, not as met.
    double platformSpread = 0;
    int decimals = 0;   // of the measured figure and the floor
};

class Report {
public:
    void AddStarts(const BareStarts& starts);
    void AddLatency(const LatencySamples& samples, const BareStarts& starts);
    void AddBursts(const BurstFigures& bursts, const BareStarts& starts);
    void AddBurstsUnstarted();
    // What a part costs, by pairs with it and by a test build without it.
    void AddBurstPairs(const CostedPart& part, const BurstPairFigures& pairs, const BareStarts& starts);
    void AddIdlePairs(const CostedPart& part, const IdlePairFigures& pairs);
    void AddTakeover(const TakeoverFigures& takeover, const BareStarts& starts);
    void AddIdle(const IdleFigures& idle);
    void AddRowJournal(const RowJournalFigures& journal);
    void AddStandbyView(const StandbyViewFigures& view);
    void AddGuiStall(const GuiStallFigures& gui);
    // The growth rows, each against the run's smallest case or a bare loop.
    void AddGrowth(const GrowthFigures& growth);
    // What every full run says of how it measures, and how long it took.
    void AddClosingNotes(double benchMs);

    // The rows against their targets, the notes, and whether all were met.
    void PrintTable() const;

private:
    void AddRow(const Row& row);

    std::vector<Row> m_rows;
    std::vector<std::string> m_notes;
};

// The opening line of a full run.
void PrintHeading();

// How the bare starts of the run came out, in words.
std::string StartsNote(const BareStarts& starts);
// The floor of a burst of `jobs` jobs whose program starts in `startMs`.
double BurstFloorMs(size_t jobs, double startMs);
// Its own cost per job: what it took beyond that floor, shared by its jobs.
double OwnCostPerJobMs(double elapsedMs, size_t jobs, double startMs);

// A lone burst against its floor, and the window's round trips over them.
void PrintLoneBurst(bool alarm, size_t jobs, const BurstResult& burst, const BareStarts& starts);
void PrintLoneRoundTrips(const std::vector<double>& roundTrips);

}  // namespace bench
