// The watch folder's lock end to end: a drosmel of this prefix and a peer
// drosmel in a second Wine prefix on the same drive folder, as two machines
// on one share. The lock file cannot be deleted or renamed while a drosmel
// has it open; where it goes all the same (the host, which Wine cannot
// refuse) the holder finds out before its next job, so at most the job in
// hand is started twice; another program that holds the lock file alone
// makes a drosmel wait, never work beside the other; and only the holder
// rotates the log the two share, so no line of either is lost.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jobs/activity_log.h"
#include "jobs/watch_lock.h"
#include "settings/settings_store.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/peer_drosmel.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

const char kSettings[] = "[Config]\nWatchTimeout=1\nWatchFile=*.job\n";
const std::string kLockFile = kLum.watch + "\\drosmel.lock";
constexpr char kOwnCaption[] = "Received alarm jobfiles for starting an alarm";

std::string AlarmJob(int index)
{
    char reference[16];
    snprintf(reference, sizeof reference, "lk%06d", index);
    return CrLf(std::string("[Alarm]\nAlarmKey=7001\nRefNbr=") + reference + "\nMsg=lock " + std::to_string(index) +
                "\n");
}

std::string JobName(int index)
{
    return "l" + std::to_string(10000 + index) + ".job";
}

size_t AlarmLines()
{
    size_t lines = 0;
    for (const std::string& message : LogMessages())
        if (message.rfind("Alarm: 7001, ", 0) == 0) ++lines;
    return lines;
}

class Lock : public testing::Test {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        WriteFileBytes(SettingsFilePath(), CrLf(kSettings));
        ASSERT_TRUE(m_peer.Ready());
        ASSERT_TRUE(m_peer.WriteSettings(CrLf(kSettings)));
    }

    // This prefix's drosmel holds the folder, the peer stands by.
    void StartHolderAndStandby()
    {
        ASSERT_NE(m_local.StartAndWait(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return m_local.FrameCaption() == kOwnCaption && Exists(kLockFile); }, 15s));
        ASSERT_TRUE(WaitUntil(
            [&] {
                HolderLine line;
                return ParseHolderLine(ReadFileBytes(kLockFile).value_or(""), &line) &&
                       line.process == m_local.processId();
            },
            15s));
        ASSERT_TRUE(m_peer.Start());
        ASSERT_TRUE(WaitUntil([&] { return m_peer.FrameCaption().rfind("Standby for ", 0) == 0; }, 15s))
            << m_peer.FrameCaption();
    }

    DrosmelProcess m_local;
    PeerDrosmel m_peer;
};

