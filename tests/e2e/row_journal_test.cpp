// Every window shows the worker's rows, end to end: the real drosmel.exe of
// this prefix works the folder while a peer drosmel in a second Wine prefix
// (another machine on the same share) stands by, and the standby's job
// list, read inside its prefix, is the holder's: row by row, within a pass
// of each row; its rows open the archived files by the standby's own path;
// a holder killed leaves no gap and no row twice; a row journal spoilt
// under them stops neither.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jobs/job_paths.h"
#include "jobs/row_record.h"
#include "jobs/watch_lock.h"
#include "jobs/watcher.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/folder_alias.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/peer_drosmel.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

const char kSettings[] = "[Config]\nWatchTimeout=1\n";
const std::string kLockFile = kLum.watch + "\\drosmel.lock";
const std::string kJournal = kLum.watch + "\\drosmel.rows";
constexpr char kOwnCaption[] = "Received alarm jobfiles for starting an alarm";

bool HoldsTheFolder(const DrosmelProcess& process)
{
    HolderLine line;
    return ParseHolderLine(ReadFileBytes(kLockFile).value_or(""), &line) && line.process == process.processId();
}

// Jobs of every kind, each of its own texts: alarms, Qro, Lum and Php
// modules, and an invalid one now and then (an error row).
std::string AnyJob(int n)
{
    const std::string id = std::to_string(n);
    switch (n % 5) {
    case 0:
        return CrLf("[Alarm]\nAlarmKey=7001\nMsg=Fire alarm " + id + "\nVoiceFile=v" + std::to_string(n % 3) +
                    ".wav\nStartedBy=BMS\n");
    case 1:
        return CrLf("[Qro]\nProgram=callout\ns1=group" + id + "\ni1=3\n");
    case 2:
        return CrLf("[Lum]\nProgram=notify\nQueueType=batchpost\nQueueLine=" + id + "\n");
    case 3:
        return CrLf("[Php]\nProgram=report" + id + ".php\n");
    default:
        return CrLf("[Nothing]\nkey=" + id + "\n");
    }
}

std::string JobName(int n)
{
    return "r" + std::to_string(10000 + n) + ".job";
}

size_t Waiting()
{
    size_t waiting = 0;
    for (const std::string& name : ListDir(kLum.watch))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".job") == 0) ++waiting;
    return waiting;
}

// The job file names of rows, oldest first.
std::vector<std::string> NamesOldestFirst(const std::vector<ListRow>& rows)
{
    std::vector<std::string> names;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        names.push_back(row->columns.size() > 1 ? row->columns[1] : "?");
    return names;
}

double Percentile(std::vector<double> values, double share)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(share * static_cast<double>(values.size())))];
}

class RowsOnEveryWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        WriteFileBytes(SettingsFilePath(), CrLf(kSettings));
        ASSERT_TRUE(m_peer.Ready());
    }

    // The holder of this prefix, then the peer standing by for it.
    void StartBoth(const std::string& peerSettings = kSettings)
    {
        ASSERT_NE(m_holder.StartAndWait(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return HoldsTheFolder(m_holder); }, 30s));
        ASSERT_TRUE(m_peer.WriteSettings(CrLf(peerSettings)));
        ASSERT_TRUE(m_peer.Start());
        ASSERT_TRUE(WaitUntil([&] { return m_peer.FrameCaption().rfind("Standby for drosmel on ", 0) == 0; }, 15s))
            << m_peer.FrameCaption();
    }

    void Drop(int count)
    {
        for (int i = 0; i < count; ++i, ++m_dropped) DropJob(JobName(m_dropped), AnyJob(m_dropped));
    }

    DrosmelProcess m_holder;
    PeerDrosmel m_peer;
    int m_dropped = 0;
};

