// The benchmark: the real drosmel.exe, window up, against the floor its
// watcher's design sets (a 100 ms pause per job, a 300 ms sleep per pass,
// the WatchTimeout while the notification is armed). Prints one table.
//
// Runs on a drive of its own (tools/bench/run.sh): drosmel.exe and the
// console stand-ins in \bin, a second drosmel.exe in \guibin beside a GUI
// "qro.exe" that is slow to reach its message loop.
//
//   bench.exe                       the whole bench
//   bench.exe --quick               one sample of each, bursts of 50 jobs,
//                                   10 s of idling: a check of the bench itself
//   bench.exe --bursts N            only one alarm and one Qro burst of N
//                                   jobs: a quick look while profiling
//   bench.exe --rounds R            only the bursts and the memory figure,
//                                   R rounds of 500 alarm and 500 Qro jobs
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
#include <vector>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/peer_drosmel.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/bursts.h"
#include "tools/bench/gui_stall.h"
#include "tools/bench/idle.h"
#include "tools/bench/latency.h"
#include "tools/bench/report.h"
#include "tools/bench/starts.h"

namespace bench {
namespace {

constexpr size_t kBurstJobs = 500;
constexpr size_t kQuickBurstJobs = 50;

int RunBurstsOnly(size_t jobs)
{
    testenv::DrosmelProcess program;
    if (!StartForBursts(program)) return 1;
    const BareStarts starts = MeasureBareStarts(10);
    std::vector<double> roundTrips;
    for (bool alarm : {true, false}) PrintLoneBurst(alarm, jobs, RunBurst(program, alarm, jobs, roundTrips), starts);
    PrintLoneRoundTrips(roundTrips);
    program.Exit();
    return 0;
}

int RunRoundsOnly(int rounds)
{
    Report report;
    testenv::DrosmelProcess program;
    if (!StartForBursts(program)) return 1;
    const BareStarts starts = MeasureBareStarts(20);
    report.AddStarts(starts);
    report.AddBursts(MeasureBurstsAndMemory(rounds, kBurstJobs, program), starts);
    program.Exit();
    report.PrintTable();
    return 0;
}

int RunBench(bool quick)
{
    const double start = NowMs();
    Report report;
    PrintHeading();
    ResetDrive();
    const BareStarts starts = MeasureBareStarts(quick ? 5 : 20);
    report.AddStarts(starts);
    report.AddLatency(MeasureLatency(quick ? 1 : 5), starts);
    {
        testenv::DrosmelProcess program;
        if (StartForBursts(program)) {
            // Ten rounds of an alarm and a Qro burst: 10,000 jobs.
            report.AddBursts(MeasureBurstsAndMemory(quick ? 1 : 10, quick ? kQuickBurstJobs : kBurstJobs, program),
                             starts);
            program.Exit();
        } else {
            report.AddBurstsUnstarted();
        }
    }
    report.AddIdle(MeasureIdle(quick ? 1 : 3, quick ? 10000 : 60000));
    report.AddGuiStall(MeasureGuiStall());
    report.AddClosingNotes(NowMs() - start);
    report.PrintTable();
    return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--reference-loop") == 0) return bench::ReferenceLoop();
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof dir, dir);
    if ((dir[0] == 'Z' || dir[0] == 'z') && dir[1] == ':') {
        fprintf(stderr, "bench: refusing to run with the current directory %s on drive Z:\n", dir);
        return 2;
    }
    // A peer drosmel of a measure is served by this program, in its prefix.
    if (std::optional<int> code = testenv::RunPeerAgentIfAsked(argc, argv)) return *code;
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) return bench::RunRoundsOnly(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--bursts") == 0)
        return bench::RunBurstsOnly(std::strtoul(argv[2], nullptr, 10));
    return bench::RunBench(argc == 2 && std::strcmp(argv[1], "--quick") == 0);
}
