// Starting programs under Wine: a start reaches the real stand-in with its
// exact command line and show mode, a start that cannot be made says so
// with the platform's reason, and a batch script that the command
// interpreter would not find is not reported as started.
#include <windows.h>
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

// PATH without this drive's \bin, for as long as it lives: kbarun.cmd then
// lies only beside this program (and drosmel.exe), where a start looks
// for a program first and the command interpreter never looks.
class PathWithoutBin {
public:
    PathWithoutBin()
    {
        char value[32768] = {};
        const DWORD n = GetEnvironmentVariableA("PATH", value, sizeof value);
        m_path = n > 0 && n < sizeof value ? value : "";
        const std::string bin = testenv::Lower(testenv::Drive() + "\\bin");
        std::string narrowed;
        for (size_t at = 0; at <= m_path.size();) {
            size_t end = m_path.find(';', at);
            if (end == std::string::npos) end = m_path.size();
            const std::string folder = m_path.substr(at, end - at);
            if (!folder.empty() && testenv::Lower(folder) != bin && testenv::Lower(folder) != bin + "\\")
                narrowed += (narrowed.empty() ? "" : ";") + folder;
            at = end + 1;
        }
        SetEnvironmentVariableA("PATH", narrowed.c_str());
    }
    ~PathWithoutBin() { SetEnvironmentVariableA("PATH", m_path.c_str()); }
    PathWithoutBin(const PathWithoutBin&) = delete;
    PathWithoutBin& operator=(const PathWithoutBin&) = delete;

private:
    std::string m_path;
};

// A batch script is run by the command interpreter, which looks for it
// again by the name it was given, in the current directory and the PATH
// folders only. Found only beside this program, it is started "well" and
// never runs: the interpreter ends at once with 9009 and nothing is
// recorded. StartProgram says it cannot be started instead; back on PATH,
// it starts.
TEST_F(ProgramStarterTest, AScriptTheInterpreterWouldNotFindIsNotReportedAsStarted)
{
    const std::string command = "kbarun.cmd 7001 nowhere1 0 Alarm-Jobfile alr";
    {
        PathWithoutBin narrowed;
        PROCESS_INFORMATION started = {};
        ASSERT_TRUE(testenv::Launch(command, &started)) << "the platform no longer starts it: the fixture shows nothing";
        EXPECT_EQ(WaitForSingleObject(started.hProcess, 30000), WAIT_OBJECT_0);
        DWORD code = 0;
        GetExitCodeProcess(started.hProcess, &code);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
        EXPECT_EQ(code, 9009u);

        EXPECT_FALSE(StartProgram(command.c_str(), 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
    Sleep(1000);
    EXPECT_TRUE(testenv::ReadStandinCalls().empty());
    EXPECT_TRUE(StartProgram(command.c_str(), 0));
    const Started expected = {{-1, command}};
    EXPECT_EQ(expected, WaitForStarts(1));
}

// The scripts the interpreter looks for anew: a .cmd or .bat named without
// a folder or drive.
TEST(ProgramStart, ScriptsNamedAloneAreTheInterpretersToFind)
{
    const std::pair<const char*, bool> cases[] = {
        {"kbarun.cmd 7001 12345678 0 Alarm-Jobfile alr", true},
        {"KBARUN.CMD 7001", true},
        {"report.bat", true},
        {"\\kb_web\\bin\\kbphp.bat report.php", false},
        {"C:kbarun.cmd 7001", false},
        {"bin/kbarun.cmd 7001", false},
        {"\"kbarun.cmd\" 7001", false},
        {"qro.exe callout 1 ", false},
        {"kbarun.cmdx 7001", false},
        {".cmd", false},
        {"", false},
    };
    for (const auto& [command, alone] : cases) EXPECT_EQ(IsScriptNamedAlone(command), alone) << command;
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
