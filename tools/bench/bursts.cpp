// Bursts of jobs in one drosmel.exe: their times, their completeness, the
// window's round trips and what the program holds.
#include "tools/bench/bursts.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/peer_drosmel.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/round_trips.h"

namespace bench {
namespace {

constexpr int kStartsBeforeBurst = 5;

// The burst's rows lie on top of the sync job's: the newest row and the
// last of the burst are the burst's, the one below them the sync job's,
// unless the minute timer has just trimmed the list to the burst's. (Each
// row read allocates in the program's address space, so the memory figure
// is left undisturbed by reading only these.)
bool BurstRowsShown(const testenv::DrosmelProcess& program, const std::vector<Job>& jobs, const Job& sync)
{
    const int burst = static_cast<int>(jobs.size());
    // The row of the last job follows its move.
    program.WaitForRowCount(burst + 1, std::chrono::seconds(10));
    std::set<std::string> names;
    for (const Job& job : jobs) names.insert(job.name);
    const testenv::ListRow newest = program.Row(0), oldest = program.Row(burst - 1), below = program.Row(burst);
    return newest.columns.size() > 1 && names.count(newest.columns[1]) && oldest.columns.size() > 1 &&
           names.count(oldest.columns[1]) &&
           ((below.columns.size() > 1 && below.columns[1] == sync.name) || program.RowCount() == burst);
}

// The peer started and standing by: it has logged that the folder is
// worked by another.
bool StandBy(testenv::PeerDrosmel& peer)
{
    LogFollower log;
    if (!peer.Start()) return false;
    return log.WaitForLine(kStandbyLine, 20000) >= 0;
}

// The minute trim, sent at once rather than waited for, and a moment's rest.
void TrimNow(testenv::DrosmelProcess& program, double& trimMs)
{
    const double trimStart = NowMs();
    Trim(program.mainWindow());
    trimMs = std::max(trimMs, NowMs() - trimStart);
    Sleep(500);
}

}  // namespace

void BurstSeries::Add(const BurstResult& burst, size_t jobs)
{
    elapsedMs.push_back(burst.elapsedMs);
    if (!any) {
        worst = burst;
        any = true;
        return;
    }
    // A job started or logged twice is as wrong as one never started.
    const auto further = [jobs](size_t a, size_t b) {
        const auto off = [jobs](size_t n) { return n > jobs ? n - jobs : jobs - n; };
        return off(a) >= off(b) ? a : b;
    };
    worst.archived = further(worst.archived, burst.archived);
    worst.rows = further(worst.rows, burst.rows);
    worst.logLines = further(worst.logLines, burst.logLines);
    worst.started = further(worst.started, burst.started);
}

bool StartForBursts(testenv::DrosmelProcess& program)
{
    WriteSettings(500);
    ResetDrive();
    if (program.StartAndWait()) return true;
    fprintf(stderr, "bench: drosmel.exe did not show its window\n");
    return false;
}

BurstResult RunBurst(testenv::DrosmelProcess& program, bool alarm, size_t burstJobs, std::vector<double>& roundTrips,
                     BareStartSamples& starts)
{
    MeasureBareStarts(alarm, kStartsBeforeBurst, starts);
    std::vector<Job> jobs;
    for (size_t i = 0; i < burstJobs; ++i) jobs.push_back(alarm ? NextAlarmJob() : NextQroJob());
    for (const Job& job : jobs) Stage(job);
    const size_t recordsBefore = testenv::ReadStandinCalls().size();

    // In step with the watcher: it has just archived a job and now sleeps.
    const Job sync = NextAlarmJob();
    WriteInPlace(sync);
    double start = WaitForFile(sync.archive, 10000);
    for (const Job& job : jobs) RenameIn(job);
    BurstResult result;
    result.renameMs = NowMs() - start;

    Pinger pinger(program.mainWindow());
    double deadline = start + 3 * static_cast<double>(burstJobs) * kPauseMs + 60000;
    // Each look lists the watch directory, so it looks seldom while it is full.
    for (size_t waiting = CountJobsWaiting(); waiting > 0 && NowMs() < deadline; waiting = CountJobsWaiting())
        Sleep(waiting > 10 ? 100 : 2);
    // The last file leaves the watch directory at its move.
    result.elapsedMs = NowMs() - start;
    std::vector<double> trips = pinger.Stop();
    roundTrips.insert(roundTrips.end(), trips.begin(), trips.end());

    for (const Job& job : jobs) result.archived += testenv::Exists(job.archive);
    if (BurstRowsShown(program, jobs, sync)) result.rows = burstJobs;
    result.logLines = CountLogLines(jobs, alarm);
    // Every job of the burst and the sync job start one program; a stand-in
    // records its start as it runs, after the watcher has moved on.
    const size_t expected = recordsBefore + burstJobs + 1;
    testenv::WaitUntil([&] { return testenv::ReadStandinCalls().size() >= expected; }, std::chrono::seconds(30));
    const size_t records = testenv::ReadStandinCalls().size();
    result.started = records > recordsBefore + 1 ? records - recordsBefore - 1 : 0;

    // Left in place, ten thousand files in one directory make every new
    // name cost a scan under Wine, which matches names without regard to
    // case by reading the directory.
    jobs.push_back(sync);
    RemoveWorkedFiles(jobs);
    return result;
}

BurstFigures MeasureBurstsAndMemory(int rounds, size_t burstJobs, testenv::DrosmelProcess& program,
                                    testenv::PeerDrosmel* peer, BareStartSamples& starts)
{
    BurstFigures f;
    f.burstJobs = burstJobs;
    const bool withStandby = peer && peer->Ready() && peer->WriteSettings(SettingsText(500));
    const int baselineRound = std::max(1, rounds / 4);
    size_t jobsDone = 0;
    double aloneAlarmMs = 0;   // the last alarm burst without a standby
    for (int round = 1; round <= rounds; ++round) {
        for (bool alarm : {true, false}) {
            bool standby = alarm && withStandby && round % 2 == 0;
            Progress("burst of " + std::to_string(burstJobs) + (alarm ? " alarm" : " Qro") + " jobs" +
                     (standby ? " with a standby" : ""));
            if (standby && !StandBy(*peer)) {
                fprintf(stderr, "bench: the peer did not stand by; the burst runs alone\n");
                ++f.standbyFailed;
                peer->Kill();
                standby = false;
            }
            const BurstResult r = RunBurst(program, alarm, burstJobs, f.roundTrips, starts);
            if (standby) peer->Kill();
            f.renameMs.push_back(r.renameMs);
            (standby ? f.standbyAlarm : alarm ? f.alarm : f.qro).Add(r, burstJobs);
            if (standby && aloneAlarmMs > 0) f.standbyVsAlone.push_back(r.elapsedMs / aloneAlarmMs);
            if (alarm && !standby) aloneAlarmMs = r.elapsedMs;
            jobsDone += burstJobs;
            TrimNow(program, f.trimMs);
        }
        f.objects.push_back({jobsDone, ReadProcessObjects(program.processId())});
        if (round == baselineRound) f.baseline = f.objects.back();
    }
    f.last = f.objects.empty() ? ObjectsAfter{} : f.objects.back();
    return f;
}

}  // namespace bench
