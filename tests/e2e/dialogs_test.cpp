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
#include "tests/harness/drosmel_process.h"
#include "tests/harness/test_env.h"

namespace {

using namespace std::chrono_literals;
using testenv::CaptureWindow;
using testenv::ItemText;
using testenv::PressButton;
using testenv::SetItemText;
using testenv::WaitForWindowGone;

// Lets a window that just appeared or changed finish painting.
void LetPaint()
{
    Sleep(700);
}

std::vector<std::string> IniLines()
{
    return testenv::ReadLines(testenv::SettingsFilePath());
}

class Dialogs : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::DeleteSettingsFile();
        testenv::RemoveTree("\\lum");
        testenv::MakeDirs("\\lum\\log");
        testenv::MakeDirs("\\lum\\next");
        testenv::RemoveTree("\\alarm.job");
        testenv::ClearStandinCalls();
    }
    static void Drop(const std::string& path, const std::string& content) { testenv::WriteFileBytes(path, content); }
};

TEST_F(Dialogs, SettingsAndAboutFromTheRunningProgram)
{
    testenv::DrosmelProcess drosmel;
    ASSERT_TRUE(drosmel.Start());
    HWND main = drosmel.WaitForMainWindow(20s);
    ASSERT_NE(main, nullptr);

    // A few handled jobs, so the list shows rows of both kinds.
    ASSERT_TRUE(testenv::WaitUntil([] { return testenv::IsDirectory("\\lum\\start\\done"); }, 10s));
    Drop("\\lum\\start\\call.job",
         "[Alarm]\r\nAlarmKey=7001\r\nMsg=Fire alarm building 3\r\nVoiceFile=fire.wav\r\nRefNbr=a1b2c3d4\r\n");
    Drop("\\lum\\start\\callout.job", "[Qro]\r\nProgram=callout\r\ns1=group7\r\ni1=3\r\n");
    Drop("\\lum\\start\\broken.job", "[Nothing]\r\nkey=value\r\n");
    EXPECT_TRUE(testenv::WaitUntil([&] { return drosmel.RowCount() == 3; }, 20s));
    LetPaint();
    EXPECT_GT(CaptureWindow(main, "main-window.bmp"), 8u);

    // Settings (button 1001) shows the values in force.
    PressButton(main, 1001);
    HWND settings = drosmel.WaitForWindow("Settings", 20s);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(ItemText(settings, 1002), "\\lum\\start");
    EXPECT_EQ(ItemText(settings, 1003), "*.job");
    EXPECT_EQ(ItemText(settings, 1004), "\\lum\\start\\done");
    EXPECT_EQ(ItemText(settings, 1005), "\\lum\\start\\error");
    EXPECT_EQ(ItemText(settings, 1006), "2");
    EXPECT_EQ(ItemText(settings, 1007), "500");
    LetPaint();
    EXPECT_GT(CaptureWindow(settings, "settings-dialog.bmp"), 8u);

    // Rows keep arriving behind the open dialog.
    Drop("\\lum\\start\\during.job", "[Qro]\r\nProgram=during\r\n");
    EXPECT_TRUE(testenv::WaitUntil([&] { return drosmel.RowCount() == 4; }, 20s));

    SetItemText(settings, 1002, "\\lum\\next");
    SetItemText(settings, 1006, "15");
    SetItemText(settings, 1007, "100");
    PressButton(settings, IDOK);
    EXPECT_TRUE(WaitForWindowGone(settings, 20s));
    EXPECT_EQ(IniLines(), (std::vector<std::string>{"[Config]", "WatchDir=\\lum\\next", "WatchFile=*.job",
                                                    "DoneDir=\\lum\\start\\done", "ErrorDir=\\lum\\start\\error",
                                                    "WatchTimeout=15", "ShowMaxItems=100"}));

    // The new watch directory is searched from the next pass on.
    Drop("\\lum\\next\\after.job", "[Qro]\r\nProgram=after\r\n");
    EXPECT_TRUE(testenv::WaitUntil([] { return testenv::Exists("\\lum\\start\\done\\_after.job"); }, 20s));
    EXPECT_TRUE(testenv::WaitUntil([&] { return drosmel.RowCount() == 5; }, 10s));

    // About from the logo button (1008): the example job file, once, and Notepad.
    PressButton(main, 1008);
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
    PressButton(about, 1009);
    EXPECT_TRUE(testenv::WaitUntil([&] { return !notepadStarts().empty(); }, 20s));
    EXPECT_EQ(notepadStarts(), std::vector<int>{SW_SHOW});
    std::string example;
    for (const char* line : kJobExampleLines) example += std::string(line, strlen(line) - 1) + "\r\n";
    EXPECT_EQ(testenv::ReadFileBytes("\\alarm.job"), example);
    PressButton(about, IDOK);
    EXPECT_TRUE(WaitForWindowGone(about, 20s));

    // About from the system-menu entry 0x10, left with the close box.
    PostMessageA(main, WM_SYSCOMMAND, 0x10, 0);
    about = drosmel.WaitForWindow("About Drosmel", 20s);
    ASSERT_NE(about, nullptr);
    PostMessageA(about, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitForWindowGone(about, 20s));

    // Exit ends the program.
    EXPECT_TRUE(drosmel.Exit(20s));
}

}  // namespace
