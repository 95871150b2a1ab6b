// The row journal's costs and the standby's view of the holder's rows.
#include "tools/bench/row_view.h"

#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include "base/bounded_text.h"
#include "jobs/job_list_window.h"
#include "jobs/job_paths.h"
#include "jobs/row_journal.h"
#include "jobs/watch_lock.h"
#include "settings/settings_store.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/host_process.h"
#include "tests/harness/peer_drosmel.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/idle.h"
#include "tools/bench/stats.h"

namespace bench {
namespace {

// Times the row journal in this process, and a standby drosmel that follows a holder's rows from a
// second prefix. The journal part drives a writer and a reader object on one file and sorts the
// appends by how the file's size changed. The standby part gives the holder some work, compares
// the CPU of two standby programs while no job is added, then times single jobs from the holder's
// list to the standby's. Both return plain samples or medians.
bool Fail(StandbyViewFigures& f, const char* why)
{
    fprintf(stderr, "bench: a standby view run failed: %s\n", why);
    // An early return counts once too, however many runs it leaves undone.
    ++f.failed;
    return false;
}

// An alarm's row as the watcher makes it, archived in the folder's done
// folder.
JobRow AlarmRow(size_t n, const std::string& folder)
{
    JobRow row = {};
    CopyText(row.dateTime, "19.12.2026 05:40:00");
    const unsigned long number = static_cast<unsigned long>(n);
    // The number shows in decimal here and in hex in the reference: row 26 gives b000026.job and
    // b000001a.
    FormatText(row.jobFile, sizeof row.jobFile, "b%06lu.job", number);
    CopyText(row.type, "Alarm");
    CopyText(row.keyOrModule, "7001");
    FormatText(row.message, sizeof row.message, "Bench alarm %lu", number);
    CopyText(row.voiceFile, "bench.wav");
    FormatText(row.reference, sizeof row.reference, "b%07lx", number);
    row.status = JobStatus::Done;
    // The path is built from jobFile and reference, so both must be filled before this call.
    FormatArchivePath(row.archivePath, sizeof row.archivePath, (folder + "\\done").c_str(), row.reference,
                      row.jobFile, 1);
    return row;
}

size_t FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    // A file that cannot be queried counts as 0 bytes, so an append that creates the journal grows
    // it by its whole size.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<size_t>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// The peer started as `program` and standing by: it has logged so.
bool StandBy(testenv::PeerDrosmel& peer, const std::string& program)
{
    // The follower is made before the peer starts, so the standby line cannot be logged while
    // nothing follows the log yet.
    LogFollower log;
    if (!peer.Start(program)) return false;
    return log.WaitForLine(kStandbyLine, 20000) >= 0;
}

}  // namespace

RowJournalFigures MeasureRowJournal(size_t rows, int showMaxItems)
{
    RowJournalFigures f;
    f.showMaxItems = showMaxItems;
    WriteSettings(showMaxItems);
    ResetDrive();
    // This process's own settings: the rewrite keeps ShowMaxItems rows. No
    // window is recorded, so a read decodes its rows and shows none.
    LoadWatchSettings();
    const std::string folder = "\\lum\\rows";
    testenv::ResetDir(folder);
    const std::string path = folder + "\\" + kRowJournalFileName;
    RowJournal writer;
    double appended = 0;
    for (size_t n = 1; n <= rows; ++n) {
        const JobRow row = AlarmRow(n, folder);
        // Both sizes are read outside the timed span, so these queries do not count as append
        // cost.
        const size_t before = FileSize(path);
        const double start = NowMs();
        writer.Add(row, folder.c_str());
        const double ms = NowMs() - start;
        const size_t after = FileSize(path);
        // A rewrite is told by the file getting smaller: 90000 to 60000 bytes is one, while 60000
        // to 60150 is an append that adds 150 to the sum behind the mean record.
        if (after < before) {
            f.rewriteMs.push_back(ms);
        } else {
            f.appendMs.push_back(ms);
            appended += static_cast<double>(after - before);
        }
        if (after > f.largestFile) f.largestFile = after;
    }
    f.rows = rows;
    // With no plain append, as when `rows` is 0, the mean is 0 and nothing is divided by zero.
    f.recordBytes = f.appendMs.empty() ? 0 : appended / static_cast<double>(f.appendMs.size());

    // A second object has read nothing yet, so its first call meets the file as all the timed
    // appends left it.
    RowJournal reader;
    double start = NowMs();
    reader.ShowAdded(folder.c_str(), showMaxItems);
    f.firstReadMs = NowMs() - start;
    std::vector<double> added, unchanged;
    // These 50 rows carry on the numbering but stay out of f.rows and the append times. Each is
    // followed by two calls: the first finds the new row, the second a file not written to since.
    for (size_t n = rows + 1; n <= rows + 50; ++n) {
        writer.Add(AlarmRow(n, folder), folder.c_str());
        start = NowMs();
        reader.ShowAdded(folder.c_str(), showMaxItems);
        added.push_back(NowMs() - start);
        start = NowMs();
        reader.ShowAdded(folder.c_str(), showMaxItems);
        unchanged.push_back(NowMs() - start);
    }
    f.addedReadMs = Median(added);
    f.unchangedLookMs = Median(unchanged);
    return f;
}

// A failure before the loops ends the measure; one inside them leaves out that run or sample
// alone.
StandbyViewFigures MeasureStandbyView(testenv::PeerDrosmel& peer, int idleRuns, DWORD idleMs, int latencySamples)
{
    StandbyViewFigures f;
    f.idleMs = idleMs;
    WriteSettings(500);
    ResetDrive();
    if (!peer.Ready() || !peer.WriteSettings(SettingsText(500))) {
        Fail(f, "the peer is not ready");
        return f;
    }
    testenv::DrosmelProcess holder;
    if (!holder.StartAndWait()) {
        Fail(f, "drosmel.exe did not show its window");
        return f;
    }
    // Working, with rows in its journal.
    std::vector<Job> worked;
    for (int i = 0; i < 20; ++i) {
        worked.push_back(NextAlarmJob());
        WriteInPlace(worked.back());
    }
    if (WaitForFile(worked.back().archive, 30000) < 0) {
        Fail(f, "the holder did not work its first jobs");
        return f;
    }

    for (int run = 0; run < idleRuns; ++run) {
        // The two standbys take turns within each run, so a slow drift in the machine's load falls
        // on both alike.
        for (bool unread : {false, true}) {
            Progress(std::string("a standby ") + (unread ? "that reads no rows" : "viewing the holder's rows") +
                     ", idle for " + std::to_string(idleMs) + " ms");
            if (!StandBy(peer, unread ? kUnreadProgram : "")) {
                Fail(f, "the peer did not stand by");
                // StandBy can fail with the peer already running, when only its log line did not
                // come, so it is ended before the next start.
                peer.Kill();
                continue;
            }
            Sleep(3000);   // its first read done
            // The search is bound to the peer's prefix, since the holder runs at the same time and
            // must not be measured in its place.
            const long pid = testenv::HostProcessOf(unread ? "drosmel-unread.exe" : "\\bin\\drosmel.exe",
                                                    testenv::PeerHostPrefix());
            const auto before = HostThreadCpuMs(pid);
            Sleep(idleMs);
            const auto after = HostThreadCpuMs(pid);
            peer.Kill();
            if (pid == 0 || before.empty() || after.empty()) {
                Fail(f, "the standby's process was not found in /proc");
                continue;
            }
            (unread ? f.unreadCpuMs : f.viewingCpuMs).push_back(CpuBetween(before, after).ms);
        }
    }

    Progress("the holder's rows to the standby's, " + std::to_string(latencySamples) + " jobs");
    if (latencySamples > 0 && StandBy(peer, "")) {
        Sleep(3000);
        std::mt19937 random(static_cast<unsigned>(NowMs()));
        // Any moment of the standby's pass: its wait and its sleep.
        std::uniform_int_distribution<int> pause(0, static_cast<int>(kWatchTimeoutMs + kPassSleepMs));
        for (int i = 0; i < latencySamples; ++i) {
            // Each list is held against its own count from before the drop, so the two need not
            // show equally many rows.
            const int holderRows = holder.RowCount();
            const int standbyRows = peer.RowCount();
            Sleep(static_cast<DWORD>(pause(random)));
            double standbyAt = -1;
            // The asker waits on the standby while this thread polls the holder, so neither wait
            // delays the other. It starts before the drop, and its result may be read only after
            // the join.
            std::thread asker([&] { standbyAt = peer.RowCountTime(standbyRows + 1, std::chrono::seconds(15)); });
            const Job job = NextAlarmJob();
            DropRenamed(job);
            double holderAt = -1;
            const double until = NowMs() + 15000;
            while (NowMs() < until) {
                if (holder.RowCount() > holderRows) {
                    holderAt = NowMs();
                    break;
                }
                Sleep(1);
            }
            asker.join();
            // Noted before the check, so the files of a failed sample are removed at the end as
            // well.
            worked.push_back(job);
            if (holderAt < 0 || standbyAt < 0) {
                Fail(f, "a row did not come");
                continue;
            }
            // Both times must be on NowMs's clock: a holder's row at 1200 and the standby's at
            // 1450 give 250 ms.
            f.latencyMs.push_back(standbyAt - holderAt);
        }
        peer.Kill();
    } else if (latencySamples > 0) {
        Fail(f, "the peer did not stand by");
    }
    // The holder ends before the files of its jobs are removed.
    holder.Exit();
    RemoveWorkedFiles(worked);
    return f;
}

}  // namespace bench
