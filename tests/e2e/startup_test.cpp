// Start-up of the real drosmel.exe: a start is refused when a top-level
// window bears the main window's title (any letter case, any class, any
// process, also a hidden one). The refused start restores that window,
// brings it forward, ends with status 0 and reads or writes no file.
#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace testenv;

// Every file and directory of the drive with its bytes and its time of last
// writing, and the same for the settings file.
using Snapshot = std::map<std::string, std::string>;

std::string LastWrite(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return "missing";
    return std::to_string(data.ftLastWriteTime.dwHighDateTime) + ":" + std::to_string(data.ftLastWriteTime.dwLowDateTime);
}

void AddTree(const std::string& dir, Snapshot& snapshot)
{
    for (const std::string& name : ListDir(dir)) {
        // The running drosmel renews its line in the lock file while it
        // works the folder, and adds its rows to its row journal; those are
        // its own writes, not the refused start's.
        if (Lower(name) == "drosmel.lock" || Lower(name) == "drosmel.rows") continue;
        const std::string path = dir + "\\" + name;
        if (IsDirectory(path)) {
            snapshot[path + "\\"] = LastWrite(path);
            AddTree(path, snapshot);
        } else {
            snapshot[path] = LastWrite(path) + " " + ReadFileBytes(path).value_or("<unreadable>");
        }
    }
}

Snapshot TakeSnapshot()
{
    Snapshot snapshot;
    AddTree(Drive(), snapshot);
    snapshot["settings"] = LastWrite(SettingsFilePath()) + " " + ReadFileBytes(SettingsFilePath()).value_or("<none>");
    return snapshot;
}

// The refused start restores a window of this very thread, so the thread
// serves its messages while it waits.
std::optional<DWORD> WaitForExitPumping(DrosmelProcess& process, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (std::optional<DWORD> code = process.WaitForExit(20ms)) return code;
        PumpPending();
    }
    return std::nullopt;
}

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With \lum in place a start that got as far as loading its
        // settings would make the watch, done and error directories.
        ResetJobDrive();
    }
    void TearDown() override { DeleteSettingsFile(); }
};

TEST_F(Startup, SecondStartRestoresTheMinimisedFirstAndTouchesNoFile)
{
    DrosmelProcess first;
    HWND main = first.StartAndWait();
    ASSERT_TRUE(main);
    ASSERT_TRUE(IsDirectory(kLum.error));
    // Asked again while it has not taken: a window that has only just shown
    // itself may not yet take it under load.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!IsIconic(main)) ShowWindow(main, SW_MINIMIZE);
            return IsIconic(main) != 0;
        },
        10s));

    // State that a second load of the settings would change: a zero
    // time-out is written back as 2, a missing directory is made.
    WritePrivateProfileStringA("Config", "WatchTimeout", "0", "drosmel.ini");
    ASSERT_TRUE(RemoveDirectoryA(kLum.error.c_str()));
    const Snapshot before = TakeSnapshot();

    DrosmelProcess second;
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(std::optional<DWORD>(0), second.WaitForExit(15s));

    EXPECT_TRUE(WaitUntil([&] { return !IsIconic(main) && IsWindowVisible(main); }, 5s));
    EXPECT_TRUE(first.Running());
    EXPECT_EQ(before, TakeSnapshot());
    EXPECT_FALSE(Exists(kLum.error));

    EXPECT_TRUE(first.Exit());
}

LRESULT CALLBACK OtherProgramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateOtherProgramWindow(const char* title, int show)
{
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = OtherProgramProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SomeOtherProgramsWindow";
        RegisterClassA(&wc);
        registered = true;
    }
    HWND window = CreateWindowExA(0, "SomeOtherProgramsWindow", title, WS_OVERLAPPEDWINDOW, 50, 50, 400, 300, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window && show != SW_HIDE) ShowWindow(window, show);
    return window;
}

// The main window's title with each letter changed by `change`.
std::string TitleIn(int (*change)(int))
{
    std::string title = MainWindowTitle();
    for (char& c : title) c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return title;
}

