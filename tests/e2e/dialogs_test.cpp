// End to end: the real drosmel.exe, started from \bin with the drive root as
// its current directory, driven from outside like a user would: its Settings
// and About dialogs opened from the running program, their controls
// operated, the program ended with its Exit button. Each window is captured
// from the screen as a 24-bit BMP: into %DROSMEL_SCREENSHOT_DIR% when set
// (tools/make_screenshots.sh turns them into the README's PNGs), else into
// \shots on the test drive.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "jobs/job_file.h"
#include "res/resource.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"

namespace {

using namespace std::chrono_literals;
using testenv::CaptureWindow;
using testenv::CrLf;
using testenv::DropJob;
using testenv::ItemText;
using testenv::kLum;
using testenv::PressButton;
using testenv::SetItemText;
using testenv::WaitForWindowGone;

// Lets a window that just appeared or changed finish painting.
void LetPaint()
{
    Sleep(700);
}

// The watch directory the Settings dialog is given.
const std::string kNextWatchDir = "\\lum\\next";

std::vector<std::string> IniLines()
{
    return testenv::ReadLines(testenv::SettingsFilePath());
}

class Dialogs : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::ResetJobDrive();
        testenv::MakeDirs(kNextWatchDir);
        testenv::RemoveTree("\\alarm.job");
    }
};

TEST_F(Dialogs, SettingsAndAboutFromTheRunningProgram)
{
    testenv::DrosmelProcess drosmel;
    ASSERT_TRUE(drosmel.Start());
    HWND main = drosmel.WaitForMainWindow(20s);
    ASSERT_NE(main, nullptr);

    // A few handled jobs, so the list shows rows of both kinds.
    ASSERT_TRUE(testenv::WaitUntil([] { return testenv::IsDirectory(kLum.done); }, 10s));
    DropJob("call.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=Fire alarm building 3\nVoiceFile=fire.wav\nRefNbr=a1b2c3d4\n"));
    DropJob("callout.job", CrLf("[Qro]\nProgram=callout\ns1=group7\ni1=3\n"));
    DropJob("broken.job", CrLf("[Nothing]\nkey=value\n"));
    EXPECT_TRUE(testenv::WaitUntil([&] { return drosmel.RowCount() == 3; }, 20s));
    LetPaint();
    EXPECT_GT(CaptureWindow(main, "main-window.bmp"), 8u);

    // Settings shows the values in force.
    PressButton(main, IDC_SETTINGS);
    HWND settings = drosmel.WaitForWindow("Settings", 20s);
    ASSERT_NE(settings, nullptr);
    const struct {
        int id;
        const char* text;
    } inForce[] = {
        {IDC_WATCH_DIR, "\\lum\\start"},        {IDC_WATCH_FILE, "*.job"},
        {IDC_DONE_DIR, "\\lum\\start\\done"},   {IDC_ERROR_DIR, "\\lum\\start\\error"},
        {IDC_WATCH_TIMEOUT, "2"},              {IDC_SHOW_MAX_ITEMS, "500"},
    };
    for (const auto& edit : inForce) EXPECT_EQ(ItemText(settings, edit.id), edit.text) << edit.id;
    LetPaint();
    EXPECT_GT(CaptureWindow(settings, "settings-dialog.bmp"), 8u);

    // Rows keep arriving behind the open dialog.
    DropJob("during.job", CrLf("[Qro]\nProgram=during\n"));
    EXPECT_TRUE(testenv::WaitUntil([&] { return drosmel.RowCount() == 4; }, 20s));

    SetItemText(settings, IDC_WATCH_DIR, kNextWatchDir);
    SetItemText(settings, IDC_WATCH_TIMEOUT, "15");
    SetItemText(settings, IDC_SHOW_MAX_ITEMS, "100");
    PressButton(settings, IDOK);
    EXPECT_TRUE(WaitForWindowGone(settings, 20s));
    EXPECT_EQ(IniLines(), (std::vector<std::string>{"[Config]", "WatchDir=\\lum\\next", "WatchFile=*.job",
                                                    "DoneDir=\\lum\\start\\done", "ErrorDir=\\lum\\start\\error",
                                                    "WatchTimeout=15", "ShowMaxItems=100"}));

    // The new watch directory is searched from the next pass on. Written in
    // place, not dropped: a rename wakes no pass before the 15 s time-out.
    testenv::WriteFileBytes(kNextWatchDir + "\\after.job", CrLf("[Qro]\nProgram=after\n"));
    EXPECT_TRUE(testenv::WaitUntil([] { return testenv::Exists(kLum.done + "\\_after.job"); }, 20s));
    EXPECT_TRUE(testenv::WaitUntil([&] { return drosmel.RowCount() == 5; }, 10s));

    // About from the logo button: the example job file, once, and Notepad.
    PressButton(main, IDC_LOGO);
    HWND about = drosmel.WaitForWindow("About Drosmel", 20s);
    ASSERT_NE(about, nullptr);
    LetPaint();
    EXPECT_GT(CaptureWindow(about, "about-dialog.bmp"), 8u);
    auto notepadStarts = [] {
        std::vector<int> modes;
        for (const auto& call : testenv::ReadStandinCalls()) {
            if (call.command == "notepad.exe alarm.job") modes.push_back(call.showMode);
        }
        return modes;
    };
    PressButton(about, IDC_JOB_EXAMPLE);
    EXPECT_TRUE(testenv::WaitUntil([&] { return !notepadStarts().empty(); }, 20s));
    EXPECT_EQ(notepadStarts(), std::vector<int>{SW_SHOW});
    std::string example;
    for (const char* line : kJobExampleLines) example += std::string(line, strlen(line) - 1) + "\r\n";
    EXPECT_EQ(testenv::ReadFileBytes("\\alarm.job"), example);
    PressButton(about, IDOK);
    EXPECT_TRUE(WaitForWindowGone(about, 20s));

    // About from the system-menu entry, left with the close box.
    PostMessageA(main, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
    about = drosmel.WaitForWindow("About Drosmel", 20s);
    ASSERT_NE(about, nullptr);
    PostMessageA(about, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitForWindowGone(about, 20s));

    // Exit ends the program.
    EXPECT_TRUE(drosmel.Exit(20s));
}

