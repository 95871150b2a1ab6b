// Module jobs under Wine: the parameter string, the command lines of
// qro.exe, lumque.exe and kbphp.bat as the stand-ins recorded them, the
// start line, the row and the archive.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "jobs/job_file.h"
#include "jobs/module_job.h"
#include "tests/jobs/job_work_fixture.h"

using namespace jobtest;

namespace {

class ModuleJobTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareDrive(); }
};

std::multiset<std::string> Commands(const std::vector<testenv::StandinCall>& calls)
{
    std::multiset<std::string> commands;
    for (const auto& call : calls) commands.insert(call.command);
    return commands;
}

TEST_F(ModuleJobTest, ParameterStringTable)
{
    const struct {
        const char* label;
        const char* section;
        const char* lines;
        const char* params;
    } cases[] = {
        {"none", "Qro", "[Qro]\nProgram=q\n", ""},
        {"strings only", "Qro", "[Qro]\ns1=abc\ns2=de f\n", " -s1abc  -s2de f "},
        {"integers only", "Qro", "[Qro]\ni1=5\ni9=77\n", " -i15  -i977 "},
        {"both, out of order", "Qro", "[Qro]\ni2=7\ns3=c\ni1=5\ns1=a\n", " -s1a  -s3c  -i15  -i27 "},
        {"capital keys", "Qro", "[QRO]\nS1=abc\nI1=5\n", " -s1abc  -i15 "},
        {"leading zeros and sign", "Qro", "[Qro]\ni3=-0042\n", " -i3-42 "},
        {"digits then letters", "Qro", "[Qro]\ni1=12abc\n", " -i112 "},
        {"letters only", "Qro", "[Qro]\ni1=abc\n", " -i10 "},
        {"empty values", "Qro", "[Qro]\ns1=\ni1=\ns2=x\n", " -s2x "},
        {"the Lum section", "Lum", "[Qro]\ns1=qro\n[Lum]\ns1=lum\n", " -s1lum "},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A file of its own per case: the profile functions may keep a file they read.
        std::string path = WriteJob("params" + std::to_string(++index) + ".job", c.lines);
        char params[kModuleParamsCapacity];
        EXPECT_TRUE(BuildModuleParams(c.section, path.c_str(), params));
        EXPECT_STREQ(params, c.params);
    }
}

TEST_F(ModuleJobTest, NineLongStringValuesDoNotFit)
{
    std::string lines = "[Qro]\n";
    for (int n = 1; n <= 9; ++n) lines += "s" + std::to_string(n) + "=" + std::string(255, '0' + n) + "\n";
    std::string path = WriteJob("long.job", lines);
    char params[kModuleParamsCapacity];
    EXPECT_FALSE(BuildModuleParams("Qro", path.c_str(), params));
    // Only whole parameters were kept.
    std::string kept = params;
    EXPECT_EQ(kept.size() % (5 + 255), 0u);
    EXPECT_EQ(kept.substr(0, 5), " -s11");
}

TEST_F(ModuleJobTest, QroJobsStartMinimisedWithTheExactCommand)
{
    JobListView list;
    JobWatcher watcher;
    WriteJob("plain.job", "[Qro]\nProgram=qmod\n");
    WriteJob("params.job", "[Qro]\nProgram=qmod2\ni1=5\ns1=abc\n");
    watcher.RunPass();

    std::vector<testenv::StandinCall> calls = WaitForCalls(2);
    EXPECT_EQ(Commands(calls), (std::multiset<std::string>{"qro.exe qmod 1 ", "qro.exe qmod2 1  -s1abc  -i15 "}));
    for (const auto& call : calls) EXPECT_EQ(call.showMode, 6) << call.command;
    EXPECT_TRUE(LogHolds("Start command qro.exe qmod 1 "));
    EXPECT_TRUE(LogHolds("Start command qro.exe qmod2 1  -s1abc  -i15 "));
    EXPECT_EQ(testenv::ListDir(kDoneDir), (std::vector<std::string>{"_params.job", "_plain.job"}));

    const struct {
        const char* name;
        const char* module;
        const char* params;
    } rows[] = {{"plain.job", "qmod", ""}, {"params.job", "qmod2", " -s1abc  -i15 "}};
    for (const auto& expected : rows) {
        SCOPED_TRACE(expected.name);
        std::optional<testenv::ListRow> row = list.Find(expected.name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->columns[2], "QRO Module");
        EXPECT_EQ(row->columns[3], expected.module);
        EXPECT_EQ(row->columns[4], expected.params);
        EXPECT_EQ(row->columns[5], "");
        EXPECT_EQ(row->columns[6], "");
        EXPECT_EQ(row->image, kStatusDone);
    }
}

