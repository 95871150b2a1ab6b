// One worker per watch folder, in one process: the lock file's line, two
// locks on one folder (a byte-range lock refuses a second handle as it
// refuses another process or machine), and the watcher standing by while
// another lock holds its folder, then taking over.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "jobs/file_edge.h"
#include "jobs/job_list_window.h"
#include "jobs/watch_lock.h"
#include "jobs/watcher.h"
#include "jobs/job_work.h"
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
    // The same file as the host names it.
    const std::string m_hostLockPath = testenv::HostPath(kLum.watch + "\\" + kLockFileName);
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
    const std::string file = testenv::ReadFileBytes(m_lockPath).value_or("");
    EXPECT_EQ(file.substr(0, second.HolderText().size()), second.HolderText());
    EXPECT_EQ(file.substr(0, file.find("\r\n") + 2), FormatHolderLine(line));
    // Nothing of the longer line shows in the line's room.
    EXPECT_EQ(file.substr(0, kLineRoom).find('x'), std::string::npos);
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

// The lock file's errors, each with its meaning: only "cannot" switches the
// lock off; every passing error stands by and tries again.
TEST(LockErrors, MeanWhatTheirTableSays)
{
    using M = LockErrorMeaning;
    const struct {
        LockStep step;
        DWORD error;
        LockErrorMeaning meaning;
    } cases[] = {
        // No lock file, and none can be made: work without one.
        {LockStep::Create, ERROR_ACCESS_DENIED, M::CannotExist},
        {LockStep::Create, ERROR_WRITE_PROTECT, M::CannotExist},
        {LockStep::Create, ERROR_DISK_FULL, M::CannotExist},
        {LockStep::Create, ERROR_FILENAME_EXCED_RANGE, M::CannotExist},
        {LockStep::Create, ERROR_NOT_SUPPORTED, M::CannotExist},
        // ... but a share that does not answer, or another program making
        // it at that moment, is no reason to work without it.
        {LockStep::Create, ERROR_SHARING_VIOLATION, M::Passing},
        {LockStep::Create, ERROR_BAD_NETPATH, M::Passing},
        {LockStep::Create, ERROR_NETNAME_DELETED, M::Passing},
        // A lock file that is there but cannot be opened is someone's.
        {LockStep::Open, ERROR_SHARING_VIOLATION, M::Passing},
        {LockStep::Open, ERROR_LOCK_VIOLATION, M::Passing},
        {LockStep::Open, ERROR_ACCESS_DENIED, M::Passing},   // being deleted
        {LockStep::Open, ERROR_INVALID_HANDLE, M::Passing},
        {LockStep::Open, ERROR_BAD_NETPATH, M::Passing},
        {LockStep::Open, ERROR_UNEXP_NET_ERR, M::Passing},
        {LockStep::Open, ERROR_NETNAME_DELETED, M::Passing},
        {LockStep::Open, ERROR_SEM_TIMEOUT, M::Passing},
        {LockStep::Open, ERROR_NOT_SUPPORTED, M::CannotExist},
        // The lock itself.
        {LockStep::Lock, ERROR_LOCK_VIOLATION, M::Taken},
        {LockStep::Lock, ERROR_NOT_SUPPORTED, M::CannotExist},
        {LockStep::Lock, ERROR_INVALID_FUNCTION, M::CannotExist},
        {LockStep::Lock, ERROR_INVALID_HANDLE, M::Passing},
        {LockStep::Lock, ERROR_SHARING_VIOLATION, M::Passing},
        {LockStep::Lock, ERROR_UNEXP_NET_ERR, M::Passing},
        {LockStep::Lock, ERROR_NETNAME_DELETED, M::Passing},
        {LockStep::Lock, ERROR_SEM_TIMEOUT, M::Passing},
        {LockStep::Lock, ERROR_ACCESS_DENIED, M::Passing},
        // The holder's line: refused for want of rights or room, the lock is
        // still the handle's; any other failure leaves it unproved.
        {LockStep::Write, ERROR_ACCESS_DENIED, M::Unwritable},
        {LockStep::Write, ERROR_WRITE_PROTECT, M::Unwritable},
        {LockStep::Write, ERROR_DISK_FULL, M::Unwritable},
        {LockStep::Write, ERROR_INVALID_HANDLE, M::Lost},
        {LockStep::Write, ERROR_UNEXP_NET_ERR, M::Lost},
        {LockStep::Write, ERROR_NETNAME_DELETED, M::Lost},
        // The check before each job.
        {LockStep::Check, ERROR_FILE_NOT_FOUND, M::Lost},
        {LockStep::Check, ERROR_FILE_INVALID, M::Lost},
        {LockStep::Check, ERROR_INVALID_HANDLE, M::Lost},
        {LockStep::Check, ERROR_BAD_NETPATH, M::Lost},
        {LockStep::Check, ERROR_NOT_SUPPORTED, M::CannotExist},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MeaningOfLockError(c.step, c.error), c.meaning)
            << "step " << static_cast<int>(c.step) << ", error " << c.error;
}

}  // namespace

