// One worker per watch folder, end to end: a drosmel of this prefix and a
// peer drosmel in a second Wine prefix on the same drive folder, as two
// sessions or two machines on one share. One works the jobs, the other
// stands by and says who works them; when the worker ends (killed at any
// moment, or by Exit), the other takes over: no job lost, no job worked by
// both, at most one started again per takeover, and one log of whole lines
// that both write.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jobs/watch_lock.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/peer_drosmel.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

const char kSettings[] = "[Config]\nWatchTimeout=1\nWatchFile=*.*\n";
const std::string kLockFile = kLum.watch + "\\drosmel.lock";
constexpr char kOwnCaption[] = "Received alarm jobfiles for starting an alarm";

// The holder's line in the lock file, once it has one.
std::optional<HolderLine> Holder()
{
    HolderLine line;
    if (!ParseHolderLine(ReadFileBytes(kLockFile).value_or(""), &line)) return std::nullopt;
    return line;
}

// Until the drosmel of this prefix holds the folder: its line in the lock
// file, and its frame's own caption.
bool WaitUntilHolds(const DrosmelProcess& process, std::chrono::milliseconds limit = 30s)
{
    return WaitUntil(
        [&] {
            const std::optional<HolderLine> holder = Holder();
            return holder && holder->process == process.processId();
        },
        limit);
}

std::string AlarmJob(int index)
{
    char reference[16];
    snprintf(reference, sizeof reference, "sb%06d", index);
    return CrLf(std::string("[Alarm]\nAlarmKey=7001\nRefNbr=") + reference + "\nMsg=standby " +
                std::to_string(index) + "\n");
}

std::string JobName(int index)
{
    return "s" + std::to_string(10000 + index) + ".job";
}

size_t Waiting()
{
    size_t waiting = 0;
    for (const std::string& name : ListDir(kLum.watch))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".job") == 0) ++waiting;
    return waiting;
}

class Standby : public testing::Test {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        WriteFileBytes(SettingsFilePath(), CrLf(kSettings));
        ASSERT_TRUE(m_peer.Ready());
        ASSERT_TRUE(m_peer.WriteSettings(CrLf(kSettings)));
    }

    PeerDrosmel m_peer;
};

TEST_F(Standby, OneWorksEveryJobOnceTheOtherStandsByAndNamesIt)
{
    DrosmelProcess holder;
    ASSERT_NE(holder.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntilHolds(holder));
    ASSERT_TRUE(m_peer.Start());
    const std::optional<HolderLine> line = Holder();
    ASSERT_TRUE(line);
    const std::string standby = "Standby for drosmel on " + line->host + ", session " + std::to_string(line->session) +
                                ", since " + line->since + ", which works \\lum\\start";
    ASSERT_TRUE(WaitUntil([&] { return m_peer.FrameCaption() == standby; }, 15s)) << m_peer.FrameCaption();
    EXPECT_EQ(holder.FrameCaption(), kOwnCaption);

    constexpr int kJobs = 200;
    for (int i = 0; i < kJobs; ++i) DropJob(JobName(i), AlarmJob(i));
    ASSERT_TRUE(WaitUntil([] { return ArchivedJobs().size() == static_cast<size_t>(kJobs); }, 180s))
        << ArchivedJobs().size() << " archived";
    ASSERT_TRUE(holder.WaitForRowCount(kJobs, 30s));

    const std::map<std::string, int> archived = ArchivedJobs();
    for (const auto& [name, count] : archived) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(Waiting(), 0u);
    // The lock file and the row journal, listed by "*.*", are no jobs:
    // never worked, never archived.
    EXPECT_TRUE(Exists(kLockFile));
    EXPECT_TRUE(Exists(kLum.watch + "\\drosmel.rows"));
    EXPECT_FALSE(archived.count("drosmel.lock"));
    EXPECT_FALSE(archived.count("drosmel.rows"));
    EXPECT_TRUE(ListDir(kLum.error).empty());
    EXPECT_EQ(holder.RowCount(), kJobs);
    // The standby shows the holder's rows, as the worker's list shows them.
    EXPECT_TRUE(m_peer.WaitForRowCount(kJobs, 10s));
    EXPECT_EQ(m_peer.RowCount(), kJobs);
    EXPECT_EQ(m_peer.FrameCaption(), standby);

    ASSERT_TRUE(WaitUntil([] { return StartCounts("kbarun.cmd ").size() >= static_cast<size_t>(kJobs); }, 60s));
    const std::map<std::string, int> starts = StartCounts("kbarun.cmd ");
    EXPECT_EQ(starts.size(), static_cast<size_t>(kJobs));
    for (const auto& [command, count] : starts) EXPECT_EQ(count, 1) << command;

    // One log, whole lines from both: the standby's one line, the holder's
    // alarms.
    int standbyLines = 0, alarmLines = 0;
    for (const std::string& message : LogMessages()) {
        if (message.rfind("Standby: ", 0) == 0) ++standbyLines;
        if (message.rfind("Alarm: 7001, Ref: sb", 0) == 0) ++alarmLines;
    }
    EXPECT_EQ(standbyLines, 1);
    EXPECT_EQ(alarmLines, kJobs);
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(holder.Exit());
}