// Through the platform, on the holder's machine, the lock file can be
// neither deleted nor renamed while the drosmels have it open, and the jobs
// go on, each once.
TEST_F(Lock, TheLockFileCannotBeDeletedOrRenamedThroughThePlatform)
{
    StartHolderAndStandby();
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(DeleteFileA(kLockFile.c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        EXPECT_FALSE(MoveFileA(kLockFile.c_str(), (kLum.watch + "\\moved.lock").c_str()));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        DropJob(JobName(i), AlarmJob(i));
    }
    ASSERT_TRUE(WaitUntil([] { return ArchivedJobs().size() == 5; }, 30s));
    ASSERT_TRUE(WaitUntil([] { return StartCounts("kbarun.cmd ").size() == 5; }, 30s));
    for (const auto& [command, count] : StartCounts("kbarun.cmd ")) EXPECT_EQ(count, 1) << command;
    EXPECT_TRUE(Exists(kLockFile));
    // The standby worked none of them: it shows the holder's rows.
    ASSERT_TRUE(m_local.WaitForRowCount(5));
    EXPECT_TRUE(m_peer.WaitForRowCount(5));
    EXPECT_EQ(m_peer.Rows().size(), 5u);
    EXPECT_EQ(m_peer.Rows().front().columns, m_local.Rows().front().columns);
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(m_local.Exit());
}

// On the host, which Wine cannot refuse, the lock file removed and then
// renamed away while alarms arrive two a second: the holder finds each
// before its next job; one drosmel works the folder throughout, and at most
// the job in hand at each is started twice.
TEST_F(Lock, ALockFileGoneOnTheHostCostsAtMostTheJobInHand)
{
    StartHolderAndStandby();
    const std::string hostLock = HostPath(kLockFile);
    constexpr int kJobs = 40;
    int removals = 0;
    for (int i = 0; i < kJobs; ++i) {
        DropJob(JobName(i), AlarmJob(i));
        if (i == 12) {
            ASSERT_EQ(HostShell("rm -f '" + hostLock + "'"), 0);
            ++removals;
        }
        if (i == 26) {
            ASSERT_EQ(HostShell("mv '" + hostLock + "' '" + hostLock + ".moved'"), 0);
            ++removals;
        }
        Sleep(500);
    }
    ASSERT_TRUE(WaitUntil([] { return ArchivedJobs().size() == static_cast<size_t>(kJobs); }, 60s))
        << ArchivedJobs().size() << " archived";
    for (const auto& [name, count] : ArchivedJobs()) EXPECT_EQ(count, 1) << name;
    // Every alarm started, and each line of the log names one start.
    ASSERT_TRUE(WaitUntil([] { return AlarmLines() >= static_cast<size_t>(kJobs); }, 30s));
    const size_t lines = AlarmLines();
    EXPECT_LE(lines, static_cast<size_t>(kJobs + removals));
    std::set<std::string> started;
    for (const std::string& message : LogMessages()) {
        const size_t msg = message.find(", Msg: lock ");
        if (message.rfind("Alarm: 7001, ", 0) == 0 && msg != std::string::npos) started.insert(message.substr(msg));
    }
    EXPECT_EQ(started.size(), static_cast<size_t>(kJobs));
    // The holder found the lock lost each time, and no drosmel ever said it
    // took over from a holder that still worked.
    int lost = 0, tookOver = 0;
    for (const std::string& message : LogMessages()) {
        if (message.rfind("Lock of \\lum\\start lost: ", 0) == 0) ++lost;
        if (message.rfind("Took over ", 0) == 0) ++tookOver;
    }
    EXPECT_GE(lost, 1);
    EXPECT_LE(lost, removals);
    EXPECT_LE(tookOver, lost);
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(m_local.Exit());
}

// Another program of this machine holds the lock file alone when both
// drosmels start: this one waits, with its line and caption, and never
// works beside the peer; every job is worked once. Once the program lets
// go, this one stands by.
TEST_F(Lock, AProgramHoldingTheLockFileAloneNeverMakesTwoWorkers)
{
    MakeDirs(kLum.watch);
    WriteFileBytes(kLockFile, "");
    HANDLE alone = CreateFileA(kLockFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(alone, INVALID_HANDLE_VALUE);
    ASSERT_NE(m_local.StartAndWait(), nullptr);
    ASSERT_TRUE(m_peer.Start());
    const std::string waiting = "Standby, the lock file cannot be used now (error 32): \\lum\\start";
    ASSERT_TRUE(WaitUntil([&] { return m_local.FrameCaption() == waiting; }, 15s)) << m_local.FrameCaption();
    constexpr int kJobs = 12;
    for (int i = 0; i < kJobs; ++i) DropJob(JobName(i), AlarmJob(i));
    ASSERT_TRUE(WaitUntil([] { return ArchivedJobs().size() == static_cast<size_t>(kJobs); }, 60s));
    CloseHandle(alone);
    ASSERT_TRUE(WaitUntil([&] { return m_local.FrameCaption().rfind("Standby for ", 0) == 0; },
                          15s))
        << m_local.FrameCaption();
    ASSERT_TRUE(WaitUntil([] { return StartCounts("kbarun.cmd ").size() == static_cast<size_t>(kJobs); }, 30s));
    for (const auto& [command, count] : StartCounts("kbarun.cmd ")) EXPECT_EQ(count, 1) << command;
    // This one worked none of them: standing by, it shows the peer's rows.
    EXPECT_TRUE(m_peer.WaitForRowCount(kJobs));
    EXPECT_TRUE(m_local.WaitForRowCount(kJobs));
    EXPECT_EQ(m_local.RowCount(), kJobs);
    const std::vector<std::string> log = LogMessages();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Standby: lock file of \\lum\\start cannot be used now (error 32); no job is worked until it "
                         "can"),
              1);
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(m_local.Exit());
}