// What a test does to a lock from inside: its handle gone bad (the real one
// closed, and with it the lock, a value that names no handle in its place),
// its line due at once.
struct WatchLockTestAccess {
    static void BreakHandle(WatchFolderLock& lock)
    {
        CloseHandle(lock.m_file.release());
        lock.m_file.reset(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7ffffff0)));
    }
    static void LineDueNow(WatchFolderLock& lock) { lock.m_lineDueAt = 0; }
};

namespace {

TEST_F(Lock, TheLockFileCannotBeDeletedOrRenamedWhileADrosmelHasItOpen)
{
    WatchFolderLock holder, standby;
    ASSERT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    ASSERT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
    EXPECT_FALSE(DeleteFileA(m_lockPath.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileA(m_lockPath.c_str(), "\\lum\\moved.lock"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // A standby alone keeps it there too.
    holder.Release();
    EXPECT_FALSE(DeleteFileA(m_lockPath.c_str()));
    EXPECT_EQ(holder.ConfirmHold(), Hold::Lost);
    EXPECT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    EXPECT_EQ(standby.ConfirmHold(), Hold::Kept);
}

// Where the platform lets the name go all the same (the host under Wine, a
// share), the holder finds it at its very next check, not at its next line,
// and stands by for whoever holds the file the name now gives.
TEST_F(Lock, ALockFileGoneUnderItsHolderIsFoundAtItsNextCheck)
{
    const struct {
        const char* what;
        const char* script;   // %s the lock file's host path
    } cases[] = {
        {"removed", "rm -f '%s'"},
        {"renamed away", "mv '%s' '%s.moved'"},
        {"replaced", "rm -f '%s' && echo someone > '%s'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testenv::ResetDriveAndLoadSettings();
        const std::string& host = m_hostLockPath;
        char script[1024];
        snprintf(script, sizeof script, c.script, host.c_str(), host.c_str());
        WatchFolderLock holder, newcomer;
        ASSERT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
        ASSERT_EQ(holder.ConfirmHold(), Hold::Kept);
        ASSERT_EQ(testenv::HostShell(script), 0);
        ASSERT_EQ(newcomer.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
        EXPECT_EQ(holder.ConfirmHold(), Hold::Lost);
        EXPECT_FALSE(holder.Held());
        EXPECT_EQ(holder.TakeLoss(), Hold::Lost);
        EXPECT_EQ(holder.TakeLoss(), Hold::Kept);   // told once
        EXPECT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
        newcomer.Release();
        holder.Release();
    }
}

// Another program that holds the lock file alone (error 32) is a passing
// error: no drosmel works without the lock for it; once it lets go, one
// holds the folder and the other stands by.
TEST_F(Lock, AProgramHoldingTheLockFileAloneMakesEveryDrosmelWait)
{
    testenv::WriteFileBytes(m_lockPath, "");
    HANDLE alone = CreateFileA(m_lockPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(alone, INVALID_HANDLE_VALUE);
    WatchFolderLock first, second;
    EXPECT_EQ(first.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Waiting);
    EXPECT_EQ(first.Error(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(second.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Waiting);
    EXPECT_EQ(first.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Waiting);
    CloseHandle(alone);
    EXPECT_EQ(first.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    EXPECT_EQ(second.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
}

// A handle gone bad is never used again: a standby opens the file anew and
// stands by; a holder finds its hold unproved before its next job. At no
// moment do two locks hold the folder once each has looked.
TEST_F(Lock, AHandleGoneBadNeverMakesTwoHolders)
{
    WatchFolderLock holder, standby;
    ASSERT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    ASSERT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);

    WatchLockTestAccess::BreakHandle(standby);
    EXPECT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Waiting);
    EXPECT_EQ(standby.Error(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
    EXPECT_EQ(holder.ConfirmHold(), Hold::Kept);

    // The holder's handle goes bad, and its lock with it.
    WatchLockTestAccess::BreakHandle(holder);
    EXPECT_EQ(holder.ConfirmHold(), Hold::Lost);
    EXPECT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    EXPECT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
    // And at a renewal of its line, the same.
    WatchLockTestAccess::BreakHandle(standby);
    WatchLockTestAccess::LineDueNow(standby);
    EXPECT_EQ(standby.KeepAlive(), Hold::Lost);
    EXPECT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
}

// A lock file made unwritable under its holder (immutable on the host,
// standing in for a read-only attribute or a changed right) is no lock file
// replaced: the holder keeps its lock, says once that its line cannot be
// written, and proves its hold through a second handle from then on.
TEST_F(Lock, ALockFileThatCannotBeWrittenKeepsItsLock)
{
    WatchFolderLock holder, standby;
    ASSERT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    const std::string host = m_hostLockPath;
    if (testenv::HostShell("chattr +i '" + host + "'") != 0)
        GTEST_SKIP() << "the lock file cannot be made immutable here (chattr +i needs root and a file system that has "
                        "the flag)";
    struct Unfix {
        std::string host;
        ~Unfix() { testenv::HostShell("chattr -i '" + host + "'"); }
    } unfix{host};
    for (int renewal = 0; renewal < 3; ++renewal) {
        WatchLockTestAccess::LineDueNow(holder);
        EXPECT_EQ(holder.KeepAlive(), Hold::Kept);
        EXPECT_EQ(holder.ConfirmHold(), Hold::Kept);
        EXPECT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
    }
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Lock file \\lum\\start.\\drosmel.lock cannot be written (error "
                                                      "5); the lock is kept, but its line is not renewed"});
    // A drosmel that comes to it now takes the lock through a handle that
    // may only read it.
    holder.Release();
    EXPECT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    EXPECT_EQ(standby.ConfirmHold(), Hold::Kept);
    EXPECT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
}

// A lock file that is a link to another file is locked, but that file is
// never written: its line is left out, said once.
TEST_F(Lock, ALinkedLockFileIsLockedButNeverWritten)
{
    for (const char* link : {"ln", "ln -s"}) {
        SCOPED_TRACE(link);
        testenv::ResetDriveAndLoadSettings();
        const std::string precious = kLum.watch + "\\precious.txt";
        testenv::WriteFileBytes(precious, "precious\r\n");
        ASSERT_EQ(testenv::HostShell(std::string(link) + " '" + testenv::HostPath(precious) + "' '" +
                                     m_hostLockPath + "'"),
                  0);
        WatchFolderLock holder, standby;
        ASSERT_EQ(holder.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
        WatchLockTestAccess::LineDueNow(holder);
        EXPECT_EQ(holder.KeepAlive(), Hold::Kept);
        EXPECT_EQ(holder.ConfirmHold(), Hold::Kept);
        EXPECT_EQ(standby.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Standby);
        EXPECT_EQ(testenv::ReadFileBytes(precious).value_or(""), "precious\r\n");
        EXPECT_EQ(LogMessages(), std::vector<std::string>{"Lock file \\lum\\start.\\drosmel.lock has more than one "
                                                          "name (a link); its line is not written"});
        holder.Release();
        standby.Release();
        // Wine would delete a symbolic link's target, not the link: the
        // host removes both.
        EXPECT_EQ(testenv::HostShell("rm -f '" + m_hostLockPath + "' '" + testenv::HostPath(precious) + "'"), 0);
    }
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
    EXPECT_EQ(ListDir(kLum.watch), (std::vector<std::string>{"done", "drosmel.lock", "drosmel.rows", "error"}));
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

// A job's work as usual, with a test's act at its start: after the hold
// was confirmed, before the job's first effect, the job in hand.
std::function<void(const char* entryName)> g_beforeWork;
JobOutcome WorkAfterTheTestsAct(const char* jobPath, const char* entryName, const WorkContext& context)
{
    if (g_beforeWork) g_beforeWork(entryName);
    return WorkJob(jobPath, entryName, context);
}

std::string QroJob(int index)
{
    return "[Qro]\r\nProgram=p" + std::to_string(index) + "\r\n";
}

// How often each Qro job p<i> was started, from the stand-ins' record.
std::map<std::string, int> StartsByProgram()
{
    std::map<std::string, int> starts;
    for (const std::string& command : testenv::Commands()) {
        const size_t at = command.find(" p");
        if (at != std::string::npos) ++starts[command.substr(at + 1, command.find(' ', at + 1) - at - 1)];
    }
    return starts;
}

}  // namespace

struct WatcherTestAccess {
    static WatchFolderLock& Lock(JobWatcher& watcher) { return watcher.m_lock; }
};

namespace {

// The lock file removed, renamed away or replaced behind the holder's back
// (the host, or a share that lets the name go) before a job, with the job in
// hand, and after a job's move, while a standby comes to the folder: the
// holder works nothing from its next check on, so no job but the one in
// hand is started twice, and none is lost.
TEST_F(Standby, ALockFileGoneUnderItsHolderCostsAtMostTheJobInHand)
{
    enum class When { BeforeAJob, WithTheJobInHand, AfterAJobsMove };
    const struct {
        When when;
        const char* what;
        const char* script;   // %s the lock file's host path
    } ways[] = {
        {When::BeforeAJob, "removed before a job", "rm -f '%s'"},
        {When::WithTheJobInHand, "removed with the job in hand", "rm -f '%s'"},
        {When::AfterAJobsMove, "removed after a job's move", "rm -f '%s'"},
        {When::BeforeAJob, "renamed before a job", "mv '%s' '%s.moved'"},
        {When::WithTheJobInHand, "renamed with the job in hand", "mv '%s' '%s.moved'"},
        {When::AfterAJobsMove, "renamed after a job's move", "mv '%s' '%s.moved'"},
        {When::BeforeAJob, "replaced before a job", "rm -f '%s' && echo someone > '%s'"},
        {When::WithTheJobInHand, "replaced with the job in hand", "rm -f '%s' && echo someone > '%s'"},
        {When::AfterAJobsMove, "replaced after a job's move", "rm -f '%s' && echo someone > '%s'"},
    };
    constexpr int kJobs = 6;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        testenv::ResetDriveAndLoadSettings();
        testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 1});
        char script[1024];
        snprintf(script, sizeof script, way.script, m_hostLockPath.c_str(), m_hostLockPath.c_str());
        JobWatcher holder(WorkAfterTheTestsAct);
        auto standby = std::make_unique<JobWatcher>();
        testenv::RunOnWorkerWhilePumping([&] { holder.RunPass(); });
        ASSERT_TRUE(WatcherTestAccess::Lock(holder).Held());
        for (int i = 1; i <= kJobs; ++i) testenv::WriteJobInPlace("j" + std::to_string(i) + ".job", QroJob(i));

        // The standby first looks at the folder only after the lock file
        // went, so it opens the file the name now gives.
        bool acted = false;
        const auto act = [&] {
            if (acted) return;
            acted = true;
            ASSERT_EQ(testenv::HostShell(script), 0);
            standby->RunPass();
        };
        if (way.when == When::BeforeAJob) {
            act();
        } else if (way.when == When::WithTheJobInHand) {
            g_beforeWork = [&](const char* name) {
                if (strcmp(name, "j2.job") == 0) act();
            };
        } else {
            m_list.OnRow([&](const JobRow& row) {
                if (strcmp(row.jobFile, "j2.job") == 0) act();
            });
        }
        testenv::RunOnWorkerWhilePumping([&] {
            for (int pass = 0; pass < 3; ++pass) holder.RunPass();
        });
        g_beforeWork = nullptr;
        m_list.OnRow(nullptr);
        EXPECT_TRUE(acted);
        // The next job the holder lists is the one it finds out at: it
        // stands by, and the job is the standby's.
        testenv::WriteJobInPlace("j7.job", QroJob(7));
        testenv::RunOnWorkerWhilePumping([&] { holder.RunPass(); });
        EXPECT_FALSE(WatcherTestAccess::Lock(holder).Held());
        testenv::RunOnWorkerWhilePumping([&] {
            for (int pass = 0; pass < 2; ++pass) {
                standby->RunPass();
                holder.RunPass();
            }
        });
        EXPECT_TRUE(WatcherTestAccess::Lock(*standby).Held());
        EXPECT_FALSE(WatcherTestAccess::Lock(holder).Held());
        testenv::WaitUntil([] { return StartsByProgram().size() >= kJobs + 1; }, seconds(10));
        const std::map<std::string, int> starts = StartsByProgram();
        int twice = 0;
        for (int i = 1; i <= kJobs + 1; ++i) {
            const std::string program = "p" + std::to_string(i);
            const int count = starts.count(program) ? starts.at(program) : 0;
            EXPECT_GE(count, 1) << program << " never started";
            EXPECT_LE(count, 2) << program;
            if (count == 2) {
                ++twice;
                EXPECT_EQ(program, "p2") << "only the job in hand may be started twice";
            }
        }
        EXPECT_LE(twice, way.when == When::WithTheJobInHand ? 1 : 0);
        for (int i = 1; i <= kJobs + 1; ++i)
            EXPECT_FALSE(testenv::Exists(kLum.watch + "\\j" + std::to_string(i) + ".job"));
        const std::vector<std::string> log = LogMessages();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& line) { return line.rfind("Lock of \\lum\\start lost: ", 0) == 0; }),
                  1);
        standby.reset();
    }
}

// Another program that holds the lock file alone stops every drosmel, with
// one line and a caption each, until it lets go; then one works the jobs,
// each once, and the other stands by.
TEST_F(Standby, AProgramHoldingTheLockFileAloneStopsBothUntilItLetsGo)
{
    testenv::WriteFileBytes(m_lockPath, "");
    HANDLE alone = CreateFileA(m_lockPath.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(alone, INVALID_HANDLE_VALUE);
    for (int i = 1; i <= 3; ++i) testenv::WriteJobInPlace("j" + std::to_string(i) + ".job", QroJob(i));
    JobWatcher first, second;
    testenv::RunOnWorkerWhilePumping([&] {
        for (int pass = 0; pass < 2; ++pass) {
            first.RunPass();
            second.RunPass();
        }
    });
    EXPECT_TRUE(testenv::Commands().empty());
    const std::string waiting =
        "Standby: lock file of \\lum\\start cannot be used now (error 32); no job is worked until it can";
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{waiting, waiting}));
    // Both drosmels of this test show their frames in one window.
    const std::string caption = "Standby, the lock file cannot be used now (error 32): \\lum\\start";
    EXPECT_EQ(m_list.FrameCaptions(), (std::vector<std::string>{caption, caption}));
    CloseHandle(alone);
    testenv::RunOnWorkerWhilePumping([&] {
        for (int pass = 0; pass < 2; ++pass) {
            first.RunPass();
            second.RunPass();
        }
    });
    testenv::WaitUntil([] { return testenv::Commands().size() >= 3; }, seconds(10));
    EXPECT_EQ(StartsByProgram(), (std::map<std::string, int>{{"p1", 1}, {"p2", 1}, {"p3", 1}}));
    EXPECT_NE(WatcherTestAccess::Lock(first).Held(), WatcherTestAccess::Lock(second).Held());
}

// The holder's handle goes bad with the job in hand (its lock with it):
// a standby takes the folder over, and the holder works nothing more.
TEST_F(Standby, AHolderWhoseHandleWentBadStopsBeforeItsNextJob)
{
    testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 1});
    JobWatcher holder(WorkAfterTheTestsAct);
    JobWatcher standby;
    testenv::RunOnWorkerWhilePumping([&] {
        holder.RunPass();
        standby.RunPass();
    });
    for (int i = 1; i <= 4; ++i) testenv::WriteJobInPlace("j" + std::to_string(i) + ".job", QroJob(i));
    g_beforeWork = [&](const char* name) {
        if (strcmp(name, "j2.job") != 0) return;
        WatchLockTestAccess::BreakHandle(WatcherTestAccess::Lock(holder));
        standby.RunPass();
        EXPECT_TRUE(WatcherTestAccess::Lock(standby).Held());
    };
    testenv::RunOnWorkerWhilePumping([&] { holder.RunPass(); });
    g_beforeWork = nullptr;
    // The next job it lists, it finds out.
    testenv::WriteJobInPlace("j5.job", QroJob(5));
    testenv::RunOnWorkerWhilePumping([&] { holder.RunPass(); });
    EXPECT_FALSE(WatcherTestAccess::Lock(holder).Held());
    testenv::RunOnWorkerWhilePumping([&] {
        standby.RunPass();
        holder.RunPass();
    });
    EXPECT_FALSE(WatcherTestAccess::Lock(holder).Held());
    testenv::WaitUntil([] { return StartsByProgram().size() >= 5; }, seconds(10));
    const std::map<std::string, int> starts = StartsByProgram();
    EXPECT_EQ(starts, (std::map<std::string, int>{{"p1", 1}, {"p2", starts.at("p2")}, {"p3", 1}, {"p4", 1}, {"p5", 1}}));
    EXPECT_LE(starts.at("p2"), 2);
}

// A watcher stuck in one step of a pass (here in a job's reads, for longer
// than its limit) has its folder handed over by its watchdog, said once in
// the log and in the frame; a standby takes over, and the stuck watcher,
// when it comes back, works nothing more until it holds the folder again.
TEST_F(Standby, AStuckWatcherHandsItsFolderOver)
{
    testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 1});
    constexpr ULONGLONG kLimitMs = 2000;
    static const std::string kStuck = "Watcher stuck for 2 s in the reads of a job file; \\lum\\start is handed over";
    JobWatcher holder(WorkAfterTheTestsAct, kLimitMs);
    JobWatcher standby;
    testenv::RunOnWorkerWhilePumping([&] {
        holder.RunPass();
        standby.RunPass();
    });
    for (int i = 1; i <= 3; ++i) testenv::WriteJobInPlace("j" + std::to_string(i) + ".job", QroJob(i));
    g_beforeWork = [&](const char* name) {
        if (strcmp(name, "j2.job") != 0) return;
        // Stuck until the watchdog has given the lock up, then the standby's
        // pass while the holder is still away.
        testenv::WaitUntil(
            [&] {
                const std::vector<std::string> log = testenv::LogMessages();
                return std::find(log.begin(), log.end(), kStuck) != log.end();
            },
            milliseconds(kLimitMs + 5000));
        standby.RunPass();
        EXPECT_TRUE(WatcherTestAccess::Lock(standby).Held());
    };
    testenv::RunOnWorkerWhilePumping([&] { holder.RunPass(); });
    g_beforeWork = nullptr;
    testenv::RunOnWorkerWhilePumping([&] {
        holder.RunPass();
        standby.RunPass();
    });
    EXPECT_FALSE(WatcherTestAccess::Lock(holder).Held());
    const std::vector<std::string> log = LogMessages();
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "Watcher stuck for 2 s in the reads of a job file; \\lum\\start is handed over"),
              1);
    const std::vector<std::string>& captions = m_list.FrameCaptions();
    EXPECT_EQ(std::count(captions.begin(), captions.end(),
                         "Watcher stuck for 2 s in the reads of a job file; \\lum\\start is handed over"),
              1);
    testenv::WaitUntil([] { return StartsByProgram().size() >= 3; }, seconds(10));
    const std::map<std::string, int> starts = StartsByProgram();
    EXPECT_EQ(starts.at("p1"), 1);
    EXPECT_LE(starts.at("p2"), 2);
    EXPECT_EQ(starts.at("p3"), 1);
}

// A standby whose watch folder is changed to one that nobody holds works it
// as a drosmel that starts there would: no "took over" of a holder that
// never held it.
TEST_F(Standby, AStandbyMovedToAFreeFolderWorksItWithoutATakeover)
{
    testenv::MakeDirs("\\lum\\other");
    WatchFolderLock other;
    ASSERT_EQ(other.Claim(kLum.watch.c_str(), m_lockPath.c_str()), LockState::Held);
    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    testenv::UseSettings({"\\lum\\other", "*.job", kLum.done, kLum.error, 1});
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "Works \\lum\\other");
}

}  // namespace
