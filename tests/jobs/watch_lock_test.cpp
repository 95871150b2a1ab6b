// One worker per watch folder, in one process: the lock file's line, two
// locks on one folder (a byte-range lock refuses a second handle as it
// refuses another process or machine), and the watcher standing by while
// another lock holds its folder, then taking over.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "jobs/job_list_window.h"
#include "jobs/watch_lock.h"
#include "jobs/watcher.h"
#include "settings/settings_store.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/job_list_window.h"
#include "tests/harness/settings_in_force.h"
#include "tests/harness/test_env.h"
#include "tests/harness/window_probe.h"

namespace {

using namespace std::chrono;
using testenv::kLum;
using testenv::ListDir;
using testenv::LogMessages;

std::string LockPathOf(const std::string& dir)
{
    char path[kJobPathCapacity];
    EXPECT_TRUE(FormatJoinedPath(path, sizeof path, dir.c_str(), kLockFileName));
    return path;
}

std::string ComputerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    GetComputerNameA(name, &size);
    return name;
}

TEST(HolderLine, IsWrittenAndReadBackFieldByField)
{
    HolderLine line;
    line.host = "ALARM-2";
    line.session = 3;
    line.process = 4242;
    line.since = "19.12.2026, 05:40:00";
    line.lastSeen = "19.12.2026, 05:41:10";
    const std::string text = FormatHolderLine(line);
    EXPECT_EQ(text, "drosmel on ALARM-2, session 3, process 4242, since 19.12.2026, 05:40:00, last seen "
                    "19.12.2026, 05:41:10\r\n");
    HolderLine back;
    ASSERT_TRUE(ParseHolderLine(text, &back));
    EXPECT_EQ(back.host, "ALARM-2");
    EXPECT_EQ(back.session, 3u);
    EXPECT_EQ(back.process, 4242u);
    EXPECT_EQ(back.since, "19.12.2026, 05:40:00");
    EXPECT_EQ(back.lastSeen, "19.12.2026, 05:41:10");
    EXPECT_EQ(DescribeHolder(text), "drosmel on ALARM-2, session 3, since 19.12.2026, 05:40:00");
}

TEST(HolderLine, ThatCannotBeReadNamesNoHolder)
{
    const char* const unreadable[] = {
        "",
        "drosmel on ",
        // Cut while its holder rewrote it.
        "drosmel on A, session 1, process 2, since 19.12.2026, 05:40:00, last seen ",
        "drosmel on A, session x, process 2, since 1, last seen 2",
        "drosmel on A, session 1, process -2, since 1, last seen 2",
        "drosmel on , session 1, process 2, since 1, last seen 2",
        "someone on A, session 1, process 2, since 1, last seen 2",
        "drosmel on A, process 2, since 1, last seen 2",
    };
    for (const char* text : unreadable) {
        HolderLine line;
        EXPECT_FALSE(ParseHolderLine(text, &line)) << text;
        EXPECT_EQ(DescribeHolder(text), "another drosmel") << text;
    }
    // Only the first line counts, and a name with the line's own words in
    // it is still read from the right.
    HolderLine line;
    ASSERT_TRUE(ParseHolderLine("drosmel on X, session 9, process 1, since a, last seen b\r\nrest", &line));
    EXPECT_EQ(line.lastSeen, "b");
    ASSERT_TRUE(ParseHolderLine("drosmel on X, session 1, session 2, process 3, since a, last seen b", &line));
    EXPECT_EQ(line.host, "X, session 1");
    EXPECT_EQ(line.session, 2u);
}

class Lock : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::ResetDriveAndLoadSettings();
        RecordJobListWindow(nullptr);
    }
    void TearDown() override { RecordJobListWindow(nullptr); }

    const std::string m_lockPath = LockPathOf(kLum.watch);
};

