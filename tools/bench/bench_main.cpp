// The benchmark: the real drosmel.exe, window up, against the floor its
// watcher's design sets (a 100 ms pause per job, a 300 ms sleep per pass,
// the WatchTimeout while the notification is armed). Prints one table:
// single-job latencies; the takeover by a standby drosmel in a second
// prefix when the holder is killed; the row journal's appends, rewrites and
// reads, the standby's idle CPU while it views the holder's rows against a
// standby that reads none, and the time from the holder's row to the
// standby's; bursts of 500 alarm and Qro jobs, each with its own cost per
// job, every other alarm burst with a standby viewing the rows beside the
// holder; the window's round trips during the bursts; private bytes,
// handles, GDI and USER objects after 20,000 jobs against after 5,000; what
// the journal of the job in hand and the health file cost, by pairs with
// each and by a test build without it; idle CPU against a bare scanning
// loop; Qro jobs whose GUI program is slow to reach its loop; and the growth
// rows (tools/bench/growth.h): bursts into folders of 1k to 100k files,
// backlogs of as many jobs at start, a watch folder of 100k names that are
// no jobs.
// The bare starts of the floors are sampled before the latencies and before
// every burst, and every floor takes them all.
//
// Its time goes mostly to the 20,000 jobs of the bursts, each at least a
// pause and a start after the one before, and to the growth rows: the whole
// run takes about an hour and a half, --quick a few minutes.
//
// Runs on a drive of its own (tools/bench/run.sh): drosmel.exe and the
// console stand-ins in \bin, a second drosmel.exe in \guibin beside a GUI
// "qro.exe" that is slow to reach its message loop. A standby drosmel runs on
// the same drive from a second Wine prefix, served by this program.
//
//   bench.exe                       the whole bench
//   bench.exe --quick               one or two samples of each, four rounds of
//                                   bursts of 50 jobs, 10 s of idling: a check
//                                   of the bench itself
//   bench.exe --bursts N            only one alarm and one Qro burst of N
//                                   jobs: a quick look while profiling
//   bench.exe --rounds R            only the bursts and the memory figures,
//                                   R rounds of 500 alarm and 500 Qro jobs
//   bench.exe --latency N           only the single-job latencies, N
//                                   samples of each (about 15 s a sample)
//   bench.exe --idle                only the idle CPU figure (three minutes
//                                   of idling)
//   bench.exe --journal R           only the journal's cost: R pairs of
//                                   alarm and of Qro bursts of 500 jobs, with
//                                   it and by a test build without it
//   bench.exe --health R            only the health file's cost: R pairs of
//                                   alarm and of Qro bursts of 500 jobs and R
//                                   pairs of 60 s of idling, with it and by a
//                                   test build without it
//   bench.exe --rows                only the row journal's figures and the
//                                   standby's view of the holder's rows
//                                   (about eight minutes)
//   bench.exe --growth [LARGEST]    only the growth rows (about 20 minutes),
//                                   with folders of at most LARGEST files;
//                                   --growth quick: 1k against 2k, a check
//   bench.exe --bare-listing N      searches the watch folder as the
//                                   watcher does, N entries deep, and waits
//                                   to be ended (a growth row's floor)
//   bench.exe --reference-loop      scans \lum\start for *.job every 300 ms
//                                   until it is ended
//   bench.exe --peer-agent FOLDER   serves a peer drosmel in a second
//                                   prefix (tests/harness/peer_drosmel.h)
//
// This file holds the switches and the order of the runs; each measure
// lives in a file of its own, report.cpp prints them.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/peer_drosmel.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/bursts.h"
#include "tools/bench/growth.h"
#include "tools/bench/gui_stall.h"
#include "tools/bench/idle.h"
#include "tools/bench/cost_pairs.h"
#include "tools/bench/latency.h"
#include "tools/bench/report.h"
#include "tools/bench/row_view.h"
#include "tools/bench/starts.h"
#include "tools/bench/takeover.h"