// Twelve rounds of a log at its limit, written by the holder (the peer, on
// the other machine, with its alarm lines) and by a second writer of this
// machine that never rotates (this test, as a standby's lines would be):
// each round rotates once; no line of either is lost or doubled, and
// drosmel.old.log is always the full log, never a smaller file.
TEST_F(Lock, RotationsWithTwoWritersLoseNoLine)
{
    LoadWatchSettings();
    ASSERT_TRUE(m_peer.Start());
    ASSERT_TRUE(WaitUntil([&] { return m_peer.FrameCaption() == kOwnCaption; }, 15s)) << m_peer.FrameCaption();
    char oldLog[128];
    ASSERT_TRUE(FormatOldLogPath(oldLog, sizeof oldLog, LogPath()));
    const std::string pad = std::string(kLogFileLimit - 3000, 'x') + "\r\n";
    constexpr int kRounds = 12, kJobsARound = 6, kLinesARound = 80;
    int job = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        DeleteFileA(oldLog);
        WriteFileBytes(LogPath(), pad);
        std::thread standby([round] {
            for (int i = 0; i < kLinesARound; ++i) {
                WriteLog(("second writer " + std::to_string(round) + " " + std::to_string(i)).c_str());
                Sleep(10);
            }
        });
        const int first = job;
        for (int i = 0; i < kJobsARound; ++i, ++job) DropJob(JobName(job), AlarmJob(job));
        standby.join();
        ASSERT_TRUE(WaitUntil([&] { return ArchivedJobs().size() == static_cast<size_t>(job); }, 30s));
        // The holder's lines of this round: its alarms, each once.
        const auto alarmsIn = [](const std::string& text, std::map<int, int>* alarms, std::vector<int>* second,
                                 int inRound) {
            std::istringstream lines(text);
            std::string line;
            while (std::getline(lines, line)) {
                if (line.size() < 22 || line[0] == 'x') continue;
                const std::string message = line.substr(22);
                const size_t msg = message.find(", Msg: lock ");
                if (message.rfind("Alarm: 7001, ", 0) == 0 && msg != std::string::npos)
                    ++(*alarms)[atoi(message.c_str() + msg + 12)];
                int r = -1, n = -1;
                if (sscanf(message.c_str(), "second writer %d %d", &r, &n) == 2 && r == inRound) second->push_back(n);
            }
        };
        const std::optional<std::string> old = ReadFileBytes(oldLog);
        ASSERT_TRUE(old) << "no rotation";
        EXPECT_GE(old->size(), pad.size());
        EXPECT_EQ(old->compare(0, pad.size(), pad), 0);
        std::map<int, int> alarms;
        std::vector<int> second;
        alarmsIn(*old, &alarms, &second, round);
        alarmsIn(ReadFileBytes(LogPath()).value_or(""), &alarms, &second, round);
        for (int j = first; j < job; ++j) EXPECT_EQ(alarms[j], 1) << "alarm " << j;
        std::vector<int> expected(kLinesARound);
        for (int i = 0; i < kLinesARound; ++i) expected[i] = i;
        EXPECT_EQ(second, expected);
        bool allCrLf = true;
        ReadLines(oldLog, &allCrLf);
        EXPECT_TRUE(allCrLf);
        ReadLines(LogPath(), &allCrLf);
        EXPECT_TRUE(allCrLf);
    }
    EXPECT_TRUE(m_peer.Exit());
}

}  // namespace