// 300 jobs of every kind: the standby's list is the holder's, row by row,
// texts and images, and each row stands in it within one of its passes and
// 300 ms of standing in the holder's.
TEST_F(RowsOnEveryWindow, TheStandbyShowsTheHoldersRowsRowByRowWithinAPass)
{
    StartBoth();
    constexpr int kJobs = 300;
    std::vector<double> holderSeen, peerSeen;   // when row n first stood in each list
    double longestLook = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto now = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    const auto deadline = start + std::chrono::minutes(6);
    double lastLook = now();
    while (peerSeen.size() < static_cast<size_t>(kJobs) && std::chrono::steady_clock::now() < deadline) {
        if (m_dropped < kJobs && Waiting() < 3) Drop(std::min(2, kJobs - m_dropped));
        const int holderRows = m_holder.RowCount();
        const double holderAt = now();
        while (holderSeen.size() < static_cast<size_t>(holderRows)) holderSeen.push_back(holderAt);
        const int peerRows = m_peer.RowCount();
        const double peerAt = now();
        while (peerSeen.size() < static_cast<size_t>(peerRows)) peerSeen.push_back(peerAt);
        // A row seen late by a look is late by at most the look's own time.
        longestLook = std::max(longestLook, peerAt - lastLook);
        lastLook = peerAt;
        Sleep(20);
    }
    ASSERT_EQ(peerSeen.size(), static_cast<size_t>(kJobs));
    ASSERT_EQ(holderSeen.size(), static_cast<size_t>(kJobs));

    const std::vector<ListRow> holderRows = m_holder.Rows();
    const std::vector<ListRow> peerRows = m_peer.Rows();
    ASSERT_EQ(holderRows.size(), static_cast<size_t>(kJobs));
    ASSERT_EQ(peerRows.size(), static_cast<size_t>(kJobs));
    for (size_t i = 0; i < holderRows.size(); ++i) {
        EXPECT_EQ(peerRows[i].columns, holderRows[i].columns) << "row " << i;
        EXPECT_EQ(peerRows[i].image, holderRows[i].image) << "row " << i;
    }
    std::set<int> images;
    for (const ListRow& row : holderRows) images.insert(row.image);
    EXPECT_EQ(images, (std::set<int>{0, 1})) << "done rows and error rows";

    std::vector<double> lags;
    for (size_t n = 0; n < peerSeen.size(); ++n) lags.push_back(peerSeen[n] - holderSeen[n]);
    const double bound = kPassSleepMs + 300 + longestLook;
    std::printf("holder's row to standby's row: median %.0f ms, p99 %.0f ms, longest %.0f ms (bound %.0f ms)\n",
                Percentile(lags, 0.5), Percentile(lags, 0.99), Percentile(lags, 1.0), bound);
    for (size_t n = 0; n < lags.size(); ++n) EXPECT_LE(lags[n], bound) << "row " << n;
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(m_holder.Exit());
}

// The standby reaches the folder by another path, a link to it: its rows
// open the archived files by that path, the done and the error folder
// alike, and each opens the very file its job was archived as.
TEST_F(RowsOnEveryWindow, ADoubleClickOnAStandbysRowOpensTheArchivedFileByItsOwnPath)
{
    MakeDirs(kLum.watch);
    FolderLink link("\\lum\\link", kLum.watch);
    ASSERT_TRUE(link.made());
    StartBoth("[Config]\nWatchTimeout=1\nWatchDir=\\lum\\link\nDoneDir=\\lum\\link\\done\nErrorDir=\\lum\\link\\error\n");
    DropJob("first.job", CrLf("[Alarm]\nAlarmKey=7001\nRefNbr=link0001\nMsg=by the link\n"));
    DropJob("second.job", CrLf("[Nothing]\nkey=value\n"));
    ASSERT_TRUE(m_holder.WaitForRowCount(2, 20s));
    ASSERT_TRUE(m_peer.WaitForRowCount(2, 10s));
    const std::vector<ListRow> rows = m_peer.Rows();
    ASSERT_EQ(rows.size(), 2u);
    for (int index = 0; index < 2; ++index) {
        const ListRow& row = rows[static_cast<size_t>(index)];
        const bool done = row.columns[1] == "first.job";
        const std::string relative = std::string(done ? "done" : "error") + "\\" + row.columns[6] + "_" + row.columns[1];
        char path[kArchivePathCapacity];
        ASSERT_TRUE(FormatJoinedPath(path, sizeof path, "\\lum\\link", relative.c_str()));
        ClearStandinCalls();
        ASSERT_TRUE(m_peer.DoubleClickRow(index));
        EXPECT_TRUE(WaitForCommand(std::string("notepad.exe ") + path, SW_SHOW, 15s)) << path;
        EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(kLum.watch + "\\" + relative)) << path;
        EXPECT_TRUE(Exists(path)) << path;
    }
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(m_holder.Exit());
}

