// The journal of the job in hand end to end: the real drosmel.exe killed at
// the instant an alarm's marker appears, and at random instants of alarm and
// Qro bursts, each time started again; and a holder killed while a standby
// in a second Wine prefix waits to take over from its record. No job is
// lost, an alarm killed at its marker keeps its reference and leaves no
// second marker or message file, and a job is started twice only where the
// kill came during its start call (its start's line never written, and the
// next worker says it works the job again).
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/peer_drosmel.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

const char kSettings[] = "[Config]\nWatchTimeout=1\n";

// Hand-off markers in \lum\log, by reference.
std::set<std::string> Markers()
{
    std::set<std::string> markers;
    for (const std::string& name : ListDir(kLum.log))
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".l1") == 0) markers.insert(name.substr(0, name.size() - 3));
    return markers;
}

size_t WaitingJobs()
{
    size_t waiting = 0;
    for (const std::string& name : ListDir(kLum.watch))
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".job") == 0) ++waiting;
    return waiting;
}

// What the log and the stand-ins say of each job, by a text that names it:
// its starts, its start's lines and its recovery's lines.
struct Account {
    int starts = 0;
    int startLines = 0;
    int workedAgain = 0;
    int startedBefore = 0;
};

class Journal : public testing::Test {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        MakeDirs(kLum.done);
        WriteFileBytes(SettingsFilePath(), CrLf(kSettings));
    }
};

// Killed as an alarm's marker appears, twenty times, and started again each
// time: the job is archived under the reference of that marker, \lum\log
// holds that one reference's marker and message file, and the alarm is
// started once (twice only where the kill came during its start call).
TEST_F(Journal, KillsAtTheMarkerKeepTheReferenceAndLeaveNoOrphan)
{
    constexpr int kKills = 20;
    int killed = 0, twice = 0;
    DrosmelProcess app;
    ASSERT_NE(app.StartAndWait(), nullptr);
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::set<std::string> before = Markers();
        const std::string name = "m" + std::to_string(100 + round) + ".job";
        // No RefNbr: the reference is the time, which a second choice would
        // not give again.
        DropJob(name, CrLf("[Alarm]\nAlarmKey=7001\nMsg=marker " + name + "\n"));
        // Looked for as often as the platform lets a loop look, so that the
        // kill comes as the marker appears, before or during the start.
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
            for (const std::string& marker : Markers())
                if (!before.count(marker)) seen = marker;
            if (seen.empty()) Sleep(1);
        }
        ASSERT_FALSE(seen.empty()) << "no marker appeared";
        app.Kill();
        ++killed;
        ASSERT_NE(app.StartAndWait(), nullptr);
        ASSERT_TRUE(WaitUntil([&] { return ArchivedJobs().count(name) == 1; }, 30s));
        EXPECT_TRUE(Exists(kLum.done + "\\" + seen + "_" + name)) << "not archived under its marker's reference " << seen;
        std::set<std::string> added;
        for (const std::string& marker : Markers())
            if (!before.count(marker)) added.insert(marker);
        EXPECT_EQ(added, std::set<std::string>{seen});
        EXPECT_TRUE(Exists(kLum.log + "\\" + seen + ".msg"));
        const std::string command = "kbarun.cmd 7001 " + seen + " 0 Alarm-Jobfile alr";
        ASSERT_TRUE(WaitUntil([&] { return StartCounts(command).count(command) == 1; }, 30s));
        const int starts = StartCounts(command)[command];
        EXPECT_LE(starts, 2);
        if (starts == 2) {
            // The kill came during the start call, which the next worker
            // says.
            ++twice;
            int workedAgain = 0;
            for (const std::string& line : LogMessages())
                if (line.find("\\" + name + " is worked again after drosmel on ") != std::string::npos) ++workedAgain;
            EXPECT_EQ(workedAgain, 1) << "started twice without being worked again";
        }
    }
    EXPECT_EQ(killed, kKills);
    std::printf("%d kills at the marker, %d alarms started twice (the kill during the start call)\n", killed, twice);
    EXPECT_TRUE(app.Exit());
}