// A done directory typed with a blank at its end is the done directory: a
// job is archived there, not started and then deleted because the archive
// path named a folder "done " that is not there.
TEST_F(Dialogs, ADoneDirectoryTypedWithATrailingBlankArchivesIntoTheDoneDirectory)
{
    testenv::DrosmelProcess drosmel;
    ASSERT_NE(drosmel.StartAndWait(), nullptr);
    ASSERT_TRUE(testenv::WaitUntil([] { return testenv::IsDirectory(kLum.done); }, 10s));
    PressButton(drosmel.mainWindow(), IDC_SETTINGS);
    HWND settings = drosmel.WaitForWindow("Settings", 20s);
    ASSERT_NE(settings, nullptr);
    SetItemText(settings, IDC_DONE_DIR, "\\lum\\start\\done ");
    PressButton(settings, IDOK);
    EXPECT_TRUE(WaitForWindowGone(settings, 20s));
    EXPECT_EQ(IniLines(), (std::vector<std::string>{"[Config]", "WatchDir=\\lum\\start", "WatchFile=*.job",
                                                    "DoneDir=\\lum\\start\\done", "ErrorDir=\\lum\\start\\error",
                                                    "WatchTimeout=2", "ShowMaxItems=500"}));

    DropJob("blank.job", CrLf("[Qro]\nProgram=blank\n"));
    EXPECT_TRUE(testenv::WaitUntil([] { return testenv::Exists(kLum.done + "\\_blank.job"); }, 20s));
    EXPECT_TRUE(drosmel.WaitForRowCount(1));
    EXPECT_TRUE(drosmel.Exit(20s));
    EXPECT_EQ(testenv::Commands(), std::vector<std::string>{"qro.exe blank 1 "});
    EXPECT_EQ(testenv::LogMessages(), std::vector<std::string>{"Start command qro.exe blank 1 "});
}

}  // namespace
