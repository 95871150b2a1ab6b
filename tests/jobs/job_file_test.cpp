// Job files: classification, the example job file text, and the reading of
// a job's section after its listing, which gives for every key the job work
// asks for exactly what a key read of the profile functions gives (a table
// of awkward job files: blanks, case, bare keys, comments, quotes, repeated
// keys and sections, odd line ends, a listing too long to hold, NUL bytes,
// UTF-16 and UTF-8 files, non-ASCII key names) and spares the reads of keys
// a plain job does not hold.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jobs/job_file.h"
#include "jobs/job_kinds.h"
#include "tests/jobs/job_work_fixture.h"
#include "tests/harness/test_env.h"

namespace {

// Two ways of reading job files are checked here, each on real files written for the case. The
// first tests run ClassifyJob over a table of small files, an overlong program name and the
// built-in example lines. The later ones write files into the watch folder and compare a
// JobSection, built once for a file and section, with direct reads by ReadJobText and ReadJobInt.
// Both must give the same answer for every pair of section and key tried, and MayHold may deny a
// key only where the listing settles it.
struct ClassifyCase {
    const char* name;
    const char* content;
    JobKind kind;
    int alarmKey;
    const char* program;
};

// An AlarmKey of 10 or more makes an alarm, whatever other sections follow. With a lower key, or
// one without digits, the kind comes from a section whose Program has at least two characters, and
// without one the job is Invalid.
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
        // The key is compared for alarms alone; in the other rows alarmKey only tells what the
        // file holds.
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
    // The name is cut from 300 characters to 127, which leaves room for the NUL in 128, and the
    // job keeps its kind.
    EXPECT_EQ(std::string(job.program), longProgram.substr(0, 127));
}

