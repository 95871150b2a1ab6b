// The soak's accounting, one table: what the drive shows of a job after
// kills at each of its steps, and whether it adds up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/soak/job_accounts.h"

namespace {

using soak::JobKind;

// The number is padded to seven digits behind the kind's letter, so 1000 gives the stem a0001000.
// The lines and records below spell that stem out by hand and must change with the numbers here.
const soak::Job kAlarm = soak::MakeJob(JobKind::Alarm, 1000);
const soak::Job kQro = soak::MakeJob(JobKind::Qro, 1001);
const std::string kAlarmLine = "Alarm: 7001, Ref: a0001000, Job: a0001000.job, Voice: 0, Msg: soak a0001000.job";
// The same job worked a second time: only Ref differs, while Job and Msg still name a0001000.
const std::string kAgainLine = "Alarm: 7001, Ref: 6a000000, Job: a0001000.job, Voice: 0, Msg: soak a0001000.job";
// A Qro line carries no reference, so two starts of one job read alike and can only be told apart
// by counting them. The doubled and trailing blanks belong to the command and recur in its record.
const std::string kQroLine = "Start command qro.exe soak 1  -s1q0001001 ";
const std::string kAlarmRecord = "kbarun.cmd 7001 a0001000 0 Alarm-Jobfile alr";
const std::string kAgainRecord = "kbarun.cmd 7001 6a000000 0 Alarm-Jobfile alr";
const std::string kQroRecord = "qro.exe soak 1  -s1q0001001 ";
// A record such as kAgainRecord holds a reference but no job name. The message under that
// reference ties it, and its marker, back to a0001000.
const std::map<std::string, std::string> kBothMessages = {{"a0001000", "soak a0001000.job"},
                                                          {"6a000000", "soak a0001000.job"}};

// Filled by position, so the order of these fields is part of every row below.
struct AccountCase {
    const char* label;
    JobKind kind;
    soak::DriveState drive;
    std::vector<std::string> faults;   // what each fault begins with
    // Counts a row leaves out are zero and are still checked: "{}, 1" expects one repeated start,
    // none unlined and no orphan marker.
    size_t repeated = 0, unlined = 0, orphanMarkers = 0;
};

// Each drive lists log, done, error, waiting, records, messages and markers, in that order. A
// marker counts as orphan when its reference has no record, even if the log has its start line:
// with line and marker for a0001000 but no record, the row expects a fault and one orphan. The
// strings above must stay defined before this table, which copies them during start-up.
const AccountCase kCases[] = {
    {"an alarm worked once", JobKind::Alarm, {{kAlarmLine}, {"a0001000_a0001000.job"}, {}, {}, {kAlarmRecord}, {{"a0001000", "soak a0001000.job"}}, {"a0001000"}}, {}},
    {"a Qro job worked once", JobKind::Qro, {{kQroLine}, {"6a000001_q0001001.job"}, {}, {}, {kQroRecord}, {}, {}}, {}},
    {"killed between the start and the move: started again under the next reference", JobKind::Alarm,
     {{kAlarmLine, kAgainLine}, {"6a000000_a0001000.job"}, {}, {}, {kAlarmRecord, kAgainRecord}, kBothMessages, {"a0001000", "6a000000"}},
     {}, 1},
    {"killed between the start call and its line", JobKind::Alarm, 
     {{kAgainLine}, {"6a000000_a0001000.job"}, {}, {}, {kAlarmRecord, kAgainRecord}, kBothMessages, {"a0001000", "6a000000"}},
     {}, 1, 1},
    {"killed after the start returned, before its line: archived by the next worker without a second start",
     JobKind::Alarm,
     {{"Jobfile \\lum\\start.\\a0001000.job was started by drosmel on HOST before it ended; it is archived without a "
       "second start"},
      {"a0001000_a0001000.job"}, {}, {}, {kAlarmRecord}, {{"a0001000", "soak a0001000.job"}}, {"a0001000"}},
     {}, 0, 1},
    {"killed between the marker and the start: the marker never started", JobKind::Alarm,
     {{kAgainLine}, {"6a000000_a0001000.job"}, {}, {}, {kAgainRecord}, kBothMessages, {"a0001000", "6a000000"}},
     {}, 0, 0, 1},
    {"a Qro job started twice, its first line cut off", JobKind::Qro, {{kQroLine}, {"6a000001_q0001001.job"}, {}, {}, {kQroRecord, kQroRecord}, {}, {}}, {}, 1, 1},
    {"archived with its line and no record", JobKind::Alarm,
     {{kAlarmLine}, {"a0001000_a0001000.job"}, {}, {}, {}, {{"a0001000", "soak a0001000.job"}}, {"a0001000"}},
     {"archived with no record of its start; a start line with no record (a0001000)"}, 0, 0, 1},
    {"archived with neither line nor record", JobKind::Alarm, {{}, {"a0001000_a0001000.job"}, {}, {}, {}, {}, {}},
     {"archived with no start line; archived with no record of its start"}},
    {"archived after a start whose record is of its first work only", JobKind::Alarm,
     {{kAlarmLine, kAgainLine}, {"6a000000_a0001000.job"}, {}, {}, {kAlarmRecord}, kBothMessages, {"a0001000", "6a000000"}},
     {"archived with no record of its start; a start line with no record (6a000000)"}, 0, 0, 1},
    {"a Qro start line with no record", JobKind::Qro, {{kQroLine}, {"6a000001_q0001001.job"}, {}, {}, {}, {}, {}},
     {"archived with no record of its start; a start line with no record"}},
    {"lost", JobKind::Alarm, {{}, {}, {}, {}, {}, {}, {}}, {"lost: neither archived nor waiting"}},
    {"archived in error", JobKind::Qro, {{kQroLine}, {}, {"6a000001_q0001001.job"}, {}, {kQroRecord}, {}, {}}, {"archived in error"}},
    {"a record of no job of the soak", JobKind::Qro, {{kQroLine}, {"6a000001_q0001001.job"}, {}, {}, {kQroRecord, "qro.exe other 1 "}, {}, {}},
     {"a start of no job of the soak: qro.exe other 1 "}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AccountCase; a failing row is then shown by its label.
void PrintTo(const AccountCase& c, std::ostream* out)
{
    *out << c.label;
}

class JobAccountRules : public testing::TestWithParam<AccountCase> {};

TEST_P(JobAccountRules, TellWhatDoesNotAddUp)
{
    const AccountCase& c = GetParam();
    const std::vector<soak::Job> jobs = {c.kind == JobKind::Qro ? kQro : kAlarm};
    const soak::Figures f = soak::Account(jobs, c.drive, {});
    // This has to stop the test on a mismatch, because the loop below indexes f.faults by the
    // expected count.
    ASSERT_EQ(f.faults.size(), c.faults.size()) << soak::Describe(f);
    // rfind from position 0 can match only at the start, so the evidence that follows a fault's
    // opening words is free to vary.
    for (size_t i = 0; i < c.faults.size(); ++i) EXPECT_EQ(f.faults[i].rfind(c.faults[i], 0), 0u) << f.faults[i];
    EXPECT_EQ(f.repeatedStarts, c.repeated);
    EXPECT_EQ(f.recordsWithoutLine, c.unlined);
    EXPECT_EQ(f.orphanMarkers, c.orphanMarkers);
}

// GoogleTest needs unique names of letters, digits and underscores, so two labels must not differ
// in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Soak, JobAccountRules, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    // The cast keeps a negative char from reaching isalnum, where it would be undefined.
    for (const char* p = info.param.label; *p; ++p) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A kill is told by the run it ended, in the evidence of a job's lines.
TEST(JobAccounts, TellTheRunOfEachLineOfAJobThatDoesNotAddUp)
{
    // With no record for its start line, the job is at fault, which is what brings out the
    // evidence checked below.
    soak::DriveState drive{{kAlarmLine, "Took over"}, {"a0001000_a0001000.job"}, {}, {}, {}, {}, {}};
    soak::Kill first;
    first.how = "after the start's line by TerminateProcess";
    first.waited = true;
    first.seen = kAlarmLine;
    first.afterWindowMs = 312;
    // One line stood in the log at the kill, so kAlarmLine belongs to run 0 and "Took over" to the
    // run after it.
    first.logLines = 1;
    const soak::Figures f = soak::Account({kAlarm}, drive, {first});
    ASSERT_EQ(f.faults.size(), 1u);
    EXPECT_NE(f.faults[0].find("log, run 0 (killed after the start's line by TerminateProcess, " + kAlarmLine +
                               ", 312 ms after its window): " + kAlarmLine),
              std::string::npos)
        << f.faults[0];
    EXPECT_NE(f.faults[0].find("no record"), std::string::npos);
    EXPECT_EQ(f.kills, 1u);
    // One kill came this way, and as it waited and its seen text is not empty, it also counts as
    // having seen its instant.
    const std::map<std::string, std::pair<size_t, size_t>> byHow = {{first.how, {1, 1}}};
    EXPECT_EQ(f.killsByHow, byHow);
}

}  // namespace