TEST_F(ModuleJobTest, LumQueueTypeAndLine)
{
    const struct {
        const char* name;
        const char* lines;
        const char* command;
    } cases[] = {
        {"batchpost.job", "QueueType=BatchPost\nQueueLine=3\n", "lumque.exe batchpost 3 lmod "},
        {"batch.job", "QueueType=BATCH\nQueueLine=4\n", "lumque.exe batchpost 4 lmod "},
        {"longer.job", "QueueType=mybatchqueue\nQueueLine=-2\n", "lumque.exe batchpost -2 lmod "},
        {"noline.job", "QueueType=batchpost\n", "lumque.exe batchpost 1 lmod "},
        {"postjob.job", "QueueType=postjob\nQueueLine=3\n", "lumque.exe postjob 1 lmod "},
        {"missing.job", "QueueLine=3\n", "lumque.exe postjob 1 lmod "},
        {"other.job", "QueueType=queue\nQueueLine=3\ns1=x\n", "lumque.exe postjob 1 lmod  -s1x "},
    };
    JobListView list;
    JobWatcher watcher;
    std::multiset<std::string> expected;
    for (const auto& c : cases) {
        WriteJob(c.name, std::string("[Lum]\nProgram=lmod\n") + c.lines);
        expected.insert(c.command);
    }
    watcher.RunPass();

    std::vector<testenv::StandinCall> calls = WaitForCalls(std::size(cases));
    EXPECT_EQ(Commands(calls), expected);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(LogHolds(std::string("Start command ") + c.command));
        std::optional<testenv::ListRow> row = list.Find(c.name);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->columns[2], "LUM Module");
        EXPECT_EQ(row->columns[3], "lmod");
        EXPECT_EQ(row->image, kStatusDone);
    }
}

TEST_F(ModuleJobTest, PhpStartsTheProgramAloneAndIgnoresParameters)
{
    JobListView list;
    JobWatcher watcher;
    WriteJob("php.job", "[Php]\nProgram=report.php\ns1=abc\ni1=5\n");
    watcher.RunPass();

    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "\\kb_web\\bin\\kbphp.bat report.php");
    EXPECT_TRUE(LogHolds("Start command \\kb_web\\bin\\kbphp.bat report.php"));
    std::optional<testenv::ListRow> row = list.Find("php.job");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->columns[2], "PHP Application");
    EXPECT_EQ(row->columns[3], "report.php");
    EXPECT_EQ(row->columns[4], "");
    EXPECT_EQ(row->image, kStatusDone);
    EXPECT_EQ(testenv::ListDir(kDoneDir), std::vector<std::string>{"_php.job"});
}

