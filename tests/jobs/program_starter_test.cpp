// The program starter under Wine: queued starts reach the real stand-ins
// with their exact command lines and show modes, a hold keeps its thread's
// starts until it ends (and the wait before the end waits for it), and a
// start that cannot be made reports so.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jobs/program_starter.h"
#include "tests/support/test_env.h"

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

TEST_F(ProgramStarterTest, QueuedStartsAreMadeWithTheirCommandLinesAndShowModes)
{
    QueueProgramStart("qro.exe first  -s1a ", 6);
    QueueProgramStart("lumque.exe postjob 1 second", 0);
    QueueProgramStart("notepad.exe \\lum\\log\\drosmel.log", SW_SHOW);
    EXPECT_TRUE(FinishQueuedStarts(10000));

    const Started expected = {
        {6, "qro.exe first  -s1a "}, {0, "lumque.exe postjob 1 second"}, {SW_SHOW, "notepad.exe \\lum\\log\\drosmel.log"}};
    EXPECT_EQ(expected, WaitForStarts(3));
    // Nothing left: the wait ends at once.
    EXPECT_TRUE(FinishQueuedStarts(0));
}

TEST_F(ProgramStarterTest, HoldKeepsItsThreadsStartsUntilTheOutermostHoldEnds)
{
    {
        ProgramStartHold outer;
        QueueProgramStart("qro.exe outer", 6);
        {
            ProgramStartHold inner;
            QueueProgramStart("qro.exe inner", 6);
        }
        // The wait for the end of the hold runs out.
        EXPECT_FALSE(FinishQueuedStarts(200));
        Sleep(1000);
        EXPECT_TRUE(testenv::ReadStandinCalls().empty());
    }
    EXPECT_TRUE(FinishQueuedStarts(10000));
    const Started expected = {{6, "qro.exe outer"}, {6, "qro.exe inner"}};
    EXPECT_EQ(expected, WaitForStarts(2));
}

// The watcher's job in hand ends its hold only after its row sends, which
// the waiting window's thread must serve meanwhile.
TEST_F(ProgramStarterTest, WaitBeforeTheEndWaitsForAHoldOnAnotherThreadAndServesItsSends)
{
    HWND window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    std::atomic<bool> holdEnding{false};
    std::thread watcher([&] {
        ProgramStartHold hold;
        QueueProgramStart("qro.exe in hand", 6);
        Sleep(300);
        SendMessageA(window, WM_NULL, 0, 0);
        holdEnding = true;
    });
    Sleep(100);
    EXPECT_TRUE(FinishQueuedStarts(5000));
    EXPECT_TRUE(holdEnding);
    watcher.join();
    DestroyWindow(window);
    const Started expected = {{6, "qro.exe in hand"}};
    EXPECT_EQ(expected, WaitForStarts(1));
}

TEST_F(ProgramStarterTest, StartsThatCannotBeMadeReportFailure)
{
    EXPECT_FALSE(StartProgram("no-such-program-here.exe x", 6));
    // Longer than any command line Windows takes: never started cut.
    EXPECT_FALSE(StartProgram(("qro.exe " + std::string(33000, 'x')).c_str(), 6));
    EXPECT_TRUE(StartProgram("qro.exe made", 6));
    const Started expected = {{6, "qro.exe made"}};
    EXPECT_EQ(expected, WaitForStarts(1));
    Sleep(1000);
    EXPECT_EQ(1u, testenv::ReadStandinCalls().size());
}

}  // namespace
