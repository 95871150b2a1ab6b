// Starting programs under Wine: a start reaches the real stand-in with its
// exact command line and show mode, and a start that cannot be made says so
// with the platform's reason.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <utility>

#include "base/program_start.h"
#include "tests/harness/test_env.h"

namespace {

using namespace std::chrono_literals;

using Started = std::multiset<std::pair<int, std::string>>;

Started WaitForStarts(size_t count)
{
    testenv::WaitUntil([&] { return testenv::ReadStandinCalls().size() >= count; }, 30s);
    Started started;
    for (const auto& call : testenv::ReadStandinCalls()) started.insert({call.showMode, call.command});
    return started;
}

class ProgramStarterTest : public ::testing::Test {
protected:
    void SetUp() override { testenv::ClearStandinCalls(); }
};

TEST_F(ProgramStarterTest, StartsReachTheProgramWithTheirCommandLinesAndShowModes)
{
    EXPECT_TRUE(StartProgram("qro.exe first  -s1a ", 6));
    EXPECT_TRUE(StartProgram("lumque.exe postjob 1 second", 0));
    EXPECT_TRUE(StartProgram("notepad.exe \\lum\\log\\drosmel.log", SW_SHOW));
    EXPECT_TRUE(StartProgram("kbarun.cmd 7001 12345678 0 Alarm-Jobfile alr", 0));
    Started started = WaitForStarts(4);
    // The batch stand-in is started by the interpreter: its show mode is the
    // interpreter's, so only its command line counts.
    Started comparable;
    for (const auto& [mode, command] : started) comparable.insert({command.rfind("kbarun", 0) == 0 ? 0 : mode, command});
    const Started expected = {{6, "qro.exe first  -s1a "},
                              {0, "lumque.exe postjob 1 second"},
                              {SW_SHOW, "notepad.exe \\lum\\log\\drosmel.log"},
                              {0, "kbarun.cmd 7001 12345678 0 Alarm-Jobfile alr"}};
    EXPECT_EQ(expected, comparable);
}

TEST_F(ProgramStarterTest, StartsThatCannotBeMadeSayWhy)
{
    EXPECT_FALSE(StartProgram("no-such-program-here.exe x", 6));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Longer than any command line Windows takes: never started cut.
    EXPECT_FALSE(StartProgram(("qro.exe " + std::string(33000, 'x')).c_str(), 6));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_TRUE(StartProgram("qro.exe made", 6));
    const Started expected = {{6, "qro.exe made"}};
    EXPECT_EQ(expected, WaitForStarts(1));
    Sleep(1000);
    EXPECT_EQ(1u, testenv::ReadStandinCalls().size());
}

// Only Wine's passing failure is tried again; any other failure, also one
// such as a denied or shared file, is told at once.
TEST(ProgramStart, OnlyAFailureThatPassesIsTriedAgain)
{
    EXPECT_TRUE(StartMayBeRetried(ERROR_INTERNAL_ERROR));
    const DWORD others[] = {ERROR_FILE_NOT_FOUND,    ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                            ERROR_SHARING_VIOLATION, ERROR_NOT_ENOUGH_MEMORY, ERROR_BAD_EXE_FORMAT,
                            ERROR_INVALID_PARAMETER, 740 /* elevation required */};
    for (DWORD error : others) EXPECT_FALSE(StartMayBeRetried(error)) << error;
}

}  // namespace
