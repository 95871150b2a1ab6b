// Alarm jobs under Wine: the reference, the hand-off files in \lum\log, the
// kbarun.cmd start as the stand-in recorded it, the log line and the row.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "jobs/alarm_job.h"
#include "tests/jobs/job_work_fixture.h"

using namespace jobtest;

namespace {

class AlarmJobTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareDrive(); }

    // Writes the job and runs the alarm work on it directly.
    JobRow RunAlarm(const std::string& name, const std::string& alarmSection, int key = 7001)
    {
        std::string path = WriteJob(name, "[Alarm]\nAlarmKey=" + std::to_string(key) + "\n" + alarmSection);
        JobRow row = {};
        RunAlarmJob(path.c_str(), name.c_str(), key, row);
        return row;
    }
};

std::string HandOff(const std::string& reference, const char* extension)
{
    return kLogDir + "\\" + reference + extension;
}

TEST_F(AlarmJobTest, EightCharacterRefNbrRunsEndToEnd)
{
    JobListView list;
    JobWatcher watcher;
    WriteJob("call.job",
             "[Alarm]\nAlarmKey=7001\nMsg=Fire in hall 3\nMsg1=before\nMsg2=after\nMsg3=info\nPagMsg=pager\n"
             "VoiceFile=fire.wav\nRefNbr=12345678\nMailMessage=Please come\nStartedBy=Tester\n");
    watcher.RunPass();

    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "kbarun.cmd 7001 12345678 fire.wav Tester alr");

    EXPECT_EQ(testenv::ReadFileBytes(HandOff("12345678", ".l1")), std::string());
    EXPECT_EQ(testenv::ReadFileBytes(HandOff("12345678", ".msg")),
              "Fire in hall 3\r\n[Messages]\r\nMsg1=before\r\nMsg2=after\r\nMsg3=info\r\nPagMsg=pager\r\n");
    EXPECT_EQ(testenv::ReadFileBytes(HandOff("12345678", ".eml")), "Please come\r\n");

    EXPECT_EQ(testenv::ListDir(kDoneDir), std::vector<std::string>{"12345678_call.job"});
    EXPECT_TRUE(testenv::ListDir(kWatchDir).empty());
    EXPECT_TRUE(testenv::ListDir(kErrorDir).empty());
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{"Alarm: 7001, Ref: 12345678, Job: call.job, Voice: fire.wav, Msg: Fire in hall 3"});

    ASSERT_EQ(list.Count(), 1);
    testenv::ListRow row = list.RowAt(0);
    const std::vector<std::string> expected = {"call.job", "Alarm", "7001", "Fire in hall 3", "fire.wav", "12345678"};
    for (int column = 1; column <= 6; ++column) EXPECT_EQ(row.columns[column], expected[column - 1]) << column;
    EXPECT_EQ(row.image, kStatusDone);
}

TEST_F(AlarmJobTest, MessageFileHoldsSixLinesEvenWhenFieldsAreEmpty)
{
    // An older message file of the same reference is replaced.
    testenv::WriteFileBytes(HandOff("emptyfld", ".msg"), "older content that is longer than the new one\r\n");
    JobRow row = RunAlarm("empty.job", "Msg=only the main message\nMsg2=\nRefNbr=emptyfld\n");
    EXPECT_EQ(row.status, kStatusDone);
    EXPECT_EQ(testenv::ReadFileBytes(HandOff("emptyfld", ".msg")),
              "only the main message\r\n[Messages]\r\nMsg1=\r\nMsg2=\r\nMsg3=\r\nPagMsg=\r\n");
    EXPECT_FALSE(testenv::Exists(HandOff("emptyfld", ".eml")));
    WaitForCalls(1);
}

