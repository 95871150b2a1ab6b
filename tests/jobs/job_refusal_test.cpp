// Values on their way to a command line that runs through the command
// interpreter (kbarun.cmd, kbphp.bat): a character the interpreter treats
// specially refuses the job; harmless punctuation reaches the stand-in as
// the command format puts it. Driven through the watcher, archive included.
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

const struct {
    const char* label;
    const char* text;
} kSpecialChars[] = {
    {"amp", "&"}, {"bar", "|"}, {"less", "<"}, {"greater", ">"}, {"caret", "^"},
    {"percent", "%"}, {"quote", "\""}, {"ctrlz", "\x1A"}, {"tab", "\t"},
};

struct RefusedJob {
    std::string name;
    std::string key;
    const char* type;
};

TEST_F(JobRefusalTest, SpecialCharactersRefuseTheJob)
{
    std::vector<RefusedJob> jobs;
    for (const auto& c : kSpecialChars) {
        const std::string value = std::string("ab") + c.text + "cd";
        const std::string alarm = "[Alarm]\nAlarmKey=7001\nMsg=refused\nRefNbr=refused1\n";
        jobs.push_back({std::string("startedby_") + c.label + ".job", "StartedBy", "Alarm"});
        WriteJob(jobs.back().name, alarm + "StartedBy=" + value + "\n");
        jobs.push_back({std::string("voicefile_") + c.label + ".job", "VoiceFile", "Alarm"});
        WriteJob(jobs.back().name, alarm + "VoiceFile=" + value + "\n");
        jobs.push_back({std::string("php_") + c.label + ".job", "Program", "PHP Application"});
        WriteJob(jobs.back().name, "[Php]\nProgram=app" + value + ".php\n");
    }
    // Of these, only & ^ % can stand in a RefNbr that is used as the
    // reference; the others make the time the reference (next test).
    for (const auto& c : kSpecialChars) {
        if (!strchr("&^%", c.text[0])) continue;
        jobs.push_back({std::string("refnbr_") + c.label + ".job", "RefNbr", "Alarm"});
        WriteJob(jobs.back().name, std::string("[Alarm]\nAlarmKey=7001\nMsg=refused\nRefNbr=abc") + c.text + "defg\n");
    }

    JobListView list;
    JobWatcher watcher;
    uint32_t before = CurrentTime32();
    watcher.RunPass();
    std::set<std::string> times = TimeReferences(before, CurrentTime32());

    std::vector<std::string> expectedArchive;
    for (const RefusedJob& job : jobs) {
        SCOPED_TRACE(job.name);
        std::optional<testenv::ListRow> row = list.Find(job.name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->image, kStatusError);
        EXPECT_EQ(row->columns[2], job.type);
        EXPECT_EQ(times.count(row->columns[6]), 1u) << row->columns[6];
        expectedArchive.push_back(row->columns[6] + "_" + job.name);
        EXPECT_TRUE(LogHolds("Jobfile " + kWatchDir + ".\\" + job.name + " refused: " + job.key +
                             " holds a control character or one of & | < > ^ % \""));
    }
    std::sort(expectedArchive.begin(), expectedArchive.end());
    EXPECT_EQ(testenv::ListDir(kErrorDir), expectedArchive);
    EXPECT_TRUE(testenv::ListDir(kDoneDir).empty());
    EXPECT_TRUE(testenv::ListDir(kWatchDir).empty());
    EXPECT_EQ(LogMessages().size(), jobs.size());
    EXPECT_TRUE(HandOffFiles().empty());
    CallsAfterSentinel(0);
}

TEST_F(JobRefusalTest, RefusedAlarmRowKeepsKeyMessageAndVoiceFile)
{
    JobListView list;
    JobWatcher watcher;
    WriteJob("row.job", "[Alarm]\nAlarmKey=4711\nMsg=the message\nVoiceFile=v.wav\nStartedBy=a&b\n");
    watcher.RunPass();
    std::optional<testenv::ListRow> row = list.Find("row.job");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->columns[3], "4711");
    EXPECT_EQ(row->columns[4], "the message");
    EXPECT_EQ(row->columns[5], "v.wav");
    EXPECT_EQ(row->image, kStatusError);
}

TEST_F(JobRefusalTest, RefNbrThatNoFileNameCanHoldFallsBackToTheTime)
{
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"bar.job", "|"}, {"less.job", "<"}, {"greater.job", ">"}, {"quote.job", "\""},
        {"ctrlz.job", "\x1A"}, {"tab.job", "\t"},
    };
    for (const auto& c : cases)
        WriteJob(c.name, std::string("[Alarm]\nAlarmKey=7001\nRefNbr=abc") + c.text + "defg\n");

    JobListView list;
    JobWatcher watcher;
    uint32_t before = CurrentTime32();
    watcher.RunPass();
    std::set<std::string> times = TimeReferences(before - 20, CurrentTime32());

    std::multiset<std::string> started;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<testenv::ListRow> row = list.Find(c.name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->image, kStatusDone);
        EXPECT_EQ(times.count(row->columns[6]), 1u) << row->columns[6];
        EXPECT_TRUE(testenv::Exists(kDoneDir + "\\" + row->columns[6] + "_" + c.name));
        started.insert("kbarun.cmd 7001 " + row->columns[6] + " 0 Alarm-Jobfile alr");
    }
    std::multiset<std::string> recorded;
    for (const auto& call : WaitForCalls(std::size(cases))) recorded.insert(call.command);
    EXPECT_EQ(recorded, started);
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
    EXPECT_EQ(testenv::ListDir(kDoneDir), (std::vector<std::string>{"_php.job", "harmless_alarm.job"}));
    for (const char* name : {"alarm.job", "php.job"}) {
        std::optional<testenv::ListRow> row = list.Find(name);
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(row->image, kStatusDone) << name;
    }
}

}  // namespace