TEST(JobExample, IsThirtyLinesAndAnAlarmWithKey7001)
{
    std::string text;
    for (const char* line : kJobExampleLines) text += line;
    // Finding the QueueLine text exactly one line's length before the end shows that it is the
    // last line, index 29 of 30.
    EXPECT_EQ(text.rfind("QueueLine=\t\t//Number of line to post on only for batchpost (default =1) \n"),
              text.size() - strlen(kJobExampleLines[29]));
    size_t lines = 0;
    for (char ch : text) lines += ch == '\n';
    EXPECT_EQ(lines, 30u);

    // Written in text mode and read back as a job file.
    testenv::ResetDir("\\classify");
    // Text mode turns each line feed into CR LF, which the crlf check below relies on.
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

namespace {

using namespace jobtest;

// A job file of exactly these bytes; its path as the watcher builds it.
std::string WriteJobBytes(const std::string& name, const std::string& bytes)
{
    testenv::WriteJobInPlace(name, bytes, kWork);
    // Gives \w\watch.\plain.job, for example. Windows drops the dot that ends a folder name, so
    // this is the file just written.
    return kWork.watch + ".\\" + name;
}

// UTF-16LE with its byte-order mark, from UTF-16 text.
std::string Utf16File(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        // Low byte first: é (U+00E9) is written as E9 00, and U+0130 as 30 01. The string keeps
        // the zero bytes, as it is appended to by character.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// The 3000 filler lines come to more than 120,000 bytes. Msg3 and Msg stand behind them, so a
// reader that trusts a cut listing would miss both.
std::string LongSection()
{
    std::string text = "[Alarm]\r\nAlarmKey=7001\r\n";
    for (int i = 0; i < 3000; ++i) text += "Filler" + std::to_string(i) + "=some value to fill the listing\r\n";
    return text + "Msg3=after the filler\r\nMsg=late\r\n";
}

const char* const kSections[] = {"Alarm", "Qro", "Lum", "Php"};
// Each key is asked for in each section, whether it belongs there or not. Some, such as s9 and i9,
// are in none of the files below and check the answer for an absent key.
const char* const kKeys[] = {"AlarmKey", "Msg",  "Msg1", "Msg2", "Msg3",      "PagMsg",    "VoiceFile", "MailMessage",
                             "MailFile", "RefNbr", "StartedBy", "Program", "QueueType", "QueueLine", "s1", "s2",
                             "s9",       "i1",   "i2",   "i9"};

class JobSectionTest : public ::testing::Test {
protected:
    // Runs before each test, so WriteJobBytes finds an empty watch folder.
    void SetUp() override { PrepareDrive(); }
};

TEST_F(JobSectionTest, GivesWhatEachKeyReadGivesForAwkwardFiles)
{
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"plain", "[Alarm]\r\nAlarmKey=7001\r\nMsg=hi\r\nRefNbr=12345678\r\n"},
        {"blanks and case", "[ALARM]\r\n  msg  =  spaced  \r\n\tVOICEFILE\t=\tv.wav\r\n[qro]\r\n S1 = x \r\n"},
        {"bare keys and comments", "[Alarm]\r\nMsg\r\n;Msg1=commented\r\nMsg2 = \r\n# Msg3=hash\r\n  \r\n"},
        {"quotes", "[Alarm]\r\nMsg=\"quoted\"\r\nMsg1='single'\r\nMsg2=\"open\r\nMsg3=\"\"\r\n"},
        {"repeated keys and sections",
         "[Alarm]\r\nMsg=first\r\nMsg=again\r\n[Qro]\r\ns1=q\r\n[Alarm]\r\nMsg=second\r\nMsg1=only in the second\r\n"},
        {"odd headers", "[ Alarm ]\r\nMsg=x\r\n[Qro] trailing\r\ns1=y\r\n[Lum\r\ns2=z\r\n"},
        {"line feeds only", "[Alarm]\nMsg=lf\n[Lum]\nQueueType=batchpost\nQueueLine=3\n"},
        {"carriage returns only", "[Alarm]\rMsg=cr\rMsg1=cr1\r"},
        {"equals signs", "[Qro]\r\ns1=a=b\r\n=s2\r\ni1 = 42 \r\ni2==7\r\n"},
        {"no section", "Msg=nosection\r\ns1=x\r\n"},
        {"empty file", ""},
        {"listing too long to hold", LongSection()},
        {"NUL bytes", std::string("[Alarm]\r\nMsg=a\0b\r\nMsg1=c\r\n[Qro]\r\ns\0001=d\r\ns2=e\r\n", 46)},
        {"UTF-8 with its mark", "\xEF\xBB\xBF[Alarm]\r\nMsg=utf8\r\n[Qro]\r\ns1=x\r\n"},
        {"UTF-16", Utf16File(u"[Alarm]\r\nMsg=wide\r\nMsg1=\u00e9t\u00e9\r\n[Qro]\r\ns1=wide too\r\n")},
        {"UTF-16, non-ASCII key names",
         Utf16File(u"[Qro]\r\n\u0130" u"1=dotted capital I\r\n\u0131" u"2=dotless i\r\n\u212A" u"1=kelvin\r\ns1=x\r\n"
                   u"[Alarm]\r\nMsg\u00b9=sup\r\nMSG=plain\r\n")},
        {"ANSI key names", "[Alarm]\r\nMsg\xe9=accent\r\nMsg2=plain\r\n[Qro]\r\ns\xb9=sup\r\ni1=4\r\n"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A file of its own per case: the profile functions may keep a file they read.
        const std::string path = WriteJobBytes("section" + std::to_string(++index) + ".job", c.bytes);
        for (const char* section : kSections) {
            // One object answers all 20 keys of the section, while each direct read goes back to
            // the file by its path.
            const JobSection listed(path.c_str(), section);
            for (const char* key : kKeys) {
                SCOPED_TRACE(std::string(section) + "/" + key);
                // A capacity of 4 leaves room for three characters and the NUL, so "spaced" must
                // be cut alike by both ways; 2048 holds the values whole.
                for (size_t capacity : {size_t{4}, size_t{80}, size_t{2048}}) {
                    // Filled with # so that a read which leaves its buffer untouched does not pass
                    // for an empty value.
                    std::string direct(capacity, '#'), viaListing(capacity, '#');
                    ReadJobText(path.c_str(), section, key, &direct[0], capacity);
                    listed.ReadText(key, &viaListing[0], capacity);
                    EXPECT_STREQ(direct.c_str(), viaListing.c_str()) << "capacity " << capacity;
                }
                // No file holds -77, so a default returned for a missing key can be told from a
                // number that was read.
                EXPECT_EQ(ReadJobInt(path.c_str(), section, key, -77), listed.ReadInt(key, -77));
            }
        }
    }
}

TEST_F(JobSectionTest, ListingSparesTheReadsOfKeysThePlainJobLacks)
{
    const std::string plain = WriteJobBytes("plain.job", "[Alarm]\r\nAlarmKey=7001\r\n msg = hi\r\nRefNbr=12345678\r\n");
    // The section is asked for in small letters though the file has [Alarm], and Msg stands there
    // as " msg ": neither case nor blanks may hide a key.
    const JobSection alarm(plain.c_str(), "alarm");
    EXPECT_TRUE(alarm.MayHold("Msg"));
    EXPECT_TRUE(alarm.MayHold("REFNBR"));
    // Msg is in the file, but a name that merely begins with it is not a match.
    EXPECT_FALSE(alarm.MayHold("Msg1"));
    EXPECT_FALSE(alarm.MayHold("StartedBy"));

    // MayHold answers false only when the listing proves the key absent. In these cases it cannot,
    // so the answer must be true and the key still has to be read.
    const struct {
        const char* label;
        std::string bytes;
        const char* section;
    } inconclusive[] = {
        {"a listing too long to hold", LongSection(), "Alarm"},
        {"a non-ASCII key name", "[Qro]\r\ns\xe9=x\r\n", "Qro"},
        {"an empty section", "[Qro]\r\n[Alarm]\r\nMsg=x\r\n", "Qro"},
    };
    for (const auto& c : inconclusive) {
        SCOPED_TRACE(c.label);
        const std::string path = WriteJobBytes(std::string("inconclusive-") + c.section + ".job", c.bytes);
        EXPECT_TRUE(JobSection(path.c_str(), c.section).MayHold("NoSuchKey"));
        // Two cases use the Qro section and so the same file name; deleting the file lets the
        // second start with a new one.
        DeleteFileA(path.c_str());
    }
}

}  // namespace
