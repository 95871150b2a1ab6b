// The real drosmel.exe ended by force in the middle of a burst and started
// again: every job file is handled exactly once or still waits, whole, and
// the next run works what was left. Killed at random instants, again and
// again: no job is ever archived without its program's start.
#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/drosmel_process.h"
#include "tests/support/job_drive.h"
#include "tests/support/test_env.h"

using namespace testenv;

namespace {

const std::string kWatchDir = "\\lum\\start";
const std::string kDoneDir = "\\lum\\start\\done";
const std::string kStageDir = "\\stage";
const std::string kLogFile = "\\lum\\log\\drosmel.log";

struct Job {
    std::string name;
    std::string content;
};

// Alarm and Qro jobs by turns, each with contents of its own.
std::vector<Job> MakeBurst(int count)
{
    std::vector<Job> jobs;
    for (int i = 0; i < count; ++i) {
        const std::string stem = "k" + std::to_string(100 + i);
        if (i % 2 == 0) {
            jobs.push_back({stem + ".job", "[Alarm]\r\nAlarmKey=7001\r\nRefNbr=C00001" + std::to_string(10 + i % 90) +
                                               "\r\nMsg=burst " + stem + "\r\n"});
        } else {
            jobs.push_back({stem + ".job", "[Qro]\r\nProgram=qmod\r\ns1=" + stem + "\r\n"});
        }
    }
    return jobs;
}

// Where each job is now: the watch directory or the done directory, under
// the archive name that ends in "_<name>". Names not found are left out.
struct Whereabouts {
    std::map<std::string, int> waiting, archived;
};

Whereabouts Locate(const std::vector<Job>& jobs)
{
    Whereabouts w;
    std::map<std::string, const Job*> byName;
    for (const Job& job : jobs) byName[job.name] = &job;
    for (const std::string& name : ListDir(kWatchDir)) {
        auto job = byName.find(name);
        if (job == byName.end()) continue;
        ++w.waiting[name];
        EXPECT_EQ(ReadFileBytes(kWatchDir + "\\" + name).value_or("?"), job->second->content) << name;
    }
    for (const std::string& archived : ListDir(kDoneDir)) {
        const size_t underscore = archived.find('_');
        auto job = byName.find(underscore == std::string::npos ? "" : archived.substr(underscore + 1));
        if (job == byName.end()) continue;
        ++w.archived[job->first];
        EXPECT_EQ(ReadFileBytes(kDoneDir + "\\" + archived).value_or("?"), job->second->content) << archived;
    }
    return w;
}

// Counts by name only: reading a job's contents while the program works
// would stand in its way.
size_t CountIn(const std::string& dir, const std::vector<Job>& jobs)
{
    size_t count = 0;
    for (const std::string& name : ListDir(dir)) {
        for (const Job& job : jobs) {
            if (name == job.name || (name.size() > job.name.size() &&
                                     name.compare(name.size() - job.name.size() - 1, std::string::npos, "_" + job.name) == 0)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// How often the log tells of each job's work.
std::map<std::string, int> WorkLines(const std::vector<Job>& jobs)
{
    std::map<std::string, int> lines;
    for (const std::string& line : ReadLines(kLogFile)) {
        for (const Job& job : jobs) {
            const std::string stem = job.name.substr(0, job.name.size() - 4);
            if (line.find("Job: " + job.name + ",") != std::string::npos ||
                line.find("Start command qro.exe qmod 1  -s1" + stem + " ") != std::string::npos)
                ++lines[job.name];
        }
    }
    return lines;
}

class KilledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        RemoveTree("\\lum");
        MakeDirs("\\lum\\log");
        ResetDir(kStageDir);
        ClearStandinCalls();
        DeleteSettingsFile();
    }
};

TEST_F(KilledProgram, InMidBurstLeavesEveryJobHandledOnceOrWaitingAndTheRestartWorksTheRest)
{
    const std::vector<Job> jobs = MakeBurst(60);
    DrosmelProcess first;
    ASSERT_NE(first.StartAndWait(), nullptr);
    for (const Job& job : jobs) WriteFileBytes(kStageDir + "\\" + job.name, job.content);
    for (const Job& job : jobs)
        ASSERT_TRUE(MoveFileA((kStageDir + "\\" + job.name).c_str(), (kWatchDir + "\\" + job.name).c_str()));

    ASSERT_TRUE(WaitUntil([&] { return CountIn(kDoneDir, jobs) >= 20; }, 30s));
    first.Kill();
    ASSERT_FALSE(first.Running());

    // Handled exactly once, or still waiting; never both, never lost.
    const Whereabouts afterKill = Locate(jobs);
    std::map<std::string, int> lines = WorkLines(jobs);
    int workedButWaiting = 0;
    for (const Job& job : jobs) {
        const int waiting = afterKill.waiting.count(job.name) ? afterKill.waiting.at(job.name) : 0;
        const int archived = afterKill.archived.count(job.name) ? afterKill.archived.at(job.name) : 0;
        EXPECT_EQ(waiting + archived, 1) << job.name;
        const int worked = lines.count(job.name) ? lines.at(job.name) : 0;
        EXPECT_EQ(worked, archived == 1 ? 1 : worked) << job.name;
        EXPECT_LE(worked, 1) << job.name;
        if (waiting == 1 && worked == 1) ++workedButWaiting;
    }
    // Only the job in hand at the kill can have been worked and not yet moved.
    EXPECT_LE(workedButWaiting, 1);
    ASSERT_FALSE(afterKill.waiting.empty()) << "the burst ended before the kill";

    DrosmelProcess second;
    ASSERT_NE(second.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return CountIn(kWatchDir, jobs) == 0; }, 60s));
    ASSERT_TRUE(second.WaitForRowCount(static_cast<int>(afterKill.waiting.size()), 10s));
    EXPECT_EQ(second.RowCount(), static_cast<int>(afterKill.waiting.size()));

    const Whereabouts afterRestart = Locate(jobs);
    lines = WorkLines(jobs);
    int workedTwice = 0;
    for (const Job& job : jobs) {
        EXPECT_EQ(afterRestart.archived.count(job.name) ? afterRestart.archived.at(job.name) : 0, 1) << job.name;
        const int worked = lines.count(job.name) ? lines.at(job.name) : 0;
        EXPECT_GE(worked, 1) << job.name;
        EXPECT_LE(worked, 2) << job.name;
        if (worked == 2) ++workedTwice;
    }
    EXPECT_EQ(workedTwice, workedButWaiting);
    EXPECT_TRUE(second.Exit());
}

// The kbarun.cmd start of each archived alarm, by the reference its
// archive name begins with (a job worked twice, when a kill fell between
// its start and its move, is archived under the second reference).
std::map<std::string, std::string> ArchivedStarts()
{
    std::map<std::string, std::string> commands;
    for (const std::string& archived : ListDir(kDoneDir)) {
        const size_t underscore = archived.find('_');
        if (underscore == std::string::npos) continue;
        commands[archived.substr(underscore + 1)] = "kbarun.cmd 7001 " + archived.substr(0, underscore) +
                                                    " 0 Alarm-Jobfile alr";
    }
    return commands;
}

TEST_F(KilledProgram, AtRandomInstantsNeverLeavesAJobArchivedWithoutItsStart)
{
    // Alarms only, each with a reference of its own.
    std::vector<Job> jobs;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "r" + std::to_string(1000 + i) + ".job";
        const std::string reference = "k" + std::to_string(1000000 + i);
        jobs.push_back({name, CrLf("[Alarm]\nAlarmKey=7001\nRefNbr=" + reference + "\nMsg=kill " + name + "\n")});
    }
    WriteFileBytes(SettingsFilePath(), CrLf("[Config]\nWatchTimeout=1\n"));
    for (const Job& job : jobs) WriteFileBytes(kStageDir + "\\" + job.name, job.content);
    MakeDirs(kDoneDir);
    for (const Job& job : jobs)
        ASSERT_TRUE(MoveFileA((kStageDir + "\\" + job.name).c_str(), (kWatchDir + "\\" + job.name).c_str()));