// The holder killed while it works a stream of jobs: the standby takes over
// and its list goes on, the holder's rows then its own, each job once, in
// the journal's order; at most the job in hand at the kill, archived just
// before it, has no row anywhere.
TEST_F(RowsOnEveryWindow, TheHolderKilledLeavesNoGapAndNoRowTwice)
{
    StartBoth();
    constexpr int kJobs = 60;
    Drop(10);
    ASSERT_TRUE(WaitUntil([&] {
        if (m_dropped < kJobs && Waiting() < 4) Drop(2);
        return m_holder.RowCount() >= 25;
    }, 120s));
    m_holder.Kill();
    ASSERT_TRUE(WaitUntil([&] { return m_peer.FrameCaption() == kOwnCaption; }, 30s)) << m_peer.FrameCaption();
    while (m_dropped < kJobs) Drop(1);
    ASSERT_TRUE(WaitUntil([] { return Waiting() == 0; }, 120s)) << Waiting() << " waiting";
    ASSERT_TRUE(WaitUntil([&] { return static_cast<size_t>(m_peer.RowCount()) + 1 >= ArchivedJobs().size() +
                                           ArchivedJobs(kLum.error).size(); },
                          20s));
    Sleep(1000);

    const std::vector<std::string> names = NamesOldestFirst(m_peer.Rows());
    const std::set<std::string> shown(names.begin(), names.end());
    EXPECT_EQ(shown.size(), names.size()) << "a row twice";
    std::set<std::string> archived;
    for (const auto* dir : {&kLum.done, &kLum.error})
        for (const auto& [name, count] : ArchivedJobs(*dir)) {
            EXPECT_EQ(count, 1) << name;
            archived.insert(name);
        }
    EXPECT_EQ(archived.size(), static_cast<size_t>(kJobs));
    std::vector<std::string> unshown;
    for (const std::string& name : archived)
        if (!shown.count(name)) unshown.push_back(name);
    EXPECT_LE(unshown.size(), 1u) << unshown.front();
    for (const std::string& name : names) EXPECT_TRUE(archived.count(name)) << name;
    // In the journal's order, numbered with no gap across the takeover.
    const std::string journal = ReadFileBytes(kJournal).value_or("");
    std::vector<std::string> journalNames;
    uint64_t sequence = 0;
    for (const RowSpan& span : ScanRowRecords(journal.data(), journal.size(), 0).spans) {
        RowRecord record;
        if (span.kind != RowSpan::Kind::Record) continue;   // a record the kill cut
        ASSERT_TRUE(DecodeRowRecord(journal.data() + span.offset, span.size, &record));
        if (sequence > 0) {
            EXPECT_EQ(record.sequence, sequence + 1);
        }
        sequence = record.sequence;
        journalNames.push_back(record.row.jobFile);
    }
    EXPECT_EQ(names, journalNames);
    EXPECT_TRUE(m_peer.Exit());
}

// Filled with garbage, cut in a record, removed: from the host, behind
// both Wines' backs. Neither drosmel crashes or stops answering; the holder
// works on, and the standby shows the rows written after, each once.
TEST_F(RowsOnEveryWindow, AJournalSpoiltUnderThemStopsNeither)
{
    StartBoth();
    Drop(3);
    ASSERT_TRUE(m_holder.WaitForRowCount(3, 20s));
    ASSERT_TRUE(m_peer.WaitForRowCount(3, 10s));
    const std::string host = HostPath(kJournal);
    const struct {
        const char* what;
        std::string script;
    } ways[] = {
        {"filled with garbage", "head -c 200000 /dev/urandom > '" + host + "'"},
        {"cut in a record", "truncate -s -37 '" + host + "'"},
        {"removed", "rm -f '" + host + "'"},
        {"cut to nothing", "truncate -s 0 '" + host + "'"},
    };
    int rows = 3;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        ASSERT_EQ(HostShell(way.script), 0);
        Sleep(800);   // a standby's pass or two over the spoilt file
        Drop(2);
        rows += 2;
        ASSERT_TRUE(m_holder.WaitForRowCount(rows, 20s)) << m_holder.RowCount();
        EXPECT_TRUE(m_peer.WaitForRowCount(rows, 10s)) << m_peer.RowCount();
        EXPECT_TRUE(m_holder.Running());
        EXPECT_TRUE(m_peer.Running());
        EXPECT_EQ(m_holder.FrameCaption(), kOwnCaption);
        EXPECT_EQ(m_peer.FrameCaption().rfind("Standby for drosmel on ", 0), 0u);
        EXPECT_EQ(NamesOldestFirst(m_peer.Rows()), NamesOldestFirst(m_holder.Rows()));
    }
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(m_holder.Exit());
}

// The README's picture of a standby: the peer works the folder, this
// prefix's drosmel stands by (its screen draws the frame as the other
// pictures show it); its frame names the worker, its list shows the
// worker's rows.
TEST_F(RowsOnEveryWindow, PictureOfAStandbyShowingTheWorkersRows)
{
    ASSERT_TRUE(m_peer.WriteSettings(CrLf(kSettings)));
    ASSERT_TRUE(m_peer.Start());
    ASSERT_TRUE(WaitUntil([&] { return m_peer.FrameCaption() == kOwnCaption && Exists(kLockFile); }, 15s));
    HWND main = m_holder.StartAndWait();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return m_holder.FrameCaption().rfind("Standby for drosmel on ", 0) == 0; }, 15s))
        << m_holder.FrameCaption();
    DropJob("call.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=Fire alarm building 3\nVoiceFile=fire.wav\nRefNbr=a1b2c3d4\n"));
    DropJob("callout.job", CrLf("[Qro]\nProgram=callout\ns1=group7\ni1=3\n"));
    DropJob("broken.job", CrLf("[Nothing]\nkey=value\n"));
    ASSERT_TRUE(m_peer.WaitForRowCount(3, 20s));
    ASSERT_TRUE(m_holder.WaitForRowCount(3, 10s));
    Sleep(2500);   // drawn, after the list's redraw interval
    EXPECT_GT(CaptureWindow(main, "standby-window.bmp"), 8u);
    EXPECT_TRUE(m_holder.Exit());
    EXPECT_TRUE(m_peer.Exit());
}

}  // namespace