// Ended by Exit, the holder leaves the folder to the standby at its next
// look, which says so in the log and has its own caption back.
TEST_F(Standby, TakesOverWhenTheHolderExitsAndWorksTheNextJob)
{
    DrosmelProcess holder;
    ASSERT_NE(holder.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntilHolds(holder));
    ASSERT_TRUE(m_peer.Start());
    ASSERT_TRUE(WaitUntil([&] { return m_peer.FrameCaption().rfind("Standby", 0) == 0; }, 15s));
    const std::string before = DescribeHolder(ReadFileBytes(kLockFile).value_or(""));

    ASSERT_TRUE(holder.Exit());
    // Its next look comes within its time-out and its pass's sleep.
    ASSERT_TRUE(WaitUntil([&] { return m_peer.FrameCaption() == kOwnCaption; }, 10s)) << m_peer.FrameCaption();
    const std::vector<std::string> log = LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Took over \\lum\\start from " + before);
    // The lock file names the new holder, since the moment it took over.
    EXPECT_NE(DescribeHolder(ReadFileBytes(kLockFile).value_or("")), before);

    DropJob("after.job", AlarmJob(1));
    ASSERT_TRUE(m_peer.WaitForRowCount(1, 20s));
    EXPECT_EQ(m_peer.Rows()[0].columns[1], "after.job");
    EXPECT_TRUE(WaitForCommand("kbarun.cmd 7001 sb000001 0 Alarm-Jobfile alr"));
    EXPECT_TRUE(m_peer.Exit());
}

// The holder, whichever of the two it is, killed at random instants while
// it works, and started again each time, so that it comes back as the
// standby: every job is archived once and started at least once, and no
// more jobs are started twice than there were kills.
TEST_F(Standby, KilledAtRandomTheHolderLosesNoJobAndRepeatsNoMoreThanOnePerKill)
{
    const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("kill instants from seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> workMs(0, 1500);

    DrosmelProcess local;
    ASSERT_NE(local.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntilHolds(local));
    ASSERT_TRUE(m_peer.Start());

    // Which one holds the folder: the one whose frame has its own caption
    // while the other's says it stands by. (Process ids of two prefixes
    // may be alike, so the lock file's id alone cannot tell.)
    const auto localHolds = [&]() -> std::optional<bool> {
        const std::string mine = local.FrameCaption(), peers = m_peer.FrameCaption();
        if (mine == kOwnCaption && peers.rfind("Standby", 0) == 0) return true;
        if (peers == kOwnCaption && mine.rfind("Standby", 0) == 0) return false;
        return std::nullopt;
    };
    constexpr int kKills = 20;
    int dropped = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // Jobs enough for the holder to be at work when it is killed.
        while (Waiting() < 8) {
            DropJob(JobName(dropped), AlarmJob(dropped));
            ++dropped;
        }
        std::optional<bool> local_ = localHolds();
        ASSERT_TRUE(WaitUntil([&] { return (local_ = localHolds()).has_value(); }, 15s))
            << "local: " << local.FrameCaption() << "; peer: " << m_peer.FrameCaption();
        Sleep(static_cast<DWORD>(workMs(random)));
        if (*local_) {
            local.Kill();
            ASSERT_FALSE(local.Running());
        } else {
            ASSERT_TRUE(m_peer.Kill());
        }
        // The other one takes over at its next look: its frame, which said
        // it stood by, has its own caption back.
        const auto otherCaption = [&] { return *local_ ? m_peer.FrameCaption() : local.FrameCaption(); };
        ASSERT_TRUE(WaitUntil([&] { return otherCaption() == kOwnCaption; }, 30s))
            << "no takeover; lock file: " << ReadFileBytes(kLockFile).value_or("?") << "; the other: " << otherCaption();
        // Started again, the killed one comes back as the standby.
        if (*local_) {
            ASSERT_NE(local.StartAndWait(), nullptr);
        } else {
            ASSERT_TRUE(m_peer.Start());
        }
    }

    ASSERT_TRUE(WaitUntil([] { return Waiting() == 0; }, 120s)) << Waiting() << " still waiting";
    const std::map<std::string, int> archived = ArchivedJobs();
    EXPECT_EQ(archived.size(), static_cast<size_t>(dropped));
    for (const auto& [name, count] : archived) EXPECT_EQ(count, 1) << name;

    // Each archived alarm's own start, by the reference its archive name
    // begins with (a job worked again got a time reference, its RefNbr's
    // marker being taken by the first work).
    std::set<std::string> wanted;
    for (const std::string& name : ListDir(kLum.done)) {
        const size_t underscore = name.find('_');
        if (underscore != std::string::npos)
            wanted.insert("kbarun.cmd 7001 " + name.substr(0, underscore) + " 0 Alarm-Jobfile alr");
    }
    WaitUntil(
        [&] {
            const std::map<std::string, int> starts = StartCounts("kbarun.cmd ");
            for (const std::string& command : wanted)
                if (!starts.count(command)) return false;
            return true;
        },
        30s);
    const std::map<std::string, int> starts = StartCounts("kbarun.cmd ");
    size_t total = 0;
    for (const auto& [command, count] : starts) {
        EXPECT_EQ(count, 1) << command;
        total += static_cast<size_t>(count);
    }
    for (const std::string& command : wanted) EXPECT_EQ(starts.count(command), 1u) << command;
    EXPECT_GE(total, static_cast<size_t>(dropped));
    EXPECT_LE(total - static_cast<size_t>(dropped), static_cast<size_t>(kKills));
    // Both wrote the log; every line of it is whole (LogMessages fails the
    // test on a line of any other form).
    EXPECT_FALSE(LogMessages().empty());
    EXPECT_TRUE(m_peer.Exit());
    EXPECT_TRUE(local.Exit());
}

}  // namespace