TEST_F(ModuleJobTest, SameFileNameTwiceStartsBothAndDeletesTheSecond)
{
    JobListView list;
    JobWatcher watcher;
    WriteJob("same.job", "[Qro]\nProgram=first\n");
    watcher.RunPass();
    WaitForCalls(1);
    WriteJob("same.job", "[Qro]\nProgram=second\n");
    watcher.RunPass();

    std::vector<testenv::StandinCall> calls = WaitForCalls(2);
    EXPECT_EQ(Commands(calls), (std::multiset<std::string>{"qro.exe first 1 ", "qro.exe second 1 "}));
    EXPECT_TRUE(testenv::ListDir(kWatchDir).empty());
    EXPECT_EQ(testenv::ReadFileBytes(kDoneDir + "\\_same.job"), std::string("[Qro]\r\nProgram=first\r\n"));
    EXPECT_TRUE(LogHolds("Jobfile \\w\\watch.\\same.job could not be moved to \\w\\done.\\_same.job"));
    ASSERT_EQ(list.Count(), 2);
    testenv::ListRow newest = list.RowAt(0);
    EXPECT_EQ(newest.columns[3], "second");
    EXPECT_EQ(newest.image, kStatusDone);
}

// What does not fit is never cut into a command line: a command is started
// only when it and its start line fit whole; otherwise the job is refused.
TEST_F(ModuleJobTest, CommandsThatCannotFitWholeAreRefused)
{
    // "qro.exe " + "pp" + " 1 " + parameters: parameters of 2020 characters
    // make a command of exactly the longest that its start line can log.
    auto paramsOfLength = [](size_t length) {
        std::string lines;
        size_t left = length;
        for (int n = 1; n <= 8; ++n) {
            size_t value = n < 8 ? 248 : left - 5;
            lines += "s" + std::to_string(n) + "=" + std::string(value, 'a' + n) + "\n";
            left -= value + 5;
        }
        return lines;
    };
    const size_t longest = LongestLoggableCommand();
    const size_t fittingParams = longest - (sizeof "qro.exe pp 1 " - 1);

    std::string path = WriteJob("fits.job", "[Qro]\nProgram=pp\n" + paramsOfLength(fittingParams));
    JobRow row = {};
    RunModuleJob(JobKind::Qro, path.c_str(), "pp", row);
    EXPECT_EQ(row.status, kStatusDone);
    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command.size(), longest);
    EXPECT_TRUE(LogHolds("Start command " + calls[0].command));
    EXPECT_EQ(std::string(row.message), calls[0].command.substr(sizeof "qro.exe pp 1 " - 1));

    std::string nine;
    for (int n = 1; n <= 9; ++n) nine += "s" + std::to_string(n) + "=" + std::string(255, 'x') + "\n";
    const struct {
        const char* label;
        const char* name;
        std::string lines;
        const char* reason;
    } refused[] = {
        {"command one longer", "longer.job", paramsOfLength(fittingParams + 1),
         "its command line would be longer than 2033 characters"},
        {"nine long values", "nine.job", nine, "its parameters would be longer than 2047 characters"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.label);
        path = WriteJob(c.name, "[Qro]\nProgram=pp\n" + c.lines);
        row = {};
        uint32_t before = CurrentTime32();
        RunModuleJob(JobKind::Qro, path.c_str(), "pp", row);
        EXPECT_EQ(row.status, kStatusError);
        EXPECT_EQ(TimeReferences(before, CurrentTime32()).count(row.reference), 1u) << row.reference;
        EXPECT_STREQ(row.type, "QRO Module");
        EXPECT_STREQ(row.keyOrModule, "pp");
        EXPECT_STREQ(row.message, "");
        EXPECT_TRUE(LogHolds("Jobfile " + path + " refused: " + c.reason));
    }
    CallsAfterSentinel(1);
}

TEST_F(ModuleJobTest, ProgramLongerThanTheRowColumnStartsWhole)
{
    const std::string program(127, 'p');
    std::string path = WriteJob("longprog.job", "[Lum]\nProgram=" + program + "\n");
    JobClass job = ClassifyJob(path.c_str());
    ASSERT_EQ(job.kind, JobKind::Lum);
    JobRow row = {};
    RunModuleJob(job.kind, path.c_str(), job.program, row);
    EXPECT_EQ(std::string(row.keyOrModule), program.substr(0, sizeof row.keyOrModule - 1));
    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "lumque.exe postjob 1 " + program + " ");
}

}  // namespace
