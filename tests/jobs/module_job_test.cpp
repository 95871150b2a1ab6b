// Module jobs. The rules as tables: the parameter string, and the section's
// values against the outcome (command, show mode, start line, row). Then the
// reading of a section from a real file, and the watcher carrying module
// jobs out under Wine, with qro.exe, lumque.exe and kbphp.bat as the
// stand-ins recorded them.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "base/bounded_text.h"
#include "jobs/job_file.h"
#include "jobs/job_kinds.h"
#include "jobs/module_job.h"
#include "tests/jobs/job_work_fixture.h"

using namespace jobtest;

namespace {

constexpr uint32_t kNow = 0x6b2517ae;
const char kJobPath[] = "\\w\\watch.\\mod.job";

// A module job from "key=value" pairs of its section (s1..s9, i1..i9,
// QueueType, QueueLine).
ModuleJob MakeModule(JobKind kind, const std::string& program, const std::vector<std::pair<std::string, std::string>>& keys)
{
    ModuleJob job;
    job.kind = ModuleKindOf(kind);
    CopyText(job.program, program.c_str());
    for (const auto& [key, value] : keys) {
        // The digit counts only in a key of two characters: "s3" gives 3 and so strings[2], while
        // "QueueType" gives 0 and goes on to the comparisons by name.
        const int n = key.size() == 2 ? key[1] - '0' : 0;
        // The range check keeps the index within 0 to 8. A key that matches no branch is dropped
        // silently.
        if (key[0] == 's' && n >= 1 && n <= 9) CopyText(job.strings[n - 1], value.c_str());
        else if (key[0] == 'i' && n >= 1 && n <= 9) CopyText(job.integers[n - 1], value.c_str());
        else if (key == "QueueType") CopyText(job.queueType, value.c_str());
        else if (key == "QueueLine") job.queueLine = std::stoi(value);
    }
    return job;
}

TEST(ModuleRules, ParameterString)
{
    // Each parameter brings its own blank before and after, so neighbours stand two blanks apart.
    // Name and value are joined: " -i15 " is i1 with the value 5, and " -i10 " is i1 with the
    // value 0. An integer passes as the number read from its start, hence 12 for "12abc".
    const struct {
        const char* label;
        std::vector<std::pair<std::string, std::string>> keys;
        const char* params;
    } cases[] = {
        {"none", {}, ""},
        {"strings only", {{"s1", "abc"}, {"s2", "de f"}}, " -s1abc  -s2de f "},
        {"integers only", {{"i1", "5"}, {"i9", "77"}}, " -i15  -i977 "},
        {"strings before integers, each in key order", {{"i2", "7"}, {"s3", "c"}, {"i1", "5"}, {"s1", "a"}},
         " -s1a  -s3c  -i15  -i27 "},
        {"leading zeros and sign", {{"i3", "-0042"}}, " -i3-42 "},
        {"blanks then digits", {{"i1", "  12"}}, " -i112 "},
        {"digits then letters", {{"i1", "12abc"}}, " -i112 "},
        {"letters only pass 0", {{"i1", "abc"}}, " -i10 "},
        {"empty values pass nothing", {{"s1", ""}, {"i1", ""}, {"s2", "x"}}, " -s2x "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        char params[kModuleParamsCapacity];
        EXPECT_TRUE(BuildModuleParams(MakeModule(JobKind::Qro, "q", c.keys), params));
        EXPECT_STREQ(params, c.params);
    }

    // Nine values of 255 characters do not fit: only whole parameters are kept.
    std::vector<std::pair<std::string, std::string>> nine;
    // Each parameter takes 260 characters here: four for " -s1", 255 for the value and one for the
    // closing blank. Nine would need 2340, while seven make 1820 and fit the 2047 that the refusal
    // further down names as the limit.
    for (int n = 1; n <= 9; ++n) nine.push_back({"s" + std::to_string(n), std::string(255, '0' + n)});
    char params[kModuleParamsCapacity];
    EXPECT_FALSE(BuildModuleParams(MakeModule(JobKind::Qro, "q", nine), params));
    const std::string kept = params;
    // A remainder would mean that a parameter was cut. An empty string would pass this too, so the
    // next check asks for the start of the first parameter: " -s1" and the first 1 of its value.
    EXPECT_EQ(kept.size() % (5 + 255), 0u);
    EXPECT_EQ(kept.substr(0, 5), " -s11");
}

// `message` is what the job's row shows: the parameter string of a started job, and nothing for a
// refused one even where it had values. `refusal` holds only the words after kRefusedPrefix.
struct ModuleCase {
    const char* label;
    JobKind kind;
    std::string program;
    std::vector<std::pair<std::string, std::string>> keys;
    std::string command;   // empty: refused with `refusal`
    std::string type;
    std::string message;
    std::string refusal;
};

const std::string kRefusedPrefix = std::string("Jobfile ") + kJobPath + " refused: ";

const ModuleCase kModuleCases[] = {
    {"Qro without parameters ends in a blank", JobKind::Qro, "qmod", {}, "qro.exe qmod 1 ", "QRO Module", "", ""},
    {"Qro with parameters", JobKind::Qro, "qmod2", {{"i1", "5"}, {"s1", "abc"}}, "qro.exe qmod2 1  -s1abc  -i15 ",
     "QRO Module", " -s1abc  -i15 ", ""},
    {"Lum BatchPost takes its line", JobKind::Lum, "lmod", {{"QueueType", "BatchPost"}, {"QueueLine", "3"}},
     "lumque.exe batchpost 3 lmod ", "LUM Module", "", ""},
    {"Lum BATCH", JobKind::Lum, "lmod", {{"QueueType", "BATCH"}, {"QueueLine", "4"}}, "lumque.exe batchpost 4 lmod ",
     "LUM Module", "", ""},
    {"Lum, a longer word holding batch", JobKind::Lum, "lmod", {{"QueueType", "mybatchqueue"}, {"QueueLine", "-2"}},
     "lumque.exe batchpost -2 lmod ", "LUM Module", "", ""},
    {"Lum batchpost without a line", JobKind::Lum, "lmod", {{"QueueType", "batchpost"}}, "lumque.exe batchpost 1 lmod ",
     "LUM Module", "", ""},
    {"Lum postjob keeps line 1", JobKind::Lum, "lmod", {{"QueueType", "postjob"}, {"QueueLine", "3"}},
     "lumque.exe postjob 1 lmod ", "LUM Module", "", ""},
    {"Lum without QueueType posts a job on line 1", JobKind::Lum, "lmod", {{"QueueLine", "3"}},
     "lumque.exe postjob 1 lmod ", "LUM Module", "", ""},
    {"Lum, another queue type, with a parameter", JobKind::Lum, "lmod",
     {{"QueueType", "queue"}, {"QueueLine", "3"}, {"s1", "x"}}, "lumque.exe postjob 1 lmod  -s1x ", "LUM Module",
     " -s1x ", ""},
    {"Php starts the program alone", JobKind::Php, "report.php", {}, "\\kb_web\\bin\\kbphp.bat report.php",
     "PHP Application", "", ""},
    {"Php with an ampersand is refused", JobKind::Php, "app&x.php", {}, "", "PHP Application", "",
     "Program holds a control character or one of & | < > ^ % \""},
    {"Php with a per-cent sign is refused", JobKind::Php, "%TEMP%.php", {}, "", "PHP Application", "",
     "Program holds a control character or one of & | < > ^ % \""},
    // Started directly, not through the interpreter: only a double quote or a
    // control character would change how the command line splits.
    {"a Qro value with a double quote is refused", JobKind::Qro, "qmod", {{"s1", "a\" -s2evil \"x"}}, "", "QRO Module", "",
     "s1 holds a control character or one of & | < > ^ % \""},
    {"a Lum program with a double quote is refused", JobKind::Lum, "l\"mod", {}, "", "LUM Module", "",
     "Program holds a control character or one of & | < > ^ % \""},
    {"a Lum value with a tab is refused", JobKind::Lum, "lmod", {{"s2", "a\tb"}}, "", "LUM Module", "",
     "s2 holds a control character or one of & | < > ^ % \""},
    {"other punctuation reaches qro.exe", JobKind::Qro, "qmod", {{"s1", "a&b|c<d>e^f%g"}, {"i1", "5\""}},
     "qro.exe qmod 1  -s1a&b|c<d>e^f%g  -i15 ", "QRO Module", " -s1a&b|c<d>e^f%g  -i15 ", ""},
    {"a program of 127 characters starts whole", JobKind::Lum, std::string(127, 'p'), {},
     "lumque.exe postjob 1 " + std::string(127, 'p') + " ", "LUM Module", "", ""},
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// ModuleCase. Without it a failure would print the row as raw bytes.
void PrintTo(const ModuleCase& c, std::ostream* out)
{
    *out << c.label;
}

// The prefix given at the instantiation names this suite "Module/ModuleRules", so the plain tests
// under ModuleRules remain a suite of their own and take no parameter.
class ModuleRules : public testing::TestWithParam<ModuleCase> {};

TEST_P(ModuleRules, GiveTheOutcome)
{
    const ModuleCase& c = GetParam();
    const JobOutcome outcome = RunModuleJob(MakeModule(c.kind, c.program, c.keys), kJobPath, kNow);
    EXPECT_EQ(outcome.command, c.command);
    EXPECT_STREQ(outcome.row.type, c.type.c_str());
    // The expected program is cut to what the column can hold, so a long name, such as the one of
    // 127 characters, is compared only that far.
    EXPECT_EQ(outcome.row.keyOrModule, c.program.substr(0, sizeof outcome.row.keyOrModule - 1));
    EXPECT_EQ(outcome.row.message, c.message);
    EXPECT_STREQ(outcome.row.voiceFile, "");
    if (c.command.empty()) {
        EXPECT_EQ(outcome.row.status, JobStatus::Error);
        // A refused job gets the time as its reference, while a started one leaves it empty. The
        // watcher test relies on the latter when it expects archived names that begin with "_".
        EXPECT_EQ(outcome.row.reference, TimeReference(kNow));
        // ASSERT ends the test here, before effects[0] could be read from an empty list.
        ASSERT_EQ(outcome.effects.size(), 1u);
        EXPECT_EQ(outcome.effects[0].text, kRefusedPrefix + c.refusal);
        EXPECT_EQ(outcome.afterStartLine, "");
    } else {
        EXPECT_EQ(outcome.row.status, JobStatus::Done);
        EXPECT_STREQ(outcome.row.reference, "");
        EXPECT_TRUE(outcome.effects.empty());
        // 6 is SW_MINIMIZE.
        EXPECT_EQ(outcome.showMode, 6u);
        EXPECT_EQ(outcome.afterStartLine, "Start command " + c.command);
    }
}

// Tests are numbered by their place in the table, as in Module/ModuleRules.GiveTheOutcome/0, so a
// row put in the middle renumbers those behind it.
INSTANTIATE_TEST_SUITE_P(Module, ModuleRules, testing::ValuesIn(kModuleCases));

// What does not fit is never cut into a command line: a command is started
// only when it and its start line fit whole; otherwise the job is refused.
TEST(ModuleRules, CommandsThatCannotFitWholeAreRefused)
{
    // "qro.exe " + "pp" + " 1 " + parameters: parameters of this length make
    // a command of exactly the longest that its start line can log.
    const size_t longest = LongestLoggableCommand();
    // The fixed part is 13 characters long without its terminator; with a longest command of 2033
    // this leaves 2020 for the parameters.
    const size_t fittingParams = longest - (sizeof "qro.exe pp 1 " - 1);
    auto paramsOfLength = [](size_t length) {
        std::vector<std::pair<std::string, std::string>> keys;
        size_t left = length;
        for (int n = 1; n <= 8; ++n) {
            // Seven values of 248 take 253 each with name and blanks, 1771 in all. For a length of
            // 2020 the eighth value gets 249 - 5 = 244. A length below 1776 would wrap this
            // unsigned subtraction.
            const size_t value = n < 8 ? 248 : left - 5;
            keys.push_back({"s" + std::to_string(n), std::string(value, 'a' + n)});
            left -= value + 5;
        }
        return keys;
    };

    JobOutcome outcome = RunModuleJob(MakeModule(JobKind::Qro, "pp", paramsOfLength(fittingParams)), kJobPath, kNow);
    EXPECT_EQ(outcome.row.status, JobStatus::Done);
    EXPECT_EQ(outcome.command.size(), longest);
    EXPECT_EQ(outcome.afterStartLine, "Start command " + outcome.command);

    // One character more makes a command of 2034. The parameters, now 2021 long, are still within
    // their own limit of 2047, so this refusal can only come from the command's length.
    outcome = RunModuleJob(MakeModule(JobKind::Qro, "pp", paramsOfLength(fittingParams + 1)), kJobPath, kNow);
    EXPECT_FALSE(outcome.starts());
    ASSERT_EQ(outcome.effects.size(), 1u);
    EXPECT_EQ(outcome.effects[0].text, kRefusedPrefix + "its command line would be longer than 2033 characters");

    // At 2340 characters the parameters break their own limit as well as the command's, and the
    // one refusal reported is that of the parameters.
    std::vector<std::pair<std::string, std::string>> nine;
    for (int n = 1; n <= 9; ++n) nine.push_back({"s" + std::to_string(n), std::string(255, 'x')});
    outcome = RunModuleJob(MakeModule(JobKind::Qro, "pp", nine), kJobPath, kNow);
    EXPECT_FALSE(outcome.starts());
    ASSERT_EQ(outcome.effects.size(), 1u);
    EXPECT_EQ(outcome.effects[0].text, kRefusedPrefix + "its parameters would be longer than 2047 characters");
    EXPECT_STREQ(outcome.row.type, "QRO Module");
    EXPECT_STREQ(outcome.row.keyOrModule, "pp");
    EXPECT_STREQ(outcome.row.message, "");
}

class ModuleJobTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareDrive(); }
};

TEST_F(ModuleJobTest, SectionsAreReadInAnyLetterCaseAndPhpReadsNoParameters)
{
    // Both sections hold an s1 with different values, so a read from the wrong section would show
    // as "qro".
    std::string path = WriteJob("caps.job", "[Qro]\ns1=qro\n[LUM]\nS1=abc\nI1=5\nQUEUETYPE=Batch\nqueueline=7\n");
    ModuleJob lum = ReadModuleJob(*ModuleKindOf(JobKind::Lum), path.c_str(), "lmod");
    EXPECT_STREQ(lum.program, "lmod");
    EXPECT_STREQ(lum.strings[0], "abc");
    EXPECT_STREQ(lum.integers[0], "5");
    EXPECT_STREQ(lum.queueType, "Batch");
    EXPECT_EQ(lum.queueLine, 7);

    // The section does give s1 and i1, so the empty fields below show that they were skipped for
    // this kind.
    path = WriteJob("php.job", "[Php]\nProgram=report.php\ns1=abc\ni1=5\n");
    ModuleJob php = ReadModuleJob(*ModuleKindOf(JobKind::Php), path.c_str(), "report.php");
    EXPECT_STREQ(php.strings[0], "");
    EXPECT_STREQ(php.integers[0], "");
}

// Every case of the table that starts a program, written as a job file and
// worked by the watcher in one pass: each start reaches its stand-in with
// the exact command line, minimised, and each job is archived.
TEST_F(ModuleJobTest, TheWatcherStartsEveryTableCaseWithItsExactCommand)
{
    JobListView list;
    JobWatcher watcher;
    // A multiset, because the starts may be recorded in any order and two rows of the table expect
    // the same "lumque.exe postjob 1 lmod ".
    std::multiset<std::string> expected;
    std::vector<std::string> archived;
    int index = 0;
    for (const ModuleCase& c : kModuleCases) {
        if (c.command.empty()) continue;
        const char* section = ModuleKindOf(c.kind)->section;
        std::string lines = std::string("[") + section + "]\nProgram=" + c.program + "\n";
        for (const auto& [key, value] : c.keys) lines += key + "=" + value + "\n";
        // Counting from 10 keeps every number at two digits, so the names sort in table order and
        // `archived` can be compared with the folder's listing as it stands.
        const std::string name = "case" + std::to_string(10 + index++) + ".job";
        WriteJob(name, lines);
        expected.insert(c.command);
        archived.push_back("_" + name);
    }
    watcher.RunPass();

    std::vector<testenv::StandinCall> calls = WaitForCalls(expected.size());
    std::multiset<std::string> commands;
    for (const auto& call : calls) {
        commands.insert(call.command);
        // The batch file's stand-in is started by the interpreter, whose
        // show mode is its own.
        if (call.command.rfind("\\kb_web", 0) != 0) {
            EXPECT_EQ(call.showMode, 6) << call.command;
        }
        EXPECT_TRUE(LogHolds("Start command " + call.command)) << call.command;
    }
    EXPECT_EQ(commands, expected);
    EXPECT_EQ(testenv::ListDir(kWork.done), archived);
    EXPECT_EQ(list.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.RowAt(i).image, StatusImage(JobStatus::Done)) << i;
}

}  // namespace
