// Classification of job files and the example job file text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jobs/job_file.h"
#include "tests/support/test_env.h"

namespace {

struct ClassifyCase {
    const char* name;
    const char* content;
    JobKind kind;
    int alarmKey;
    const char* program;
};

const ClassifyCase kCases[] = {
    {"key 10 is an alarm", "[Alarm]\r\nAlarmKey=10\r\n", JobKind::Alarm, 10, ""},
    {"key 9 is no alarm", "[Alarm]\r\nAlarmKey=9\r\n", JobKind::Invalid, 9, ""},
    {"key 0 is no alarm", "[Alarm]\r\nAlarmKey=0\r\n[Qro]\r\nProgram=q1\r\n", JobKind::Qro, 0, "q1"},
    {"negative key leads on", "[Alarm]\r\nAlarmKey=-7001\r\n[Lum]\r\nProgram=lum7\r\n", JobKind::Lum, -7001, "lum7"},
    {"key without digits leads on", "[Alarm]\r\nAlarmKey=abc\r\n[Php]\r\nProgram=web.php\r\n", JobKind::Php, 0, "web.php"},
    {"alarm wins over Qro", "[Alarm]\r\nAlarmKey=7001\r\n[Qro]\r\nProgram=qmod\r\n", JobKind::Alarm, 7001, ""},
    {"other letter cases", "[ALARM]\r\nalarmkey=12\r\n", JobKind::Alarm, 12, ""},
    {"small-letter sections", "[qro]\r\nPROGRAM=qmod\r\n", JobKind::Qro, 0, "qmod"},
    {"one-character Program counts as absent", "[Qro]\r\nProgram=x\r\n[Lum]\r\nProgram=lmod\r\n", JobKind::Lum, 0, "lmod"},
    {"two characters suffice", "[Php]\r\nProgram=ab\r\n", JobKind::Php, 0, "ab"},
    {"none of the sections", "[Other]\r\nProgram=zz\r\n", JobKind::Invalid, 0, ""},
    {"empty file", "", JobKind::Invalid, 0, ""},
};

TEST(ClassifyJob, FollowsTheRulesInTheirOrder)
{
    testenv::ResetDir("\\classify");
    for (const ClassifyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = "\\classify\\case.job";
        testenv::WriteFileBytes(path, c.content);
        JobClass job = ClassifyJob(path.c_str());
        EXPECT_EQ(job.kind, c.kind);
        if (c.kind == JobKind::Alarm) {
            EXPECT_EQ(job.alarmKey, c.alarmKey);
        }
        EXPECT_STREQ(job.program, c.program);
    }
}

TEST(ClassifyJob, CutsAProgramToItsCapacity)
{
    testenv::ResetDir("\\classify");
    const std::string longProgram(300, 'p');
    testenv::WriteFileBytes("\\classify\\long.job", "[Qro]\r\nProgram=" + longProgram + "\r\n");
    JobClass job = ClassifyJob("\\classify\\long.job");
    EXPECT_EQ(job.kind, JobKind::Qro);
    EXPECT_EQ(std::string(job.program), longProgram.substr(0, 127));
}

TEST(JobExample, IsThirtyLinesAndAnAlarmWithKey7001)
{
    std::string text;
    for (const char* line : kJobExampleLines) text += line;
    EXPECT_EQ(text.rfind("QueueLine=\t\t//Number of line to post on only for batchpost (default =1) \n"),
              text.size() - strlen(kJobExampleLines[29]));
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, 30u);

    // Written in text mode and read back as a job file.
    testenv::ResetDir("\\classify");
    FILE* file = fopen("\\classify\\alarm.job", "w");
    ASSERT_NE(file, nullptr);
    for (const char* line : kJobExampleLines) fputs(line, file);
    fclose(file);
    bool crlf = false;
    EXPECT_EQ(testenv::ReadLines("\\classify\\alarm.job", &crlf).size(), 30u);
    EXPECT_TRUE(crlf);
    JobClass job = ClassifyJob("\\classify\\alarm.job");
    EXPECT_EQ(job.kind, JobKind::Alarm);
    EXPECT_EQ(job.alarmKey, 7001);
    char refNbr[80];
    ReadJobText("\\classify\\alarm.job", kSectionAlarm, "RefNbr", refNbr);
    // The profile read drops the tabs; "//" opens no comment.
    EXPECT_STREQ(refNbr, "//8 digit alarm-refnumber (unix timestamp)");
}

}  // namespace