TEST_F(Startup, AnyWindowWithTheTitleInAnyLetterCaseRefusesTheStart)
{
    struct Case {
        const char* name;
        int (*letters)(int);
        int show;
    };
    const Case cases[] = {
        {"swapped letter case, hidden", [](int c) { return std::isupper(c) ? std::tolower(c) : std::toupper(c); },
         SW_HIDE},
        {"exact title, maximised", [](int c) { return c; }, SW_MAXIMIZE},
        {"lower case, minimised", [](int c) { return std::tolower(c); }, SW_MINIMIZE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND other = CreateOtherProgramWindow(TitleIn(c.letters).c_str(), c.show);
        ASSERT_TRUE(other);
        const Snapshot before = TakeSnapshot();

        DrosmelProcess refused;
        ASSERT_TRUE(refused.Start());
        EXPECT_EQ(std::optional<DWORD>(0), WaitForExitPumping(refused, 15s));

        EXPECT_TRUE(IsWindowVisible(other));
        EXPECT_FALSE(IsIconic(other));
        EXPECT_FALSE(IsZoomed(other));
        EXPECT_EQ(before, TakeSnapshot());
        EXPECT_FALSE(Exists(SettingsFilePath()));
        EXPECT_FALSE(Exists(kLum.watch));
        DestroyWindow(other);
    }
}

TEST_F(Startup, ASimilarTitleIsNoRunningInstance)
{
    HWND other = CreateOtherProgramWindow((MainWindowTitle() + " 2").c_str(), SW_SHOW);
    ASSERT_TRUE(other);
    DrosmelProcess app;
    ASSERT_TRUE(app.Start());
    ASSERT_TRUE(app.WaitForMainWindow(20s));
    EXPECT_TRUE(Exists(SettingsFilePath()));
    EXPECT_TRUE(app.Exit());
    DestroyWindow(other);
}

// A standard user cannot write the Windows directory: the start says so in
// one line, and the defaults are in force all the same.
TEST_F(Startup, SettingsThatCannotBeWrittenAreToldInOneLine)
{
    // A directory where the file should be: every write of it fails.
    ASSERT_TRUE(CreateDirectoryA(SettingsFilePath().c_str(), nullptr));
    DrosmelProcess app;
    ASSERT_TRUE(app.StartAndWait());
    EXPECT_TRUE(app.Exit());
    RemoveDirectoryA(SettingsFilePath().c_str());
    const std::vector<std::string> messages = LogMessages();
    ASSERT_EQ(messages.size(), 1u);
    const std::string prefix = "Settings could not be written to " + SettingsFilePath() + " (error ";
    EXPECT_EQ(messages[0].substr(0, prefix.size()), prefix) << messages[0];
    EXPECT_TRUE(IsDirectory(kLum.done));
}

// No watch directory: the job list's frame says so, and the log once; once
// the directory is there the frame has its caption back and the log says
// so. The title stays.
TEST_F(Startup, AMissingWatchDirectoryIsShownInTheJobListsFrame)
{
    WriteFileBytes(SettingsFilePath(), "[Config]\r\nWatchDir=\\elsewhere\\start\r\nWatchTimeout=1\r\n");
    RemoveTree("\\elsewhere");
    DrosmelProcess app;
    ASSERT_TRUE(app.StartAndWait());
    EXPECT_TRUE(WaitUntil([&] { return app.FrameCaption() == "Watch directory not found: \\elsewhere\\start"; }, 10s))
        << app.FrameCaption();
    EXPECT_EQ(WindowText(app.mainWindow()), MainWindowTitle());
    Sleep(2500);   // more passes: no further line

    MakeDirs("\\elsewhere\\start");
    EXPECT_TRUE(WaitUntil([&] { return app.FrameCaption() == "Received alarm jobfiles for starting an alarm"; }, 10s))
        << app.FrameCaption();
    EXPECT_TRUE(app.Exit());
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Watch directory \\elsewhere\\start not found",
                                                       "Watch directory \\elsewhere\\start is there again"}));
    RemoveTree("\\elsewhere");
}

}  // namespace