TEST_F(AlarmJobTest, RefNbrThatIsNotEightFileNameCharactersGivesTheTime)
{
    const struct {
        const char* label;
        const char* refNbrLine;
    } cases[] = {
        {"seven characters", "RefNbr=1234567\n"},
        {"nine characters", "RefNbr=123456789\n"},
        {"missing", ""},
        {"backslash", "RefNbr=1234\\678\n"},
        {"colon", "RefNbr=1234:678\n"},
    };
    std::set<std::string> started;
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testenv::ResetDir(kLogDir);
        uint32_t before = CurrentTime32();
        JobRow row = RunAlarm("time" + std::to_string(++index) + ".job", std::string("Msg=m\n") + c.refNbrLine);
        uint32_t after = CurrentTime32();
        EXPECT_EQ(TimeReferences(before, after).count(row.reference), 1u) << row.reference;
        EXPECT_EQ(row.status, kStatusDone);
        EXPECT_TRUE(testenv::Exists(HandOff(row.reference, ".l1")));
        EXPECT_TRUE(testenv::Exists(HandOff(row.reference, ".msg")));
        started.insert(std::string("kbarun.cmd 7001 ") + row.reference + " 0 Alarm-Jobfile alr");
    }
    std::set<std::string> recorded;
    for (const auto& call : WaitForCalls(std::size(cases))) recorded.insert(call.command);
    EXPECT_EQ(recorded, started);
}

TEST_F(AlarmJobTest, TakenMarkerStepsBackInTime)
{
    testenv::WriteFileBytes(HandOff("87654321", ".l1"), "");

    // The RefNbr is taken and the current second is free.
    uint32_t before = CurrentTime32();
    JobRow row = RunAlarm("taken.job", "RefNbr=87654321\n");
    uint32_t after = CurrentTime32();
    EXPECT_EQ(TimeReferences(before, after).count(row.reference), 1u) << row.reference;

    // The RefNbr and every second around now are taken: the first free one
    // before them is chosen.
    testenv::ResetDir(kLogDir);
    testenv::WriteFileBytes(HandOff("87654321", ".l1"), "");
    uint32_t now = CurrentTime32();
    for (uint32_t t = now - 3; t <= now + 3; ++t) testenv::WriteFileBytes(HandOff(TimeReference(t), ".l1"), "");
    row = RunAlarm("taken2.job", "RefNbr=87654321\n");
    EXPECT_EQ(row.reference, TimeReference(now - 4));
    EXPECT_TRUE(testenv::Exists(HandOff(TimeReference(now - 4), ".msg")));
    EXPECT_FALSE(testenv::Exists(HandOff("87654321", ".msg")));

    std::vector<testenv::StandinCall> calls = WaitForCalls(2);
    std::set<std::string> commands;
    for (const auto& call : calls) commands.insert(call.command);
    EXPECT_EQ(commands.count("kbarun.cmd 7001 " + TimeReference(now - 4) + " 0 Alarm-Jobfile alr"), 1u);
}

TEST_F(AlarmJobTest, TwoAlarmsInOneSecondGetTAndTMinusOne)
{
    // Retried until both alarms fall into the same second.
    bool sameSecond = false;
    int attempt = 0;
    for (; attempt < 5 && !sameSecond; ++attempt) {
        testenv::ResetDir(kLogDir);
        uint32_t before = CurrentTime32();
        std::string suffix = std::to_string(attempt) + ".job";
        JobRow first = RunAlarm("first" + suffix, "Msg=one\n");
        JobRow second = RunAlarm("second" + suffix, "Msg=two\n");
        if (CurrentTime32() != before) continue;
        sameSecond = true;
        EXPECT_EQ(first.reference, TimeReference(before));
        EXPECT_EQ(second.reference, TimeReference(before - 1));
    }
    EXPECT_TRUE(sameSecond);
    WaitForCalls(2 * attempt);   // every start of every attempt, before the next test
}

TEST_F(AlarmJobTest, EmptyVoiceFileAndStartedByTakeTheirDefaults)
{
    const struct {
        const char* label;
        const char* name;
        const char* reference;
        const char* lines;
    } cases[] = {
        {"keys missing", "missing.job", "dflt0001", "Msg=m\nRefNbr=dflt0001\n"},
        {"keys empty", "empty.job", "dflt0002", "Msg=m\nRefNbr=dflt0002\nVoiceFile=\nStartedBy=\n"},
    };
    std::set<std::string> started;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        JobRow row = RunAlarm(c.name, c.lines);
        EXPECT_STREQ(row.voiceFile, "0");
        EXPECT_STREQ(row.reference, c.reference);
        EXPECT_TRUE(LogHolds(std::string("Alarm: 7001, Ref: ") + c.reference + ", Job: " + c.name +
                             ", Voice: 0, Msg: m"));
        started.insert(std::string("kbarun.cmd 7001 ") + c.reference + " 0 Alarm-Jobfile alr");
    }
    std::set<std::string> recorded;
    for (const auto& call : WaitForCalls(std::size(cases))) recorded.insert(call.command);
    EXPECT_EQ(recorded, started);
}