// Alarm and Qro bursts, killed at random instants sixty times and started
// again: every job archived once and started; a job started twice had no
// start's line from the worker that was killed, and the next one said it
// worked the job again.
TEST_F(Journal, KillsAtRandomInstantsStartNoReturnedStartAgain)
{
    constexpr int kJobs = 160, kKills = 60;
    for (int i = 0; i < kJobs; ++i) {
        const std::string name = "b" + std::to_string(1000 + i) + ".job";
        if (i % 2 == 0)
            StageJob(name, CrLf("[Alarm]\nAlarmKey=7001\nRefNbr=j" + std::to_string(1000000 + i) + "\nMsg=burst " +
                                name + "\n"));
        else
            StageJob(name, CrLf("[Qro]\nProgram=p" + std::to_string(1000 + i) + "\n"));
    }
    for (int i = 0; i < kJobs; ++i) RenameJobIn("b" + std::to_string(1000 + i) + ".job");

    const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("kill instants from seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> workMs(200, 900);
    int kills = 0;
    DrosmelProcess app;
    for (; kills < kKills && WaitingJobs() > 0; ++kills) {
        ASSERT_NE(app.StartAndWait(), nullptr);
        Sleep(static_cast<DWORD>(workMs(random)));
        app.Kill();
    }
    ASSERT_NE(app.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntil([] { return WaitingJobs() == 0; }, 180s)) << WaitingJobs() << " still waiting";
    EXPECT_TRUE(app.Exit());
    std::printf("%d kills over %d jobs\n", kills, kJobs);
    EXPECT_GE(kills, 40) << "the bursts were worked before enough kills";

    const std::map<std::string, int> archived = ArchivedJobs();
    const std::vector<std::string> log = LogMessages();
    int twice = 0;
    for (int i = 0; i < kJobs; ++i) {
        const std::string name = "b" + std::to_string(1000 + i) + ".job";
        SCOPED_TRACE(name);
        EXPECT_EQ(archived.count(name) ? archived.at(name) : 0, 1);
        const bool alarm = i % 2 == 0;
        const std::string reference = "j" + std::to_string(1000000 + i);
        const std::string command =
            alarm ? "kbarun.cmd 7001 " + reference + " 0 Alarm-Jobfile alr" : "qro.exe p" + std::to_string(1000 + i) + " 1 ";
        ASSERT_TRUE(WaitUntil([&] { return StartCounts(command).count(command) == 1; }, 30s));
        Account account;
        account.starts = StartCounts(command)[command];
        const std::string startLine = alarm ? "Alarm: 7001, Ref: " + reference + ", Job: " + name
                                            : "Start command " + command;
        for (const std::string& line : log) {
            if (line.rfind(startLine, 0) == 0) ++account.startLines;
            if (line.find("\\" + name + " is worked again after drosmel on ") != std::string::npos) ++account.workedAgain;
            if (line.find("\\" + name + " was started by drosmel on ") != std::string::npos) ++account.startedBefore;
        }
        EXPECT_GE(account.starts, 1);
        EXPECT_LE(account.starts, 2);
        // A start whose line was written had returned: never made again.
        EXPECT_LE(account.startLines, 1);
        if (account.starts == 2) {
            ++twice;
            EXPECT_EQ(account.workedAgain, 1) << "started twice without being worked again";
            EXPECT_EQ(account.startLines, 1);
        }
        // Each start has its line, or the next worker's word that it was
        // made; a second start only follows the next worker's word that it
        // works the job again.
        EXPECT_GE(account.startLines + account.startedBefore, 1);
        EXPECT_LE(account.starts, 1 + account.workedAgain);
    }
    std::printf("%d jobs started twice\n", twice);
    EXPECT_LE(twice, kills);
}

// The holder killed in a burst while a standby in a second prefix waits:
// the standby takes over from the holder's record, so every job is archived
// once, and one started twice was worked again by the standby's word.
TEST_F(Journal, AStandbyTakesOverFromTheKilledHoldersRecord)
{
    PeerDrosmel peer;
    ASSERT_TRUE(peer.Ready());
    ASSERT_TRUE(peer.WriteSettings(CrLf(kSettings)));
    constexpr int kJobs = 40, kKills = 6;
    for (int i = 0; i < kJobs; ++i) {
        const std::string name = "t" + std::to_string(1000 + i) + ".job";
        StageJob(name, CrLf("[Qro]\nProgram=t" + std::to_string(1000 + i) + "\n"));
    }
    DrosmelProcess local;
    ASSERT_NE(local.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Exists(kLum.watch + "\\drosmel.lock"); }, 15s));
    ASSERT_TRUE(peer.Start());
    for (int i = 0; i < kJobs; ++i) RenameJobIn("t" + std::to_string(1000 + i) + ".job");
    std::mt19937 random(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> workMs(300, 1200);
    for (int kill = 0; kill < kKills && WaitingJobs() > 0; ++kill) {
        Sleep(static_cast<DWORD>(workMs(random)));
        // The one that works the folder: its frame has its own caption.
        const bool localWorks = local.FrameCaption().rfind("Standby", 0) != 0;
        if (localWorks) {
            local.Kill();
            ASSERT_TRUE(WaitUntil([&] { return peer.FrameCaption().rfind("Standby", 0) != 0; }, 30s));
            ASSERT_NE(local.StartAndWait(), nullptr);
        } else {
            ASSERT_TRUE(peer.Kill());
            ASSERT_TRUE(WaitUntil([&] { return local.FrameCaption().rfind("Standby", 0) != 0; }, 30s));
            ASSERT_TRUE(peer.Start());
        }
    }
    ASSERT_TRUE(WaitUntil([] { return WaitingJobs() == 0; }, 120s));
    const std::map<std::string, int> archived = ArchivedJobs();
    const std::vector<std::string> log = LogMessages();
    for (int i = 0; i < kJobs; ++i) {
        const std::string name = "t" + std::to_string(1000 + i) + ".job";
        const std::string command = "qro.exe t" + std::to_string(1000 + i) + " 1 ";
        EXPECT_EQ(archived.count(name) ? archived.at(name) : 0, 1) << name;
        ASSERT_TRUE(WaitUntil([&] { return StartCounts(command).count(command) == 1; }, 30s)) << name;
        const int starts = StartCounts(command)[command];
        EXPECT_LE(starts, 2) << name;
        if (starts == 2) {
            int workedAgain = 0;
            for (const std::string& line : log)
                if (line.find("\\" + name + " is worked again after drosmel on ") != std::string::npos) ++workedAgain;
            EXPECT_EQ(workedAgain, 1) << name << " started twice without being worked again";
        }
    }
    EXPECT_TRUE(peer.Exit());
    EXPECT_TRUE(local.Exit());
}

}  // namespace