    const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("kill instants from seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> afterWindowMs(0, 2500);
    int kills = 0;
    for (; kills < 20; ++kills) {
        DrosmelProcess app;
        ASSERT_NE(app.StartAndWait(), nullptr) << "run " << kills;
        Sleep(static_cast<DWORD>(afterWindowMs(random)));
        app.Kill();
        ASSERT_FALSE(app.Running());

        // Every job waits whole or is archived whole, never both; every
        // archived one has its start recorded (the programs started go on
        // after the kill, so their records may come a moment later).
        const Whereabouts w = Locate(jobs);
        for (const Job& job : jobs) {
            const int waiting = w.waiting.count(job.name) ? w.waiting.at(job.name) : 0;
            const int archived = w.archived.count(job.name) ? w.archived.at(job.name) : 0;
            EXPECT_EQ(waiting + archived, 1) << job.name << " after kill " << kills;
        }
        std::set<std::string> wanted;
        for (const auto& archived : ArchivedStarts()) wanted.insert(archived.second);
        WaitUntil(
            [&] {
                std::set<std::string> seen;
                for (const std::string& command : Commands()) seen.insert(command);
                for (const std::string& command : wanted)
                    if (!seen.count(command)) return false;
                return true;
            },
            30s);
        std::set<std::string> seen;
        for (const std::string& command : Commands()) seen.insert(command);
        for (const std::string& command : wanted) EXPECT_EQ(seen.count(command), 1u) << command << " after kill " << kills;
        if (HasFailure()) break;
        if (w.waiting.empty()) break;
    }
    EXPECT_GE(kills, 20) << "the burst was worked before 20 kills";

    // A last run works what is left; every job is archived once and was
    // started once, or twice when a kill fell between its start and its move.
    DrosmelProcess last;
    ASSERT_NE(last.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return CountIn(kWatchDir, jobs) == 0; }, 120s));
    EXPECT_TRUE(last.Exit());
    const Whereabouts w = Locate(jobs);
    const std::map<std::string, std::string> archivedStarts = ArchivedStarts();
    std::map<std::string, int> starts;
    for (const std::string& command : Commands()) ++starts[command];
    int repeated = 0;
    for (const Job& job : jobs) {
        EXPECT_EQ(w.archived.count(job.name) ? w.archived.at(job.name) : 0, 1) << job.name;
        ASSERT_EQ(archivedStarts.count(job.name), 1u) << job.name;
        EXPECT_EQ(starts[archivedStarts.at(job.name)], 1) << job.name;
        if (archivedStarts.at(job.name).find(" k1") == std::string::npos) ++repeated;
    }
    // Only a kill between a start and its move repeats a job.
    EXPECT_LE(repeated, kills);
}

}  // namespace
