// The real drosmel.exe ended by force in the middle of a burst and started
// again: every job file is handled exactly once or still waits, whole, and
// the next run works what was left.
#include <windows.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/drosmel_process.h"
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

}  // namespace
