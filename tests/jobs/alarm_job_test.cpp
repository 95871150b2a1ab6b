// Alarm jobs. The rules as a table: the job's values and what the work must
// know (the time, the markers that exist, whether MailFile exists) against
// the outcome (reference, hand-off files, log lines, command, row). Then the
// watcher carrying alarms out under Wine: the hand-off files in text mode,
// the copy of MailFile, kbarun.cmd as the stand-in recorded it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/bounded_text.h"
#include "base/unique_handle.h"
#include "jobs/alarm_job.h"
#include "tests/jobs/job_work_fixture.h"

using namespace jobtest;

namespace {

// A fixed time keeps the expected references constant; the tests through the watcher use the real
// clock instead.
constexpr uint32_t kNow = 0x6b2517ae;
const char kJobPath[] = "\\w\\watch.\\call.job";

// The table fills these by position, so their order matters: VoiceFile is sixth, MailFile eighth,
// RefNbr ninth and StartedBy tenth.
struct AlarmValues {
    std::string msg, msg1, msg2, msg3, pagMsg, voiceFile, mailMessage, mailFile, refNbr, startedBy;
};

AlarmJob MakeAlarm(const AlarmValues& v, int key = 7001)
{
    AlarmJob job;
    job.key = key;
    CopyText(job.msg, v.msg.c_str());
    CopyText(job.msg1, v.msg1.c_str());
    CopyText(job.msg2, v.msg2.c_str());
    CopyText(job.msg3, v.msg3.c_str());
    CopyText(job.pagMsg, v.pagMsg.c_str());
    CopyText(job.voiceFile, v.voiceFile.c_str());
    CopyText(job.mailMessage, v.mailMessage.c_str());
    CopyText(job.mailFile, v.mailFile.c_str());
    CopyText(job.refNbr, v.refNbr.c_str());
    CopyText(job.startedBy, v.startedBy.c_str());
    return job;
}

// How often the walk for a free reference asked: claims of a marker, and
// looks at whether one is there.
struct MarkerCalls {
    size_t claims = 0;
    size_t looks = 0;
};

// Markers as a set of taken references: a claim of a free one takes it.
AlarmFacts Facts(std::set<std::string> markers, std::shared_ptr<MarkerCalls> calls = nullptr)
{
    AlarmFacts facts;
    facts.now = kNow;
    auto taken = std::make_shared<std::set<std::string>>(std::move(markers));
    if (!calls) calls = std::make_shared<MarkerCalls>();
    facts.claimMarker = [taken, calls](const char* reference) {
        ++calls->claims;
        return taken->insert(reference).second ? MarkerClaim::Made : MarkerClaim::Taken;
    };
    facts.markerExists = [taken, calls](const char* reference) {
        ++calls->looks;
        return taken->count(reference) > 0;
    };
    return facts;
}

// The effects in short: "empty <path>", "text <path>", "copy <source> <path>", "log <line>".
std::vector<std::string> Effects(const JobOutcome& outcome)
{
    // Keeps the order of the effects, since the tests compare it: a copy onto the .eml must follow
    // the text written there. File contents and failure lines are left out and checked elsewhere.
    std::vector<std::string> out;
    for (const JobEffect& e : outcome.effects) {
        switch (e.kind) {
        case JobEffect::Kind::Log: out.push_back("log " + e.text); break;
        case JobEffect::Kind::WriteText: out.push_back("text " + e.path); break;
        case JobEffect::Kind::CopyFile: out.push_back("copy " + e.source + " " + e.path); break;
        }
    }
    return out;
}

std::string Hex(uint32_t t)
{
    return TimeReference(t);
}

// The marker is absent because it is claimed through AlarmFacts and is not an effect. The .msg is
// expected for every alarm that is carried out, the .eml only with a mail message.
std::vector<std::string> HandOffs(const std::string& ref, bool mail = false)
{
    std::vector<std::string> e = {"text \\lum\\log\\" + ref + ".msg"};
    if (mail) e.push_back("text \\lum\\log\\" + ref + ".eml");
    return e;
}

std::vector<std::string> Plus(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `markers` holds the references taken before the job runs, and `reference` is what the row must
// show, even for a refused job.
struct AlarmCase {
    const char* label;
    AlarmValues values;
    std::set<std::string> markers;
    std::string reference;
    std::vector<std::string> effects;
    std::string command;   // empty: refused
};

// These strings must stand above kAlarmCases, which is built from them: globals in one source file
// are initialized in the order they are written.
const std::string kT = Hex(kNow);
const std::string kRefused = std::string("log Jobfile ") + kJobPath + " refused: ";
const std::string kSpecial = " holds a control character or one of & | < > ^ % \"";

const AlarmCase kAlarmCases[] = {
    {"eight-character RefNbr names the hand-off files and the command",
     {"Fire", "b", "a", "i", "p", "fire.wav", "Please come", "", "12345678", "Tester"}, {}, "12345678",
     HandOffs("12345678", true), "kbarun.cmd 7001 12345678 fire.wav Tester alr"},
    {"seven characters give the time", {"m", "", "", "", "", "", "", "", "1234567", ""}, {}, kT, HandOffs(kT),
     "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    {"nine characters give the time", {"m", "", "", "", "", "", "", "", "123456789", ""}, {}, kT,
     HandOffs(kT), "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    {"no RefNbr gives the time", {}, {}, kT, HandOffs(kT), "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    {"a backslash gives the time", {"", "", "", "", "", "", "", "", "1234\\678", ""}, {}, kT, HandOffs(kT),
     "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    {"a colon gives the time", {"", "", "", "", "", "", "", "", "1234:678", ""}, {}, kT, HandOffs(kT),
     "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    {"a bar, which no file name holds, gives the time", {"", "", "", "", "", "", "", "", "abc|defg", ""}, {}, kT, HandOffs(kT), "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    // The hand-off files "nul.1234.l1" and the like would be the device.
    {"a device's name gives the time", {"", "", "", "", "", "", "", "", "nul.1234", ""}, {}, kT, HandOffs(kT),
     "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    {"a device's name in capitals with a blank gives the time", {"", "", "", "", "", "", "", "", "COM1 .ab", ""}, {},
     kT, HandOffs(kT), "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    {"a taken RefNbr gives the time", {"", "", "", "", "", "", "", "", "87654321", ""}, {"87654321"}, kT,
     HandOffs(kT), "kbarun.cmd 7001 " + kT + " 0 Alarm-Jobfile alr"},
    {"a taken RefNbr and taken seconds step back to the first free one",
     {"", "", "", "", "", "", "", "", "87654321", ""}, {"87654321", Hex(kNow), Hex(kNow - 1)}, Hex(kNow - 2),
     HandOffs(Hex(kNow - 2)), "kbarun.cmd 7001 " + Hex(kNow - 2) + " 0 Alarm-Jobfile alr"},
    {"the second alarm of a second gets t - 1", {}, {Hex(kNow)}, Hex(kNow - 1), HandOffs(Hex(kNow - 1)),
     "kbarun.cmd 7001 " + Hex(kNow - 1) + " 0 Alarm-Jobfile alr"},
    {"mail message and an existing mail file: the copy comes last",
     {"", "", "", "", "", "", "Come at once", "\\mail\\body.txt", "mailref1", ""}, {}, "mailref1",
     Plus(HandOffs("mailref1", true), {"copy \\mail\\body.txt \\lum\\log\\mailref1.eml"}),
     "kbarun.cmd 7001 mailref1 0 Alarm-Jobfile alr"},
    {"an existing mail file alone", {"", "", "", "", "", "", "", "\\mail\\body.txt", "mailref1", ""}, {},
     "mailref1", Plus(HandOffs("mailref1"), {"copy \\mail\\body.txt \\lum\\log\\mailref1.eml"}),
     "kbarun.cmd 7001 mailref1 0 Alarm-Jobfile alr"},
    // Whether MailFile exists is told at its step, after the files before
    // it are written (it may name one of them).
    {"a mail file that may be missing is looked for at its step",
     {"", "", "", "", "", "", "Come at once", "\\mail\\missing.txt", "mailref1", ""}, {}, "mailref1",
     Plus(HandOffs("mailref1", true), {"copy \\mail\\missing.txt \\lum\\log\\mailref1.eml"}),
     "kbarun.cmd 7001 mailref1 0 Alarm-Jobfile alr"},
    {"StartedBy with an ampersand is refused", {"m", "", "", "", "", "v.wav", "", "", "12345678", "a&b"}, {},
     kT, {kRefused + "StartedBy" + kSpecial}, ""},
    {"VoiceFile with a per-cent sign is refused", {"m", "", "", "", "", "v%1.wav", "", "", "", ""}, {}, kT,
     {kRefused + "VoiceFile" + kSpecial}, ""},
    {"a RefNbr with a caret is refused", {"m", "", "", "", "", "", "", "", "abc^defg", ""}, {}, kT,
     {kRefused + "RefNbr" + kSpecial}, ""},
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failing case
// instead of the struct's raw bytes.
void PrintTo(const AlarmCase& c, std::ostream* out)
{
    *out << c.label;
}

// The instantiation below prefixes this suite's name with "Alarm/", which keeps it apart from the
// plain tests that also use AlarmRules.
class AlarmRules : public testing::TestWithParam<AlarmCase> {};

TEST_P(AlarmRules, GiveTheOutcome)
{
    const AlarmCase& c = GetParam();
    const JobOutcome outcome = RunAlarmJob(MakeAlarm(c.values), kJobPath, "call.job", Facts(c.markers));
    // The table marks a refusal by an empty command, and the status, the line after the start and
    // the effects must all agree with it.
    const bool refused = c.command.empty();
    EXPECT_EQ(outcome.row.reference, c.reference);
    EXPECT_EQ(Effects(outcome), c.effects);
    EXPECT_EQ(outcome.command, c.command);
    EXPECT_EQ(outcome.row.status, refused ? JobStatus::Error : JobStatus::Done);
    if (!refused) {
        EXPECT_EQ(outcome.showMode, 0u);
        // A missing voice file appears as "0" in the line, the command and the row alike.
        const std::string voice = c.values.voiceFile.empty() ? "0" : c.values.voiceFile;
        EXPECT_EQ(outcome.afterStartLine, "Alarm: 7001, Ref: " + c.reference + ", Job: call.job, Voice: " + voice +
                                              ", Msg: " + c.values.msg);
    } else {
        EXPECT_EQ(outcome.afterStartLine, "");
    }
    // The row: type, key, message and voice file, refused or not.
    EXPECT_STREQ(outcome.row.type, "Alarm");
    EXPECT_STREQ(outcome.row.keyOrModule, "7001");
    EXPECT_EQ(outcome.row.message, c.values.msg);
    EXPECT_EQ(outcome.row.voiceFile, c.values.voiceFile.empty() ? "0" : c.values.voiceFile);
}

INSTANTIATE_TEST_SUITE_P(Alarm, AlarmRules, testing::ValuesIn(kAlarmCases));

// A backlog of alarms without a RefNbr, worked faster than one a second,
// leaves the seconds below t taken one after another. The first tries claim
// t and the seconds just before it in turn, as ever; past them the walk
// finds the first free second below the run by looking at the markers, in
// a number of looks that grows with the logarithm of the run, and claims
// that one alone. A free second within the run past the first tries may be
// passed over for one below it: every reference given is free.
TEST(AlarmRules, TheWalkPastTakenReferencesMakesABoundedNumberOfOpens)
{
    const struct {
        const char* label;
        uint32_t run;              // t, t - 1, ... t - (run - 1) taken
        std::set<uint32_t> free;   // seconds back within the run that are free
        uint32_t back;             // the reference given: t - back
        size_t claims, looks;      // at most
    } cases[] = {
        {"t free", 0, {}, 0, 1, 0},
        {"five taken: each claimed in turn", 5, {}, 5, 7, 0},
        {"a gap among the first tries is found", 20, {3}, 3, 5, 0},
        {"eight taken: one look past the first tries", 8, {}, 8, 10, 1},
        {"a thousand taken", 1000, {}, 1000, 10, 2 * 10 + 1},
        {"a hundred thousand taken", 100000, {}, 100000, 10, 2 * 17 + 1},
        {"a gap far within the run is passed over", 1000, {500}, 1000, 10, 2 * 10 + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::set<std::string> markers;
        for (uint32_t back = 0; back < c.run; ++back)
            if (!c.free.count(back)) markers.insert(Hex(kNow - back));
        auto calls = std::make_shared<MarkerCalls>();
        const JobOutcome outcome = RunAlarmJob(MakeAlarm({}), kJobPath, "call.job", Facts(markers, calls));
        EXPECT_EQ(outcome.row.reference, Hex(kNow - c.back));
        EXPECT_EQ(markers.count(outcome.row.reference), 0u);
        EXPECT_LE(calls->claims, c.claims);
        EXPECT_LE(calls->looks, c.looks);
    }
    // Without a way to look, every second is claimed in turn.
    std::set<std::string> markers;
    for (uint32_t back = 0; back < 50; ++back) markers.insert(Hex(kNow - back));
    AlarmFacts facts = Facts(markers);
    facts.markerExists = nullptr;
    EXPECT_STREQ(RunAlarmJob(MakeAlarm({}), kJobPath, "call.job", facts).row.reference, Hex(kNow - 50).c_str());
}

// Besides the printable characters, three control characters are tried, since both kinds share one
// refusal line.
TEST(AlarmRules, EveryCharacterTheInterpreterTreatsSpeciallyRefusesStartedByAndVoiceFile)
{
    for (const char* special : {"&", "|", "<", ">", "^", "%", "\"", "\x1A", "\t", "\n"}) {
        for (const char* key : {"StartedBy", "VoiceFile"}) {
            // The character is traced as its number, because a tab, a line feed or \x1A would not
            // be readable in the failure message.
            SCOPED_TRACE(std::string(key) + " " + std::to_string(special[0]));
            AlarmValues values;
            (std::string(key) == "StartedBy" ? values.startedBy : values.voiceFile) = std::string("ab") + special + "cd";
            const JobOutcome outcome = RunAlarmJob(MakeAlarm(values), kJobPath, "call.job", Facts({}));
            EXPECT_FALSE(outcome.starts());
            // The refusal line is the only effect, so a refused alarm leaves no hand-off file
            // behind.
            EXPECT_EQ(Effects(outcome), std::vector<std::string>{kRefused + key + kSpecial});
            EXPECT_EQ(outcome.row.status, JobStatus::Error);
        }
    }
}

TEST(AlarmRules, HandOffTextsHoldEveryLineAndTheLongLineLosesOnlyTheEndOfMsg)
{
    AlarmValues values;
    values.msg = "only the main message";
    values.msg2 = "after";
    values.mailMessage = "Come";
    JobOutcome outcome = RunAlarmJob(MakeAlarm(values), kJobPath, "call.job", Facts({}));
    // The marker is made as the reference is chosen, not carried out after.
    ASSERT_EQ(outcome.effects.size(), 2u);
    EXPECT_EQ(outcome.effects[0].text, "only the main message\n[Messages]\nMsg1=\nMsg2=after\nMsg3=\nPagMsg=\n");
    // A file that cannot be opened at all (no \\lum\\log) is passed over, the
    // message file with its line; one not written whole has a line.
    EXPECT_EQ(outcome.effects[0].openFailureLine, "Failed to open message file \\lum\\log\\" + kT + ".msg for writing");
    EXPECT_EQ(outcome.effects[0].writeFailureLine, "Alarm file \\lum\\log\\" + kT + ".msg could not be written");
    EXPECT_EQ(outcome.effects[1].text, "Come\n");
    EXPECT_EQ(outcome.effects[1].openFailureLine, "");
    EXPECT_EQ(outcome.effects[1].writeFailureLine, "Alarm file \\lum\\log\\" + kT + ".eml could not be written");
    // The copy of MailFile: a line naming it when it is missing or cannot be read.
    values.mailFile = "\\mail\\body.txt";
    outcome = RunAlarmJob(MakeAlarm(values), kJobPath, "call.job", Facts({}));
    ASSERT_EQ(outcome.effects.size(), 3u);
    EXPECT_EQ(outcome.effects[2].missingSourceLine, "The specified email file \\mail\\body.txt does not exist");
    EXPECT_EQ(outcome.effects[2].unreadableSourceLine, "The specified email file \\mail\\body.txt cannot be read");
    EXPECT_EQ(outcome.effects[2].writeFailureLine, "Alarm file \\lum\\log\\" + kT + ".eml could not be written");
    values.mailFile.clear();

    values.msg = std::string(2047, 'm');
    values.voiceFile = "v.wav";
    const std::string name = std::string(200, 'n') + ".job";
    outcome = RunAlarmJob(MakeAlarm(values), kJobPath, name.c_str(), Facts({}));
    const std::string whole = "Alarm: 7001, Ref: " + kT + ", Job: " + name + ", Voice: v.wav, Msg: " + values.msg;
    EXPECT_EQ(outcome.afterStartLine, whole.substr(0, kLogMessageCapacity - 1));
    EXPECT_EQ(outcome.row.message, values.msg);
    EXPECT_EQ(outcome.effects[0].text.substr(0, 2048), values.msg + "\n");
}

// The watcher carries alarms out: files in \lum\log, the start, the line,
// the archive and the row.
class AlarmJobTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareDrive(); }

    // Drops the job and runs one pass; the job's row.
    testenv::ListRow RunOne(const std::string& name, const std::string& alarmSection)
    {
        // The section header and the key are supplied here, so `alarmSection` holds only the
        // further lines, each ending in a line feed.
        WriteJob(name, "[Alarm]\nAlarmKey=7001\n" + alarmSection);
        JobWatcher watcher;
        watcher.RunPass();
        std::optional<testenv::ListRow> row = m_list.Find(name);
        // A job without a row gives an empty ListRow, so a test must check the number of columns
        // before it reads one.
        return row.value_or(testenv::ListRow{});
    }

    JobListView m_list;
};

// `extension` includes its dot: "12345678" and ".l1" give 12345678.l1 in the log directory.
std::string HandOff(const std::string& reference, const char* extension)
{
    return kWork.log + "\\" + reference + extension;
}

TEST_F(AlarmJobTest, EightCharacterRefNbrRunsEndToEnd)
{
    const testenv::ListRow row =
        RunOne("call.job",
               "Msg=Fire in hall 3\nMsg1=before\nMsg2=after\nMsg3=info\nPagMsg=pager\n"
               "VoiceFile=fire.wav\nRefNbr=12345678\nMailMessage=Please come\nStartedBy=Tester\n");

    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "kbarun.cmd 7001 12345678 fire.wav Tester alr");

    EXPECT_EQ(testenv::ReadFileBytes(HandOff("12345678", ".l1")), std::string());
    EXPECT_EQ(testenv::ReadFileBytes(HandOff("12345678", ".msg")),
              "Fire in hall 3\r\n[Messages]\r\nMsg1=before\r\nMsg2=after\r\nMsg3=info\r\nPagMsg=pager\r\n");
    EXPECT_EQ(testenv::ReadFileBytes(HandOff("12345678", ".eml")), "Please come\r\n");

    EXPECT_EQ(testenv::ListDir(kWork.done), std::vector<std::string>{"12345678_call.job"});
    EXPECT_EQ(testenv::ListDir(kWork.watch), (std::vector<std::string>{"drosmel.lock", "drosmel.rows"}));
    EXPECT_TRUE(testenv::ListDir(kWork.error).empty());
    EXPECT_EQ(LogMessages(),
              std::vector<std::string>{"Alarm: 7001, Ref: 12345678, Job: call.job, Voice: fire.wav, Msg: Fire in hall 3"});

    const std::vector<std::string> expected = {"call.job", "Alarm", "7001", "Fire in hall 3", "fire.wav", "12345678"};
    ASSERT_EQ(row.columns.size(), 7u);
    for (int column = 1; column <= 6; ++column) EXPECT_EQ(row.columns[column], expected[column - 1]) << column;
    EXPECT_EQ(row.image, StatusImage(JobStatus::Done));
}

TEST_F(AlarmJobTest, MailFileIsCopiedByteForByteOverTheMailMessageAndAnOlderMail)
{
    // A bare LF, a CR LF and a control character stand together because a copy in text mode would
    // change at least one of the line ends.
    const std::string sourceBytes = "first line\nsecond line\r\n\x01 no translation";
    testenv::ResetDir("\\mail");
    testenv::WriteFileBytes("\\mail\\body.txt", sourceBytes);
    // The older mail lies there before the job runs, so the final bytes show that neither it nor
    // the mail message survives the copy.
    testenv::WriteFileBytes(HandOff("mailref1", ".eml"), "older\r\n");
    RunOne("mail.job", "MailMessage=Come at once\nMailFile=\\mail\\body.txt\nRefNbr=mailref1\n");
    EXPECT_EQ(testenv::ReadFileBytes(HandOff("mailref1", ".eml")), sourceBytes);
    // Waits for the command's record, so that the test does not end while the start is still under
    // way.
    WaitForCalls(1);
}

// A MailFile that cannot be read is passed over as a missing one is: one
// line naming it, the mail message stays the mail, and the alarm is done.
// None of them is an alarm file that could not be written.
TEST_F(AlarmJobTest, AMailFileThatCannotBeReadIsPassedOverWithALineAndTheAlarmIsDone)
{
    const struct {
        const char* label;
        std::function<UniqueFileHandle()> make;   // the handle, if any, is held through the job
        const char* line;
    } cases[] = {
        {"missing", [] { return UniqueFileHandle(); }, "The specified email file \\mail\\body.txt does not exist"},
        {"a folder of that name",
         [] {
             testenv::MakeDirs("\\mail\\body.txt");
             return UniqueFileHandle();
         },
         "The specified email file \\mail\\body.txt cannot be read"},
        {"a file another program holds alone",
         [] {
             testenv::WriteFileBytes("\\mail\\body.txt", "held");
             return UniqueFileHandle(
                 CreateFileA("\\mail\\body.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
         },
         "The specified email file \\mail\\body.txt cannot be read"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        PrepareDrive();
        testenv::ResetDir("\\mail");
        testenv::RemoveTree("\\mail\\body.txt");
        const UniqueFileHandle held = c.make();
        const std::string reference = "mailrd0" + std::to_string(++n);
        const testenv::ListRow row =
            RunOne("mail.job", "Msg=m\nMailMessage=Come at once\nMailFile=\\mail\\body.txt\nRefNbr=" + reference + "\n");
        EXPECT_EQ(row.image, StatusImage(JobStatus::Done));
        EXPECT_EQ(testenv::ReadFileBytes(HandOff(reference, ".eml")), "Come at once\r\n");
        EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                                     c.line, "Alarm: 7001, Ref: " + reference + ", Job: mail.job, Voice: 0, Msg: m"}));
        EXPECT_EQ(testenv::ListDir(kWork.done), std::vector<std::string>{reference + "_mail.job"});
        EXPECT_EQ(WaitForCalls(1).size(), 1u);
    }
    testenv::RemoveTree("\\mail");
}

// MailFile is looked for at its step, after the marker and the message file
// are written: naming the job's own message file, it is that file's copy.
TEST_F(AlarmJobTest, MailFileNamingTheJobsOwnMessageFileIsItsCopy)
{
    // The copy can only succeed if the message file is complete and closed by then; a check made
    // before the effects ran would find no such file.
    RunOne("self.job", "Msg=Fire\nRefNbr=selfmail\nMailFile=\\lum\\log\\selfmail.msg\n");
    const std::optional<std::string> message = testenv::ReadFileBytes(HandOff("selfmail", ".msg"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->substr(0, 6), "Fire\r\n");
    EXPECT_EQ(testenv::ReadFileBytes(HandOff("selfmail", ".eml")), message);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Alarm: 7001, Ref: selfmail, Job: self.job, Voice: 0, Msg: Fire"});
    WaitForCalls(1);
}

// A hand-off file that cannot be opened at all is passed over (the message
// file with its line) and the alarm, started all the same, is done; only a
// file opened but not written whole (the disk full, in the end-to-end fault
// suite) makes the job an error.
TEST_F(AlarmJobTest, HandOffFilesThatCannotBeOpenedArePassedOverAndTheAlarmIsDone)
{
    // Directories where the files should go.
    testenv::MakeDirs(HandOff("blocked1", ".msg"));
    // A directory of the same name makes opening the file fail. Each job has a different file
    // blocked, because only the message file has a line for that failure.
    testenv::MakeDirs(HandOff("blocked2", ".eml"));
    WriteJob("blocked1.job", "[Alarm]\nAlarmKey=7001\nMsg=m\nRefNbr=blocked1\n");
    WriteJob("blocked2.job", "[Alarm]\nAlarmKey=7001\nMsg=m\nRefNbr=blocked2\nMailMessage=x\n");
    JobWatcher watcher;
    watcher.RunPass();
    for (const char* name : {"blocked1.job", "blocked2.job"}) {
        std::optional<testenv::ListRow> row = m_list.Find(name);
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(row->image, StatusImage(JobStatus::Done)) << name;
    }
    // The marker is made before the message file is tried, so the reference stays taken although
    // its .msg could not be written.
    EXPECT_TRUE(testenv::Exists(HandOff("blocked1", ".l1")));
    EXPECT_EQ(testenv::ListDir(kWork.done), (std::vector<std::string>{"blocked1_blocked1.job", "blocked2_blocked2.job"}));
    std::vector<std::string> log = LogMessages();
    // Sorted because the order in which one pass takes the two jobs is not what this test checks.
    // Three lines remain: one for each alarm and one for the blocked .msg; the blocked .eml adds
    // none.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Alarm: 7001, Ref: blocked1, Job: blocked1.job, Voice: 0, Msg: m",
                       "Alarm: 7001, Ref: blocked2, Job: blocked2.job, Voice: 0, Msg: m",
                       "Failed to open message file \\lum\\log\\blocked1.msg for writing"}));
    EXPECT_EQ(WaitForCalls(2).size(), 2u);
}

// Without \lum\log nothing can be written or logged; the alarm is still
// started, and it is done.
TEST_F(AlarmJobTest, WithoutLogDirectoryTheCommandStillRunsAndTheAlarmIsDone)
{
    // Removed after SetUp has prepared the drive and before the watcher exists, so the whole pass
    // runs without the directory.
    testenv::RemoveTree(kWork.log);
    const testenv::ListRow row =
        RunOne("nolog.job", "Msg=m\nRefNbr=nolog123\nMailMessage=x\nMailFile=\\mail\\body.txt\n");
    EXPECT_EQ(row.image, StatusImage(JobStatus::Done));
    EXPECT_EQ(testenv::ListDir(kWork.done), std::vector<std::string>{"nolog123_nolog.job"});
    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    // The RefNbr is still used although no marker can be created for it; a claim that fails this
    // way does not count as a taken reference.
    EXPECT_EQ(calls[0].command, "kbarun.cmd 7001 nolog123 0 Alarm-Jobfile alr");
    // The watcher must not create the directory on its own.
    EXPECT_FALSE(testenv::Exists(kWork.log));
}

TEST_F(AlarmJobTest, TakenMarkersOnDiskStepBackInTime)
{
    testenv::WriteFileBytes(HandOff("87654321", ".l1"), "");
    const uint32_t now = CurrentTime32();
    // Seven seconds are blocked, from now - 3 to now + 3, to allow for time passing before the job
    // is worked. If that happens at now + 2, the search passes now + 2 down to now - 3 and still
    // ends at now - 4, so the expected reference does not depend on the exact second.
    for (uint32_t t = now - 3; t <= now + 3; ++t) testenv::WriteFileBytes(HandOff(TimeReference(t), ".l1"), "");
    const testenv::ListRow row = RunOne("taken.job", "RefNbr=87654321\n");
    ASSERT_EQ(row.columns.size(), 7u);
    EXPECT_EQ(row.columns[6], TimeReference(now - 4));
    EXPECT_TRUE(testenv::Exists(HandOff(TimeReference(now - 4), ".msg")));
    // The alarm that already owns the reference must not have a message file written under its
    // name.
    EXPECT_FALSE(testenv::Exists(HandOff("87654321", ".msg")));
    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].command, "kbarun.cmd 7001 " + TimeReference(now - 4) + " 0 Alarm-Jobfile alr");
}

}  // namespace
