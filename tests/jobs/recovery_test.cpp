// A worker that ends at each point of a job's steps, and the one that takes
// the folder after it: this very test program, started again as a child,
// works the job and ends itself (TerminateProcess, as a kill does) at the
// point a row of the table names; then a new watcher of this process takes
// the lock and works the folder. A start that had returned is never made
// again, an alarm keeps its reference and leaves no second marker or
// message file, and no job is lost.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "jobs/journal.h"
#include "jobs/watch_lock.h"
#include "jobs/watcher.h"
#include "settings/settings_store.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/settings_in_force.h"
#include "tests/harness/test_env.h"
#include "tests/harness/window_probe.h"

namespace {

using testenv::kLum;

const char kEndAt[] = "DROSMEL_TEST_END_AT";

// The child's part: work the folder until the point the parent named, and
// end there as a kill ends a process. Run only as the parent's child.
TEST(RecoveryChild, DISABLED_WorksUntilItEnds)
{
    char point[64] = {};
    ASSERT_NE(GetEnvironmentVariableA(kEndAt, point, sizeof point), 0u);
    LoadWatchSettings();
    JobWatcher watcher;
    watcher.ObserveSteps([&](const char* passed) {
        if (strcmp(passed, point) == 0) TerminateProcess(GetCurrentProcess(), 9);
    });
    for (int pass = 0; pass < 20; ++pass) watcher.RunPass();
    FAIL() << "never passed " << point;
}

struct Case {
    const char* point;
    // Whether the ended worker's start had returned and was recorded, so
    // that it is not made again; where the kill came during the start call
    // (returned, not yet recorded), the job is worked again and its program
    // may start twice.
    int starts;
    const char* line;   // the recovery's line, a part of it; "" for none
    // The start's own lines in the log: the one after the start, of either
    // worker; none where the kill came between the start and its line and
    // the job was then archived without a second start.
    size_t startLines;
};

const Case kCases[] = {
    // In hand, no effect yet: nothing to recover, the job is new to the next.
    {"begun", 1, "", 1},
    {"marker made", 1, "is worked again", 1},
    {"before the start", 1, "is worked again", 1},
    {"start returned", 2, "is worked again", 1},
    {"started", 1, "was started by drosmel on ", 0},
    {"after the start's line", 1, "was started by drosmel on ", 1},
    {"moved", 1, "", 1},
};

class Recovery : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        testenv::ResetDriveAndLoadSettings();
        testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 1});
    }

    // The child, started on this drive and in this prefix, ended at the
    // point: its exit code 9 says so.
    static void WorkUntil(const char* point)
    {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, sizeof self);
        SetEnvironmentVariableA(kEndAt, point);
        const long code = testenv::RunAndWait(std::string("\"") + self +
                                                  "\" --gtest_filter=RecoveryChild.* --gtest_also_run_disabled_tests",
                                              60000);
        SetEnvironmentVariableA(kEndAt, nullptr);
        ASSERT_EQ(code, 9) << "the child did not end at " << point;
    }

    // The watcher that comes after, until the watch folder holds no job.
    // Whether a job file is still in the watch folder (drosmel's own files
    // beside them are no jobs).
    static bool AJobWaits()
    {
        for (const std::string& name : testenv::ListDir(kLum.watch))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".job") == 0) return true;
        return false;
    }

    static void TakeOver()
    {
        JobWatcher next;
        testenv::RunOnWorkerWhilePumping([&] {
            for (int pass = 0; pass < 8 && AJobWaits(); ++pass) next.RunPass();
        });
    }

    static std::vector<std::string> Lines(const std::string& containing)
    {
        std::vector<std::string> lines;
        for (const std::string& line : testenv::LogMessages())
            if (line.find(containing) != std::string::npos) lines.push_back(line);
        return lines;
    }
};

TEST_P(Recovery, AnAlarmKeepsItsReferenceAndIsNeverStartedTwiceOnceItsStartReturned)
{
    const Case& c = GetParam();
    // No RefNbr: the reference is the time, which a second choice would
    // not give again.
    testenv::WriteJobInPlace("fire.job", "[Alarm]\r\nAlarmKey=7001\r\nMsg=fire\r\n");
    WorkUntil(c.point);
    TakeOver();

    EXPECT_FALSE(AJobWaits());
    const std::vector<std::string> done = testenv::ListDir(kLum.done);
    ASSERT_EQ(done.size(), 1u);
    const std::string reference = done[0].substr(0, done[0].find('_'));
    EXPECT_EQ(done[0], reference + "_fire.job");
    testenv::WaitUntil([&] { return static_cast<int>(testenv::Commands().size()) >= c.starts; }, std::chrono::seconds(10));
    const std::vector<std::string> commands = testenv::Commands();
    if (c.starts == 1) EXPECT_EQ(commands.size(), 1u);
    else EXPECT_LE(commands.size(), 2u);
    for (const std::string& command : commands) EXPECT_EQ(command, "kbarun.cmd 7001 " + reference + " 0 Alarm-Jobfile alr");
    // One reference's hand-off files, none of another.
    EXPECT_EQ(testenv::ListDir(kLum.log),
              (std::vector<std::string>{reference + ".l1", reference + ".msg", "drosmel.log"}));
    const std::vector<std::string> recovered = Lines(c.line[0] != '\0' ? c.line : "before it ended");
    EXPECT_EQ(recovered.size(), c.line[0] != '\0' ? 1u : 0u) << c.point;
    EXPECT_EQ(Lines("Alarm: 7001, Ref: " + reference + ", Job: fire.job").size(), c.startLines);
    EXPECT_EQ(Lines("Alarm: 7001").size(), c.startLines);
}

TEST_P(Recovery, AModuleJobIsNeverStartedTwiceOnceItsStartReturned)
{
    const Case& c = GetParam();
    if (strcmp(c.point, "marker made") == 0) GTEST_SKIP() << "a module job has no marker";
    testenv::WriteJobInPlace("call.job", "[Qro]\r\nProgram=callout\r\n");
    WorkUntil(c.point);
    TakeOver();
    EXPECT_EQ(testenv::ListDir(kLum.done), std::vector<std::string>{"_call.job"});
    testenv::WaitUntil([&] { return static_cast<int>(testenv::Commands().size()) >= c.starts; }, std::chrono::seconds(10));
    const std::vector<std::string> commands = testenv::Commands();
    if (c.starts == 1) EXPECT_EQ(commands, std::vector<std::string>{"qro.exe callout 1 "});
    else EXPECT_LE(commands.size(), 2u);
    EXPECT_EQ(Lines(c.line[0] != '\0' ? c.line : "before it ended").size(), c.line[0] != '\0' ? 1u : 0u);
    EXPECT_EQ(Lines("Start command qro.exe callout 1 ").size(), c.startLines);
}

INSTANTIATE_TEST_SUITE_P(EndedAt, Recovery, testing::ValuesIn(kCases), [](const testing::TestParamInfo<Case>& info) {
    std::string name;
    for (const char* p = info.param.point; *p; ++p)
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

}  // namespace
