// Values on their way to a command line that runs through the command
// interpreter (kbarun.cmd, kbphp.bat), through the watcher and the real
// interpreter: a refused job starts nothing and is archived as an error;
// harmless punctuation reaches the stand-in as the command format puts it.
// The refusal rules themselves are tables in the alarm and module tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tests/jobs/job_work_fixture.h"

using namespace jobtest;

namespace {

class JobRefusalTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareDrive(); }
};

// A refused job through the watcher: nothing written, nothing started,
// the file archived in the error directory under its time reference, and
// the row keeps what it shows of the job.
TEST_F(JobRefusalTest, RefusedJobsStartNothingAndGoToTheErrorDirectory)
{
    WriteJob("alarm.job", "[Alarm]\nAlarmKey=4711\nMsg=the message\nVoiceFile=v.wav\nStartedBy=a&b\n");
    WriteJob("php.job", "[Php]\nProgram=app|x.php\n");
    JobListView list;
    JobWatcher watcher;
    const uint32_t before = CurrentTime32();
    watcher.RunPass();
    const std::set<std::string> times = TimeReferences(before, CurrentTime32());

    std::vector<std::string> archived;
    for (const char* name : {"alarm.job", "php.job"}) {
        SCOPED_TRACE(name);
        std::optional<testenv::ListRow> row = list.Find(name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->image, StatusImage(JobStatus::Error));
        EXPECT_EQ(times.count(row->columns[6]), 1u) << row->columns[6];
        archived.push_back(row->columns[6] + "_" + name);
    }
    std::optional<testenv::ListRow> alarm = list.Find("alarm.job");
    ASSERT_TRUE(alarm);
    EXPECT_EQ(alarm->columns[3], "4711");
    EXPECT_EQ(alarm->columns[4], "the message");
    EXPECT_EQ(alarm->columns[5], "v.wav");
    std::sort(archived.begin(), archived.end());
    EXPECT_EQ(testenv::ListDir(kWork.error), archived);
    EXPECT_TRUE(testenv::ListDir(kWork.done).empty());
    EXPECT_EQ(LogMessages().size(), 2u);
    EXPECT_TRUE(HandOffFiles().empty());
    CallsAfterSentinel(0);
}

TEST_F(JobRefusalTest, HarmlessPunctuationReachesTheStandInAsFormatted)
{
    const std::string startedBy = "Dr. Who, jr; x=y (on call)!";
    const std::string voice = "voice 1,a;b=c(d)!.wav";
    const std::string program = "app.php a b,c;d=e (f)!";
    WriteJob("alarm.job", "[Alarm]\nAlarmKey=7001\nRefNbr=harmless\nVoiceFile=" + voice + "\nStartedBy=" +
                              startedBy + "\n");
    WriteJob("php.job", "[Php]\nProgram=" + program + "\n");

    JobListView list;
    JobWatcher watcher;
    watcher.RunPass();

    std::multiset<std::string> recorded;
    for (const auto& call : WaitForCalls(2)) recorded.insert(call.command);
    EXPECT_EQ(recorded, (std::multiset<std::string>{"kbarun.cmd 7001 harmless " + voice + " " + startedBy + " alr",
                                                     "\\kb_web\\bin\\kbphp.bat " + program}));
    EXPECT_EQ(testenv::ListDir(kWork.done), (std::vector<std::string>{"_php.job", "harmless_alarm.job"}));
    for (const char* name : {"alarm.job", "php.job"}) {
        std::optional<testenv::ListRow> row = list.Find(name);
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(row->image, StatusImage(JobStatus::Done)) << name;
    }
}

}  // namespace