namespace bench {
namespace {

constexpr size_t kBurstJobs = 500;
constexpr size_t kQuickBurstJobs = 50;
// 20 rounds of an alarm and a Qro burst: 20,000 jobs, the memory figures'
// first reading after the fifth.
constexpr int kRounds = 20;
constexpr int kQuickRounds = 4;
// Pairs of bursts with the journal and without it; of bursts and of idle
// runs with the health file and without it.
constexpr int kJournalRounds = 3;
constexpr int kHealthRounds = 3;
constexpr DWORD kIdleMs = 60000;
constexpr DWORD kQuickIdleMs = 10000;

// The peer of the standby measures, brought up once; null (told on
// stderr) when it does not answer.
std::unique_ptr<testenv::PeerDrosmel> StartPeer()
{
    Progress("a peer drosmel's Wine prefix");
    auto peer = std::make_unique<testenv::PeerDrosmel>();
    if (peer->Ready()) return peer;
    fprintf(stderr, "bench: the peer's prefix did not answer; no standby rows\n");
    return nullptr;
}

int RunBurstsOnly(size_t jobs)
{
    testenv::DrosmelProcess program;
    if (!StartForBursts(program)) return 1;
    BareStartSamples samples;
    std::vector<double> roundTrips;
    std::vector<BurstResult> bursts;
    for (bool alarm : {true, false}) bursts.push_back(RunBurst(program, alarm, jobs, roundTrips, samples));
    const BareStarts starts = StartsOf(samples);
    PrintLoneBurst(true, jobs, bursts[0], starts);
    PrintLoneBurst(false, jobs, bursts[1], starts);
    PrintLoneRoundTrips(roundTrips);
    printf("%s\n", StartsNote(starts).c_str());
    program.Exit();
    return 0;
}

// A series of bare starts of each program, then the single-job latencies,
// whose floors take the median of those starts.
LatencySamples MeasureStartsAndLatency(int startsEach, int samples, BareStartSamples& starts)
{
    Progress("bare program starts");
    for (bool alarm : {true, false}) MeasureBareStarts(alarm, startsEach, starts);
    return MeasureLatency(samples);
}

int RunLatencyOnly(int samples)
{
    Report report;
    ResetDrive();
    BareStartSamples samplesOfStarts;
    const LatencySamples latency = MeasureStartsAndLatency(20, samples, samplesOfStarts);
    const BareStarts starts = StartsOf(samplesOfStarts);
    report.AddStarts(starts);
    report.AddLatency(latency, starts);
    report.PrintTable();
    return 0;
}

int RunIdleOnly()
{
    Report report;
    ResetDrive();
    report.AddIdle(MeasureIdle(3, kIdleMs));
    report.PrintTable();
    return 0;
}

int RunJournalOnly(int rounds)
{
    Report report;
    BareStartSamples samples;
    const BurstPairFigures journal = MeasureBurstPairs(kJournalPart, rounds, kBurstJobs, samples);
    const BareStarts starts = StartsOf(samples);
    report.AddStarts(starts);
    report.AddBurstPairs(kJournalPart, journal, starts);
    report.PrintTable();
    return 0;
}

int RunHealthOnly(int rounds)
{
    Report report;
    BareStartSamples samples;
    const BurstPairFigures bursts = MeasureBurstPairs(kHealthFilePart, rounds, kBurstJobs, samples);
    const IdlePairFigures idle = MeasureIdlePairs(kHealthFilePart, rounds, kIdleMs);
    const BareStarts starts = StartsOf(samples);
    report.AddStarts(starts);
    report.AddBurstPairs(kHealthFilePart, bursts, starts);
    report.AddIdlePairs(kHealthFilePart, idle);
    report.PrintTable();
    return 0;
}

int RunRowsOnly()
{
    Report report;
    report.AddRowJournal(MeasureRowJournal(2000, 500));
    std::unique_ptr<testenv::PeerDrosmel> peer = StartPeer();
    if (peer) report.AddStandbyView(MeasureStandbyView(*peer, 3, 60000, 50));
    report.PrintTable();
    return 0;
}

int RunRoundsOnly(int rounds)
{
    Report report;
    BareStartSamples samples;
    std::unique_ptr<testenv::PeerDrosmel> peer = StartPeer();
    testenv::DrosmelProcess program;
    if (!StartForBursts(program)) return 1;
    const BurstFigures bursts = MeasureBurstsAndMemory(rounds, kBurstJobs, program, peer.get(), samples);
    program.Exit();
    const BareStarts starts = StartsOf(samples);
    report.AddStarts(starts);
    report.AddBursts(bursts, starts);
    report.PrintTable();
    return 0;
}

int RunGrowthOnly(const GrowthOptions& options)
{
    Report report;
    report.AddGrowth(MeasureGrowth(options));
    report.PrintTable();
    return 0;
}

int RunBench(bool quick)
{
    const double start = NowMs();
    Report report;
    PrintHeading();
    ResetDrive();
    BareStartSamples samples;
    const LatencySamples latency = MeasureStartsAndLatency(quick ? 5 : 20, quick ? 1 : 5, samples);

    const RowJournalFigures journal = MeasureRowJournal(quick ? 1200 : 2000, 500);
    TakeoverFigures takeover;
    StandbyViewFigures view;
    BurstFigures bursts;
    bool burstsRan = false;
    {
        std::unique_ptr<testenv::PeerDrosmel> peer = StartPeer();
        if (peer) takeover = MeasureTakeover(*peer, quick ? 2 : 10);
        if (peer) view = MeasureStandbyView(*peer, quick ? 1 : 3, quick ? 10000 : 60000, quick ? 5 : 50);
        testenv::DrosmelProcess program;
        if (StartForBursts(program)) {
            bursts = MeasureBurstsAndMemory(quick ? kQuickRounds : kRounds, quick ? kQuickBurstJobs : kBurstJobs,
                                            program, peer.get(), samples);
            burstsRan = true;
            program.Exit();
        }
    }
    const BurstPairFigures journalCost =
        MeasureBurstPairs(kJournalPart, quick ? 1 : kJournalRounds, quick ? kQuickBurstJobs : kBurstJobs, samples);
    const BurstPairFigures healthBursts =
        MeasureBurstPairs(kHealthFilePart, quick ? 1 : kHealthRounds, quick ? kQuickBurstJobs : kBurstJobs, samples);
    const IdlePairFigures healthIdle =
        MeasureIdlePairs(kHealthFilePart, quick ? 1 : kHealthRounds, quick ? kQuickIdleMs : kIdleMs);
    const IdleFigures idle = MeasureIdle(quick ? 1 : 3, quick ? kQuickIdleMs : kIdleMs);
    const GuiStallFigures gui = MeasureGuiStall();
    const GrowthFigures growth = MeasureGrowth(quick ? QuickGrowth() : FullGrowth());

    const BareStarts starts = StartsOf(samples);
    report.AddStarts(starts);
    report.AddLatency(latency, starts);
    report.AddTakeover(takeover, starts);
    report.AddRowJournal(journal);
    report.AddStandbyView(view);
    if (burstsRan) report.AddBursts(bursts, starts);
    else report.AddBurstsUnstarted();
    report.AddBurstPairs(kJournalPart, journalCost, starts);
    report.AddBurstPairs(kHealthFilePart, healthBursts, starts);
    report.AddIdlePairs(kHealthFilePart, healthIdle);
    report.AddIdle(idle);
    report.AddGuiStall(gui);
    report.AddGrowth(growth);
    report.AddClosingNotes(NowMs() - start);
    report.PrintTable();
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--reference-loop") == 0) return bench::ReferenceLoop();
    if (argc == 3 && std::strcmp(argv[1], "--bare-listing") == 0)
        return bench::BareListing(std::strtoul(argv[2], nullptr, 10));
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof dir, dir);
    if ((dir[0] == 'Z' || dir[0] == 'z') && dir[1] == ':') {
        fprintf(stderr, "bench: refusing to run with the current directory %s on drive Z:\n", dir);
        return 2;
    }
    // A peer drosmel of a measure is served by this program, in its prefix.
    if (std::optional<int> code = testenv::RunPeerAgentIfAsked(argc, argv)) return *code;
    if (argc == 2 && std::strcmp(argv[1], "--idle") == 0) return bench::RunIdleOnly();
    if (argc == 2 && std::strcmp(argv[1], "--rows") == 0) return bench::RunRowsOnly();
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "--growth") == 0)
        return bench::RunGrowthOnly(argc == 2                               ? bench::FullGrowth()
                                    : std::strcmp(argv[2], "quick") == 0 ? bench::QuickGrowth()
                                                                         : bench::FullGrowth(std::strtoul(argv[2], nullptr, 10)));
    if (argc == 3 && std::strcmp(argv[1], "--latency") == 0) return bench::RunLatencyOnly(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) return bench::RunRoundsOnly(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--journal") == 0) return bench::RunJournalOnly(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--health") == 0) return bench::RunHealthOnly(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--bursts") == 0)
        return bench::RunBurstsOnly(std::strtoul(argv[2], nullptr, 10));
    return bench::RunBench(argc == 2 && std::strcmp(argv[1], "--quick") == 0);
}
