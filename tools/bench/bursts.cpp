// Bursts of jobs in one drosmel.exe: their times, their completeness, the
// window's round trips and the program's private bytes.
#include "tools/bench/bursts.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/round_trips.h"

namespace bench {
namespace {

constexpr int kStartsBeforeBurst = 5;

// Private bytes as Wine reports them: PagefileUsage, the commit charge
// (PrivateUsage, its twin on Windows, stays 0 under Wine).
size_t PrivateBytes(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process) return 0;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    CloseHandle(process);
    return counters.PagefileUsage;
}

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

}  // namespace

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
                                    BareStartSamples& starts)
{
    BurstFigures f;
    f.burstJobs = burstJobs;
    f.worstAlarm = {0, burstJobs, burstJobs, burstJobs, burstJobs};
    f.worstQro = f.worstAlarm;
    for (int round = 0; round < rounds; ++round) {
        for (bool alarm : {true, false}) {
            Progress("burst of " + std::to_string(burstJobs) + (alarm ? " alarm" : " Qro") + " jobs");
            BurstResult r = RunBurst(program, alarm, burstJobs, f.roundTrips, starts);
            f.renameMs.push_back(r.renameMs);
            (alarm ? f.alarmElapsed : f.qroElapsed).push_back(r.elapsedMs);
            BurstResult& worst = alarm ? f.worstAlarm : f.worstQro;
            worst.archived = std::min(worst.archived, r.archived);
            worst.rows = std::min(worst.rows, r.rows);
            worst.logLines = std::min(worst.logLines, r.logLines);
            worst.started = std::min(worst.started, r.started);
            f.jobsDone += burstJobs;
            const double trimStart = NowMs();
            Trim(program.mainWindow());
            f.trimMs = std::max(f.trimMs, NowMs() - trimStart);
            Sleep(500);
            if (f.jobsDone % (2 * burstJobs) == 0) {
                const size_t bytes = PrivateBytes(program.processId());
                if (f.jobsDone == 2 * burstJobs) f.bytesAfterFirstPair = bytes;
                f.memory.push_back({f.jobsDone, bytes});
            }
        }
    }
    f.bytesAfterAll = PrivateBytes(program.processId());
    return f;
}

}  // namespace bench