TEST_F(Lock, OneHoldsTheFolderTheOtherStandsByUntilItIsGiven)
{
    // Left by a holder whose line was longer: the new line replaces it all.
    testenv::WriteFileBytes(m_lockPath, std::string(600, 'x') + "\r\n");
    WatchFolderLock first, second;
    ASSERT_EQ(first.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    EXPECT_EQ(first.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    ASSERT_EQ(second.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);

    // The holder's line, readable by anyone: the second lock, a monitoring
    // tool, a plain read of the file.
    HolderLine line;
    ASSERT_TRUE(ParseHolderLine(second.HolderText(), &line)) << second.HolderText();
    EXPECT_EQ(line.host, ComputerName());
    EXPECT_EQ(line.process, GetCurrentProcessId());
    EXPECT_EQ(line.since, line.lastSeen);
    EXPECT_EQ(testenv::ReadFileBytes(m_lockPath).value_or(""), second.HolderText());
    EXPECT_LT(second.HolderSilentMs(), kHolderSilentLimitMs);

    first.Release();
    EXPECT_EQ(second.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    EXPECT_EQ(first.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
}

TEST_F(Lock, FollowsTheWatchFolderAndFindsNoFolderWhereThereIsNone)
{
    testenv::MakeDirs("\\lum\\other");
    const std::string otherLock = LockPathOf("\\lum\\other");
    WatchFolderLock mover, stayer;
    ASSERT_EQ(mover.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    // The folder changes: the old one's lock is given up, the new one taken.
    ASSERT_EQ(mover.Claim("\\lum\\other", otherLock.c_str()), LockState::Held);
    EXPECT_EQ(stayer.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    EXPECT_EQ(stayer.Claim("\\lum\\other", otherLock.c_str()), LockState::Standby);

    const std::string absentLock = LockPathOf("\\lum\\absent");
    EXPECT_EQ(mover.Claim("\\lum\\absent", absentLock.c_str()), LockState::NoFolder);
    EXPECT_FALSE(testenv::Exists(absentLock));
    EXPECT_EQ(stayer.Claim("\\lum\\other", otherLock.c_str()), LockState::Held);
}

// A lock file renamed away (or deleted and made anew by another drosmel)
// is not the file the lock covers: its holder gives the lock up at its next
// line and claims the file the name now gives.
TEST_F(Lock, ALockFileReplacedUnderItsHolderIsGivenUpAtItsNextLine)
{
    WatchFolderLock holder, newcomer;
    ASSERT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    ASSERT_TRUE(MoveFileA(m_lockPath.c_str(), "\\lum\\moved.lock"));
    ASSERT_EQ(newcomer.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);

    const auto deadline = steady_clock::now() + milliseconds(kHolderLineEveryMs + 5000);
    while (holder.KeepAlive() && steady_clock::now() < deadline) Sleep(200);
    EXPECT_FALSE(holder.KeepAlive());
    EXPECT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
}

class Standby : public Lock {
protected:
    void SetUp() override
    {
        Lock::SetUp();
        testenv::UseSettings({kLum.watch, "*.*", kLum.done, kLum.error, 1});
        RecordJobListWindow(m_list.window());
    }
    testenv::TestJobListWindow m_list;
};

TEST_F(Standby, WorksNoJobWhileAnotherHoldsTheFolderAndTakesOverWhenItIsGiven)
{
    WatchFolderLock other;
    ASSERT_EQ(other.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    const std::string holder = DescribeHolder(testenv::ReadFileBytes(m_lockPath).value_or(""));
    testenv::WriteJobInPlace("wait.job", "[Qro]\r\nProgram=qmod\r\n");

    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] {
        for (int pass = 0; pass < 3; ++pass) watcher.RunPass();
    });
    EXPECT_TRUE(testenv::Exists(kLum.watch + "\\wait.job"));
    EXPECT_EQ(m_list.RowCount(), 0);
    EXPECT_TRUE(testenv::Commands().empty());
    const std::string standby = "Standby for " + holder + ", which works \\lum\\start";
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Standby: \\lum\\start is worked by " + holder + " (process " +
                                                      std::to_string(GetCurrentProcessId()) + ")"});
    EXPECT_EQ(m_list.FrameCaptions(), std::vector<std::string>{standby});

    // Given up: the next pass takes the folder over and works the job; the
    // lock file, which "*.*" lists, is no job.
    other.Release();
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_EQ(ListDir(kLum.watch), (std::vector<std::string>{"done", "drosmel.lock", "error"}));
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_wait.job"});
    ASSERT_EQ(m_list.RowCount(), 1);
    EXPECT_EQ(m_list.Row(0).columns[1], "wait.job");
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], "Took over \\lum\\start from " + holder);
    EXPECT_EQ(log[2], "Start command qro.exe qmod 1 ");
    EXPECT_EQ(m_list.FrameCaptions(), (std::vector<std::string>{standby, ""}));
    HolderLine line;
    ASSERT_TRUE(ParseHolderLine(testenv::ReadFileBytes(m_lockPath).value_or(""), &line));
    EXPECT_EQ(line.process, GetCurrentProcessId());
}

// A holder that hangs keeps its lock but no longer renews its line: after a
// minute without a change the standby says so, once in the log and in the
// frame, and still works no job.
TEST_F(Standby, SaysOnceWhenTheHolderHasNotBeenSeenForAMinute)
{
    WatchFolderLock hung;   // never renews its line
    ASSERT_EQ(hung.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    const std::string text = testenv::ReadFileBytes(m_lockPath).value_or("");
    HolderLine line;
    ASSERT_TRUE(ParseHolderLine(text, &line));
    testenv::DropJob("waits.job", "[Qro]\r\nProgram=qmod\r\n");
    JobWatcher watcher;
    const auto start = steady_clock::now();
    testenv::RunOnWorkerWhilePumping([&] {
        while (steady_clock::now() - start < milliseconds(kHolderSilentLimitMs + 3000)) watcher.RunPass();
    });
    const std::string silent = "Standby: " + DescribeHolder(text) + ", which holds \\lum\\start, has not been seen since " +
                               line.lastSeen;
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], silent);
    ASSERT_EQ(m_list.FrameCaptions().size(), 2u);
    EXPECT_EQ(m_list.FrameCaptions()[1],
              "Standby, not seen since " + line.lastSeen + ": " + DescribeHolder(text) + ", which holds \\lum\\start");
    EXPECT_TRUE(testenv::Exists(kLum.watch + "\\waits.job"));
    EXPECT_EQ(m_list.RowCount(), 0);
}

// With a long time-out the standby still tries again at least as often as
// the holder's line is due.
TEST_F(Standby, TriesAgainWithinTheLinesIntervalWhateverTheTimeout)
{
    testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 0});
    auto other = std::make_unique<WatchFolderLock>();
    ASSERT_EQ(other->Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    JobWatcher watcher;
    // A quiet pass stands by and leaves the notification armed; then an
    // hour's time-out.
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    ASSERT_TRUE(watcher.NotificationArmed());
    testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 3600});
    other.reset();
    // Renamed in, which wakes no notification.
    testenv::DropJob("late.job", "[Qro]\r\nProgram=late\r\n");
    const auto start = steady_clock::now();
    testenv::RunOnWorkerWhilePumping([&] {
        while (testenv::Exists(kLum.watch + "\\late.job") && steady_clock::now() - start < seconds(60))
            watcher.RunPass();
    });
    EXPECT_LT(duration_cast<seconds>(steady_clock::now() - start).count(), 30);
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_late.job"});
}

// A lock that cannot be set up never stops the alarms: the folder is worked
// without it, and the log and the frame say so once.
TEST_F(Standby, AFolderWhoseLockFileCannotBeMadeIsWorkedAllTheSame)
{
    testenv::MakeDirs(m_lockPath);   // a folder where the lock file should be
    JobWatcher watcher;
    for (const char* name : {"one.job", "two.job"}) {
        testenv::WriteJobInPlace(name, "[Qro]\r\nProgram=qmod\r\n");
        testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    }
    EXPECT_EQ(ListDir(kLum.done), (std::vector<std::string>{"_one.job", "_two.job"}));
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].rfind("Lock file of \\lum\\start cannot be used (error ", 0) == 0) << log[0];
    ASSERT_EQ(m_list.FrameCaptions().size(), 1u);
    const std::string caption = m_list.FrameCaptions()[0];
    EXPECT_TRUE(caption.rfind("No lock file (error ", 0) == 0) << caption;
    EXPECT_TRUE(caption.find("): another drosmel may work \\lum\\start too") != std::string::npos) << caption;
}

}  // namespace
