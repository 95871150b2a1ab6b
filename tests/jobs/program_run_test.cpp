// The lines of a run: the start with what the drosmel is to its watch
// folder, one phrase per role; the end with its cause, one per cause; the
// version as the program's own resource gives it.
#include <gtest/gtest.h>

#include <string>

#include "jobs/event_report.h"
#include "jobs/program_run.h"

namespace {

// Supplies one fixed run to the tests of the start and end lines, so that each expected line can
// begin with the same written-out "drosmel 1.6 (process 4242, session 2)". Their tables pair a
// role or a cause with the words that follow. The version here is plain input; the last test reads
// the real one from the running program.
RunFacts AnyRun()
{
    RunFacts run;
    run.version = "1.6";
    run.workingFolder = "D:\\";
    run.process = 4242;
    run.session = 2;
    return run;
}

TEST(ProgramRun, TheStartTellsVersionWorkingFolderProcessSessionAndRole)
{
    const struct {
        FolderRole role;
        const char* says;
    } cases[] = {
        {FolderRole::Working, "it works \\lum\\start"},
        {FolderRole::Unlocked, "it works \\lum\\start without its lock file"},
        {FolderRole::Standby, "it stands by for \\lum\\start, which another drosmel works"},
        {FolderRole::HolderSilent, "it stands by for \\lum\\start, whose worker has not been seen for a minute"},
        {FolderRole::Missing, "it waits for \\lum\\start, which is not there"},
        {FolderRole::Conflict, "it works no job: \\lum\\start is also an archive or the log folder"},
        {FolderRole::Waiting, "it stands by for \\lum\\start, whose lock file cannot be used now"},
        {FolderRole::Lost, "it works no job until it holds the lock of \\lum\\start again"},
        {FolderRole::HandedOver, "it works no job: it handed \\lum\\start over while its watcher was stuck"},
    };
    // This holds only while Count stays the last enumerator: a role added before it stops the
    // build until the table has a row more.
    static_assert(sizeof cases / sizeof cases[0] == static_cast<size_t>(FolderRole::Count), "every role");
    for (const auto& c : cases) {
        char line[512];
        FormatStartLine(line, sizeof line, AnyRun(), &c.role, "\\lum\\start");
        EXPECT_EQ(std::string(line), std::string("drosmel 1.6 (process 4242, session 2) started in D:\\; ") + c.says);
    }
    char line[512];
    // The role is passed by address so that it can be left out: with null the line ends after the
    // working folder, without "; ".
    FormatStartLine(line, sizeof line, AnyRun(), nullptr, "\\lum\\start");
    EXPECT_STREQ(line, "drosmel 1.6 (process 4242, session 2) started in D:\\");
}

TEST(ProgramRun, TheEndTellsItsCause)
{
    const struct {
        EndCause cause;
        const char* says;
    } cases[] = {
        {EndCause::Exit, "Exit"},
        {EndCause::CloseOrEscape, "Escape or the window's close"},
        {EndCause::AskedFromOutside, "asked by another program (the setup asks so)"},
        {EndCause::SessionEnds, "the Windows session ends"},
    };
    static_assert(sizeof cases / sizeof cases[0] == static_cast<size_t>(EndCause::Count), "every cause");
    for (const auto& c : cases) {
        char line[512];
        FormatEndLine(line, sizeof line, AnyRun(), c.cause);
        EXPECT_EQ(std::string(line), std::string("drosmel 1.6 (process 4242, session 2) ended: ") + c.says);
        // The event is found from the line's text alone, so a change of wording can lose it.
        // ASSERT keeps the next check from using a null result.
        ASSERT_NE(EventOfLine(line), nullptr);
        EXPECT_EQ(EventOfLine(line)->event, DrosmelEvent::Ended);
    }
}

TEST(ProgramRun, TheVersionIsTheProgramsOwn)
{
    char version[32];
    // A null name gives the handle of the running executable, so this test program must itself
    // carry a version resource with the project's version.
    ASSERT_TRUE(FormatModuleVersion(version, sizeof version, GetModuleHandleA(nullptr)));
    EXPECT_STREQ(version, DROSMEL_PROJECT_VERSION);
}

}  // namespace
