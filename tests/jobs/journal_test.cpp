// The journal of the job in hand: its record as text of a fixed size that
// reads back whole or not at all, and what the next worker makes of it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jobs/job_outcome.h"
#include "jobs/journal.h"

namespace {

JournalRecord Record(JournalState state)
{
    JournalRecord record;
    record.state = state;
    record.job = {"call.job", 88, 0x01db5e1f2a3b4c5dull, 0x0000000000a720a1ull};
    record.host = "ALARM-1";
    record.session = 2;
    record.process = 4242;
    return record;
}

TEST(JournalRecord, IsWrittenAtItsFixedSizeAndReadBackFieldByField)
{
    JournalRecord started = Record(JournalState::Started);
    started.reference = "a1 b2c3d";   // blanks are a RefNbr's own
    started.markerMade = true;
    started.startSucceeded = true;
    started.startResult = 312;
    JournalRecord longest = Record(JournalState::Begun);
    longest.job.name = std::string(259, 'n');
    JournalRecord hostile = Record(JournalState::Finished);
    hostile.job.name = "a\nstate started\r\n.job";
    JournalRecord failed = Record(JournalState::Started);
    failed.startResult = ERROR_FILE_NOT_FOUND;
    for (const JournalRecord& record : {Record(JournalState::None), Record(JournalState::Begun), started, longest,
                                         hostile, failed}) {
        char bytes[kJournalRecordSize];
        ASSERT_TRUE(FormatJournalRecord(record, bytes)) << record.job.name;
        JournalRecord back;
        ASSERT_TRUE(ParseJournalRecord(bytes, sizeof bytes, &back)) << record.job.name;
        EXPECT_EQ(back.state, record.state);
        EXPECT_TRUE(back.job == record.job);
        EXPECT_EQ(back.host, record.host);
        EXPECT_EQ(back.session, record.session);
        EXPECT_EQ(back.process, record.process);
        EXPECT_EQ(back.reference, record.reference);
        EXPECT_EQ(back.markerMade, record.markerMade);
        EXPECT_EQ(back.startSucceeded, record.startSucceeded);
        EXPECT_EQ(back.startResult, record.startResult);
    }
}

// A record that is not whole is no record: the next worker then works the
// job at least once, as without a journal.
TEST(JournalRecord, ThatIsNotWholeIsNone)
{
    char good[kJournalRecordSize];
    ASSERT_TRUE(FormatJournalRecord(Record(JournalState::Started), good));
    char older[kJournalRecordSize];
    ASSERT_TRUE(FormatJournalRecord(Record(JournalState::Begun), older));
    std::string torn(older, sizeof older);
    torn.replace(0, 300, good, 300);   // a write cut after its first 300 bytes
    std::string flipped(good, sizeof good);
    flipped[40] ^= 1;
    std::string cut(good, sizeof good - 1);
    const std::string cases[] = {
        "",
        std::string(kJournalRecordSize, '\0'),
        std::string(kJournalRecordSize, 'x'),
        torn,
        flipped,
        cut,
        "drosmel on ALARM-1, session 1, process 4, since 1, last seen 2\r\n" + std::string(kJournalRecordSize, ' '),
    };
    for (const std::string& bytes : cases) {
        JournalRecord record;
        EXPECT_FALSE(ParseJournalRecord(bytes.data(), bytes.size(), &record)) << bytes.substr(0, 40);
    }
}

// The recovery: the record's state by how the job file stands to it, and
// for an alarm what is known of its reference's marker.
TEST(Recovery, FollowsTheRecordTheJobFileAndTheMarker)
{
    const struct {
        const char* what;
        JournalState state;
        IdentityMatch match;
        const char* reference;
        bool markerMade;
        bool markerExists;
        bool startSucceeded;
        Recovery recovery;
        const char* keptReference;
        bool startFailed;
    } cases[] = {
        {"nothing was in hand", JournalState::None, IdentityMatch::Same, "", false, false, false, Recovery::None, "", false},
        {"the last job finished", JournalState::Finished, IdentityMatch::Same, "r", true, true, true, Recovery::None, "",
         false},
        {"begun, its file gone", JournalState::Begun, IdentityMatch::Gone, "", false, false, false, Recovery::Clear, "",
         false},
        {"started, its file gone", JournalState::Started, IdentityMatch::Gone, "r", true, true, true, Recovery::Clear, "",
         false},
        {"begun, another file of its name", JournalState::Begun, IdentityMatch::Changed, "r", true, true, false,
         Recovery::WorkAsNew, "", false},
        {"started, another file of its name", JournalState::Started, IdentityMatch::Changed, "r", true, true, true,
         Recovery::WorkAsNew, "", false},
        // A module job, or an alarm killed before its first reference.
        {"begun, no reference", JournalState::Begun, IdentityMatch::Same, "", false, false, false, Recovery::WorkAgain,
         "", false},
        {"begun, marker made", JournalState::Begun, IdentityMatch::Same, "6789abcd", true, true, false,
         Recovery::WorkAgain, "6789abcd", false},
        // Killed between the try and the record of the made marker: the
        // marker's absence shows it was not made.
        {"begun, marker tried, none there", JournalState::Begun, IdentityMatch::Same, "6789abcd", false, false, false,
         Recovery::WorkAgain, "6789abcd", false},
        // One that is there may be another alarm's, which took the
        // reference first: a reference of its own is chosen.
        {"begun, marker tried, one there", JournalState::Begun, IdentityMatch::Same, "6789abcd", false, true, false,
         Recovery::WorkAgain, "", false},
        {"started, the program started", JournalState::Started, IdentityMatch::Same, "6789abcd", true, true, true,
         Recovery::ArchiveWithoutStart, "6789abcd", false},
        {"started, a module job", JournalState::Started, IdentityMatch::Same, "", false, false, true,
         Recovery::ArchiveWithoutStart, "", false},
        {"started, the start failed", JournalState::Started, IdentityMatch::Same, "6789abcd", true, true, false,
         Recovery::ArchiveWithoutStart, "6789abcd", true},
    };
    for (const auto& c : cases) {
        JournalRecord record = Record(c.state);
        record.reference = c.reference;
        record.markerMade = c.markerMade;
        record.startSucceeded = c.startSucceeded;
        const RecoveryDecision decision = DecideRecovery(record, c.match, c.markerExists);
        EXPECT_EQ(decision.recovery, c.recovery) << c.what;
        EXPECT_EQ(decision.reference, c.keptReference) << c.what;
        EXPECT_EQ(decision.startFailed, c.startFailed) << c.what;
    }
}

// What becomes of the recovered job's outcome.
TEST(Recovery, ArchivesAStartedJobWithoutAnEffectAndSaysWhatIsWorkedAgain)
{
    JobOutcome alarm;
    alarm.effects.push_back({JobEffect::Kind::WriteText, "\\lum\\log\\r.msg", "text", {}, {}, {}, {}});
    alarm.command = "kbarun.cmd 7001 r 0 Alarm-Jobfile alr";
    alarm.afterStartLine = "Alarm: 7001, Ref: r";
    alarm.madeMarker = "\\lum\\log\\r.l1";
    alarm.row.status = JobStatus::Done;

    RecoveryDecision started;
    started.recovery = Recovery::ArchiveWithoutStart;
    started.line = StartedBeforeLine("\\lum\\start.\\call.job", Record(JournalState::Started));
    for (bool failed : {false, true}) {
        started.startFailed = failed;
        JobOutcome outcome = alarm;
        ApplyRecovery(started, &outcome);
        EXPECT_FALSE(outcome.starts());
        ASSERT_EQ(outcome.effects.size(), 1u);
        EXPECT_EQ(outcome.effects[0].kind, JobEffect::Kind::Log);
        EXPECT_EQ(outcome.effects[0].text, "Jobfile \\lum\\start.\\call.job was started by drosmel on ALARM-1 before it "
                                           "ended; it is archived without a second start");
        EXPECT_TRUE(outcome.afterStartLine.empty());
        EXPECT_TRUE(outcome.madeMarker.empty());   // the marker stays: the alarm was raised
        EXPECT_EQ(outcome.row.status, failed ? JobStatus::Error : JobStatus::Done);
    }

    RecoveryDecision again;
    again.recovery = Recovery::WorkAgain;
    again.line = WorkedAgainLine("\\lum\\start.\\call.job", Record(JournalState::Begun));
    JobOutcome outcome = alarm;
    ApplyRecovery(again, &outcome);
    EXPECT_TRUE(outcome.starts());
    ASSERT_EQ(outcome.effects.size(), 2u);
    EXPECT_EQ(outcome.effects[0].text, "Jobfile \\lum\\start.\\call.job is worked again after drosmel on ALARM-1 "
                                       "ended while working it; its program may have been started once before");
    // One that starts nothing (refused, invalid) has nothing to say of it.
    JobOutcome refused;
    refused.effects.push_back({JobEffect::Kind::Log, {}, "Jobfile x refused: y", {}, {}, {}, {}});
    ApplyRecovery(again, &refused);
    EXPECT_EQ(refused.effects.size(), 1u);
}

}  // namespace
