// Which lines of the log are events: one table of lines, each made by the
// code that writes it where that code can be called here, the others as
// the watcher writes them, with the event each is (or none). The real
// program raises each of them under Wine in tests/e2e/events_test.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "jobs/event_report.h"
#include "jobs/log_outage.h"
#include "jobs/program_run.h"
#include "settings/settings_store.h"

namespace {

// The role goes in as a pointer because it may be null. The table below passes both roles and
// null, and each of the three lines must come out as the same event.
std::string StartLine(const FolderRole* role)
{
    // Fixed values stand in for a real run, so the line is the same on every machine and in every
    // session.
    RunFacts run;
    run.version = "1.6";
    run.workingFolder = "C:\\";
    run.process = 4242;
    run.session = 1;
    // The size passed below is sizeof of the array itself; were this a pointer, sizeof would give
    // the size of the pointer. The return copies the text into a std::string before the array goes
    // out of scope.
    char line[1024];
    FormatStartLine(line, sizeof line, run, role, "\\lum\\start");
    return line;
}

// Called once for each cause the table lists. The wording may differ with the cause, but the event
// must be Ended both times.
std::string EndLine(EndCause cause)
{
    RunFacts run;
    run.version = "1.6";
    run.process = 4242;
    run.session = 1;
    char line[1024];
    FormatEndLine(line, sizeof line, run, cause);
    return line;
}

// Makes a line for exactly one changed setting: the second set is a copy of the first, and one
// field is altered before both go to the formatter.
std::string SettingsLine()
{
    WatchSettings before = {"\\lum\\start", "*.job", "\\lum\\start\\done", "\\lum\\start\\error", 2, 500};
    WatchSettings after = before;
    // The new value must differ from the one in the initialiser above, or the two sets would be
    // equal and there would be no change to tell. 5 is neither of the two numbers given there.
    after.WatchTimeout = 5;
    char line[1024];
    FormatSettingsChange(line, sizeof line, before, after);
    return line;
}

// Named objects, because StartLine takes an address and an enumerator has none. At namespace scope
// they outlive every call that points to them.
const FolderRole kWorking = FolderRole::Working;
const FolderRole kStandby = FolderRole::Standby;

// One row: a whole line of the log as it is written, and the event expected of it. The event is a
// pointer so that null can mean none without an enumerator set aside for it.
struct LineCase {
    std::string line;
    const DrosmelEvent* event;   // null: no event
};

// One object for each event the rows name, so that a row can hold its address. A new event needs
// its constant here before a row can expect it.
const DrosmelEvent kStarted = DrosmelEvent::Started, kEnded = DrosmelEvent::Ended,
                   kStandingBy = DrosmelEvent::StandingBy, kSettingsChanged = DrosmelEvent::SettingsChanged,
                   kMissing = DrosmelEvent::WatchFolderMissing, kBack = DrosmelEvent::WatchFolderBack,
                   kConflict = DrosmelEvent::WatchFolderConflict, kUnlocked = DrosmelEvent::LockUnusable,
                   kTookOver = DrosmelEvent::TookOver, kSilent = DrosmelEvent::HolderSilent,
                   kHeld = DrosmelEvent::JobFileHeld, kPassedOver = DrosmelEvent::JobFilePassedOver,
                   kStuck = DrosmelEvent::JobFileStuck, kStartFailed = DrosmelEvent::StartFailed,
                   kHandOff = DrosmelEvent::HandOffNotWritten, kSettingsNotWritten = DrosmelEvent::SettingsNotWritten,
                   kWatcherStuck = DrosmelEvent::WatcherStuck, kLockBusy = DrosmelEvent::LockBusy,
                   kLockLost = DrosmelEvent::LockLost, kHeldAgain = DrosmelEvent::LockHeldAgain,
                   kRecovered = DrosmelEvent::JobRecovered, kRowJournal = DrosmelEvent::RowJournalFailed;

TEST(EventReport, EveryLineThatTellsAChangeOfStateIsItsEventAndNoOtherLineIsOne)
{
    // Rows made by StartLine, EndLine and SettingsLine follow the formatters when their wording
    // changes. A row typed out as text does not, so it has to be altered together with the message
    // it copies.
    const LineCase cases[] = {
        {StartLine(&kWorking), &kStarted},
        {StartLine(&kStandby), &kStarted},
        {StartLine(nullptr), &kStarted},
        {EndLine(EndCause::Exit), &kEnded},
        {EndLine(EndCause::SessionEnds), &kEnded},
        {"Standby: \\lum\\start is worked by drosmel on ALARM1, session 1, since 19.12.2026, 05:40:00 (process 42)",
         &kStandingBy},
        {"Standby: \\lum\\start is worked by another drosmel", &kStandingBy},
        {SettingsLine(), &kSettingsChanged},
        {"Watch directory \\lum\\start not found", &kMissing},
        {"Watch directory \\lum\\start is there again", &kBack},
        {"Watch directory \\lum\\start is also the done directory; no job is worked", &kConflict},
        {"Lock file of \\lum\\start cannot be used (error 5); its jobs are worked without it, and another drosmel "
         "may work them too",
         &kUnlocked},
        {"Took over \\lum\\start from drosmel on ALARM1, session 1, since 19.12.2026, 05:40:00", &kTookOver},
        {"Standby: drosmel on ALARM1, session 1, since 19.12.2026, 05:40:00, which holds \\lum\\start, has not been "
         "seen since 19.12.2026, 05:41:10",
         &kSilent},
        {"Jobfile \\lum\\start.\\call.job is held open by another program; it waits", &kHeld},
        {"Jobfile nul.job is passed over: its name is that of a device", &kPassedOver},
        {"Jobfile a.job is passed over: its path is too long", &kPassedOver},
        {"Jobfile \\lum\\start.\\??.job is passed over: it cannot be opened (error 2)", &kPassedOver},
        {"Jobfile \\lum\\start.\\job.job could not be deleted either; it is not worked again until it changes", &kStuck},
        {"Jobfile \\lum\\start.\\same.job could not be moved to \\lum\\start\\done.\\_same(9999).job: every numbered "
         "name is taken; it stays and is not worked again until it changes",
         &kStuck},
        {"Jobfile \\lum\\start.\\q.job: qro.exe qmod 1  could not be started (error 2)", &kStartFailed},
        {"Jobfile C:\\lum\\start.\\a.job: kbarun.cmd 7001 a1b2c3d4 0 Alarm-Jobfile alr could not be started (error 2)",
         &kStartFailed},
        {"Alarm file \\lum\\log\\a1b2c3d4.msg could not be written", &kHandOff},
        {"Settings could not be written to C:\\windows\\drosmel.ini (error 5)", &kSettingsNotWritten},
        {"Watcher stuck for 60 s in the start of a program; \\lum\\start is handed over", &kWatcherStuck},
        {"Standby: lock file of \\lum\\start cannot be used now (error 32); no job is worked until it can", &kLockBusy},
        {"Lock of \\lum\\start lost: its lock file was replaced or removed, or the hold could not be proved (error "
         "1006); no job is worked until it is held again",
         &kLockLost},
        {"Works \\lum\\start", &kHeldAgain},
        {"Holds the lock of \\lum\\start again", &kHeldAgain},
        {"Jobfile \\lum\\start.\\a.job was started by drosmel on ALARM1 before it ended; it is archived without a "
         "second start",
         &kRecovered},
        {"Jobfile \\lum\\start.\\a.job is worked again after drosmel on ALARM1 ended while working it; its program "
         "may have been started once before",
         &kRecovered},
        {"Row journal \\lum\\start.\\drosmel.rows could not be written (error 32); a drosmel standing by does not "
         "show this row",
         &kRowJournal},
        {"Row journal \\lum\\start.\\drosmel.rows could not be read (error 32); it is read again at the next pass",
         &kRowJournal},
        {"Row journal \\lum\\start.\\drosmel.rows is a link or has more than one name; it is not written",
         &kRowJournal},
        // Lines of jobs that went well, or of the job's own values, are none.
        {"Alarm: 7001, Ref: a1b2c3d4, Job: call.job, Voice: 0, Msg: Fire", nullptr},
        {"Start command qro.exe qmod 1 ", nullptr},
        {"No valid job type defined", nullptr},
        {"Jobfile \\lum\\start.\\q.job refused: s1 holds a control character or one of & | < > ^ % \"", nullptr},
        {"Failed to open message file \\lum\\log\\a1b2c3d4.msg for writing", nullptr},
        {"Archive directory \\lum\\start\\done was missing; it is created again", nullptr},
        {"Jobfile \\lum\\start.\\job.job could not be moved to \\lum\\start\\done.\\_job.job", nullptr},
        // Lines of the lock and the row journal that change no state.
        {"Jobfile \\lum\\start.\\a.job was gone before it could be archived", nullptr},
        {"Row journal \\lum\\start.\\drosmel.rows: 40 bytes at 512 hold no whole row; they are skipped", nullptr},
        // A job's name that reads like another line stays the line it is in.
        {"Alarm: 7001, Ref: x, Job: Watch directory x not found.job, Voice: 0, Msg: m", nullptr},
        {"Jobfile \\lum\\start.\\drosmel 1.6 started in x.job is held open by another program; it waits", &kHeld},
        {"", nullptr},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        const EventKind* kind = EventOfLine(c.line.c_str());
        // A row without an event ends here, since the checks further down read through both
        // pointers. The name is streamed only when the expectation fails, and then kind is not
        // null.
        if (!c.event) {
            EXPECT_EQ(kind, nullptr) << kind->name;
            continue;
        }
        // ASSERT rather than EXPECT, because the next line reads through kind. It leaves the whole
        // test, so the rows after a line without its event are not checked in that run.
        ASSERT_NE(kind, nullptr);
        EXPECT_EQ(kind->event, *c.event) << kind->name;
    }
}

TEST(EventReport, EachEventHasItsIdItsLevelAndAName)
{
    // Both sets live across the whole loop: insert reports false in its second member when the
    // value is already there, which is how a duplicate shows.
    std::set<DWORD> ids;
    std::set<std::string> names;
    for (const EventKind& kind : kEventKinds) {
        SCOPED_TRACE(kind.name);
        // Windows keeps the event's code in the low 16 bits of an ID, with severity and facility
        // above them. The mask makes 0x400003E9 and 0x800003E9 count as the same ID, 1001, though
        // the full values differ.
        EXPECT_TRUE(ids.insert(kind.id & 0xFFFF).second) << "an event ID twice";
        EXPECT_TRUE(names.insert(kind.name).second);
        const WORD type = EventLogTypeOf(kind.level);
        // Any level that is neither Error nor Warning is expected to give the information type, so
        // a further level would need a branch here and in the check of the number ranges.
        EXPECT_EQ(type, kind.level == EventLevel::Error     ? EVENTLOG_ERROR_TYPE
                        : kind.level == EventLevel::Warning ? EVENTLOG_WARNING_TYPE
                                                            : EVENTLOG_INFORMATION_TYPE);
        // The IDs by level: information 1000s, warnings 2000s, errors 3000s.
        const DWORD shown = kind.id & 0xFFFF;
        // Whole-number division leaves the thousands: 2004 / 1000 is 2, so a warning may have any
        // ID from 2000 to 2999.
        EXPECT_EQ(shown / 1000, kind.level == EventLevel::Error ? 3u : kind.level == EventLevel::Warning ? 2u : 1u);
    }
}

// The text before the first star must begin the line and the text after the last star must end it;
// without a star the two must be equal. A star may stand for nothing: in "Took over  from " both
// do.
TEST(EventReport, APatternFitsTheWholeLineWithAnyTextForEachStar)
{
    // Two rows guard the search for repeated pieces. "abab" fits "*ab" only if the last piece is
    // matched at the end, not at its first place. "ab" does not fit "*ab*ab", because two pieces
    // may not share the same characters.
    const struct {
        const char* line;
        const char* pattern;
        bool fits;
    } cases[] = {
        {"Took over a from b", "Took over * from *", true},
        {"Took over  from ", "Took over * from *", true},
        {"Took over a from b and more", "Took over * from *", true},
        {"Took over a", "Took over * from *", false},
        {"I took over a from b", "Took over * from *", false},
        {"Jobfile a: b could not be started (error 2)", "Jobfile *: * could not be started (error *)", true},
        {"Jobfile a: b could not be started (error 2) again", "Jobfile *: * could not be started (error *)", false},
        {"Jobfile a could not be started (error 2)", "Jobfile *: * could not be started (error *)", false},
        // The piece between two stars may stand more than once.
        {"x from y from z", "* from *", true},
        {"abab", "*ab", true},
        {"ab", "*ab*ab", false},
        {"exact", "exact", true},
        {"exact!", "exact", false},
    };
    for (const auto& c : cases) EXPECT_EQ(FitsLinePattern(c.line, c.pattern), c.fits) << c.line << " / " << c.pattern;
}

TEST(LogOutage, ItsTextsNameTheLogTheErrorAndTheLinesLost)
{
    LogOutage outage;
    outage.error = 3;
    // A tm counts years from 1900 and months from 0, so 126 and 11 are December 2026. The seconds
    // are not set here, and the texts below expect them as 00.
    outage.since.tm_year = 126;
    outage.since.tm_mon = 11;
    outage.since.tm_mday = 19;
    outage.since.tm_hour = 5;
    outage.since.tm_min = 40;
    char text[512];
    FormatLogOutageText(text, sizeof text, "\\lum\\log\\drosmel.log", outage);
    // This text is for the beginning of an outage: it has the error but neither a time nor a
    // count, so lostLines need not be set yet.
    EXPECT_STREQ(text, "Activity log \\lum\\log\\drosmel.log cannot be written (error 3); its lines are lost until it can");
    // One lost line takes the singular, "1 line" and "was"; the 12 further down take "lines" and
    // "were". Both words have to change together.
    outage.lostLines = 1;
    FormatLogBackLine(text, sizeof text, "\\lum\\log\\drosmel.log", outage);
    EXPECT_STREQ(text, "Activity log \\lum\\log\\drosmel.log can be written again; 1 line since 19.12.2026, 05:40:00 "
                       "was lost (error 3)");
    outage.lostLines = 12;
    // The same buffer is written over each time, so each text is compared before the next call.
    FormatLogBackLine(text, sizeof text, "\\lum\\log\\drosmel.log", outage);
    EXPECT_STREQ(text, "Activity log \\lum\\log\\drosmel.log can be written again; 12 lines since 19.12.2026, "
                       "05:40:00 were lost (error 3)");
}

}  // namespace