TEST_F(AlarmJobTest, MailFileFromMailMessageOrACopyOfMailFile)
{
    const std::string mailSource = "\\mail\\body.txt";
    const std::string sourceBytes = "first line\nsecond line\r\n\x01 no translation";
    testenv::ResetDir("\\mail");
    testenv::WriteFileBytes(mailSource, sourceBytes);

    const struct {
        const char* label;
        const char* lines;
        std::optional<std::string> older;   // an .eml there before the job
        std::optional<std::string> mail;    // the .eml afterwards
        const char* logLine;
    } cases[] = {
        {"message only", "MailMessage=Come at once\n", std::nullopt, std::string("Come at once\r\n"), nullptr},
        {"message and existing file", "MailMessage=Come at once\nMailFile=\\mail\\body.txt\n", std::nullopt,
         sourceBytes, nullptr},
        {"existing file only", "MailFile=\\mail\\body.txt\n", std::string("older\r\n"), sourceBytes, nullptr},
        {"message and missing file", "MailMessage=Come at once\nMailFile=\\mail\\missing.txt\n", std::nullopt,
         std::string("Come at once\r\n"), "The specified email file \\mail\\missing.txt does not exist"},
        {"neither", "Msg=m\n", std::string("older mail\r\n"), std::string("older mail\r\n"), nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testenv::ResetDir(kLogDir);
        if (c.older) testenv::WriteFileBytes(HandOff("mailref1", ".eml"), *c.older);
        JobRow row = RunAlarm("mail" + std::to_string(++index) + ".job", std::string(c.lines) + "RefNbr=mailref1\n");
        EXPECT_STREQ(row.reference, "mailref1");
        EXPECT_EQ(testenv::ReadFileBytes(HandOff("mailref1", ".eml")), c.mail);
        if (c.logLine) {
            EXPECT_TRUE(LogHolds(c.logLine));
        }
        EXPECT_EQ(LogMessages().size(), c.logLine ? 2u : 1u);   // the alarm line besides
    }
    WaitForCalls(std::size(cases));
}

TEST_F(AlarmJobTest, WithoutLogDirectoryTheCommandStillRuns)
{
    testenv::RemoveTree(kLogDir);
    JobRow row = RunAlarm("nolog.job", "Msg=m\nRefNbr=nolog123\nMailMessage=x\n");
    EXPECT_EQ(row.status, kStatusDone);
    EXPECT_STREQ(row.reference, "nolog123");
    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "kbarun.cmd 7001 nolog123 0 Alarm-Jobfile alr");
    EXPECT_FALSE(testenv::Exists(kLogDir));
}

TEST_F(AlarmJobTest, MessageFileThatCannotBeOpenedIsLogged)
{
    testenv::MakeDirs(HandOff("blocked1", ".msg"));   // a directory where the file should go
    JobRow row = RunAlarm("blocked.job", "Msg=m\nRefNbr=blocked1\n");
    EXPECT_EQ(row.status, kStatusDone);
    EXPECT_TRUE(testenv::Exists(HandOff("blocked1", ".l1")));
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                                 "Failed to open message file \\lum\\log\\blocked1.msg for writing",
                                 "Alarm: 7001, Ref: blocked1, Job: blocked.job, Voice: 0, Msg: m"}));
    WaitForCalls(1);
}

TEST_F(AlarmJobTest, AlarmLineLongerThanTheLogMessageLosesOnlyTheEndOfMsg)
{
    const std::string msg(2047, 'm');
    const std::string name = std::string(200, 'n') + ".job";
    JobRow row = RunAlarm(name, "Msg=" + msg + "\nVoiceFile=v.wav\nRefNbr=longmsg1\n");

    EXPECT_EQ(row.message, msg);
    const std::string whole = "Alarm: 7001, Ref: longmsg1, Job: " + name + ", Voice: v.wav, Msg: " + msg;
    std::vector<std::string> messages = LogMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], whole.substr(0, kLogMessageCapacity - 1));
    std::vector<std::string> lines = testenv::ReadLines(HandOff("longmsg1", ".msg"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], msg);
    WaitForCalls(1);
}

}  // namespace
