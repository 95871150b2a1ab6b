// End to end: the real drosmel.exe, started from \bin with the drive root as
// its current directory, driven from outside like a user would: its Settings
// and About dialogs opened from the running program, their controls
// operated, the program ended with its Exit button. Each window is captured
// from the screen as a 24-bit BMP: into %DROSMEL_SCREENSHOT_DIR% when set
// (tools/make_screenshots.sh turns them into the README's PNGs), else into
// \shots on the test drive.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "jobs/job_file.h"
#include "tests/support/test_env.h"

namespace {

using namespace std::chrono_literals;

const char kMainTitle[] = "Kelbrin Alarm Watchdir";
constexpr UINT kReplyMs = 5000;

// drosmel.exe as a child process; a program still running when the holder
// ends (a failed test) is ended by its own handle.
class ProgramUnderTest {
public:
    ProgramUnderTest()
    {
        char command[] = "\\bin\\drosmel.exe";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        m_started = CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_process);
    }
    ~ProgramUnderTest()
    {
        if (!m_started) return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(m_process.hProcess, 99);
            WaitForSingleObject(m_process.hProcess, 5000);
        }
        CloseHandle(m_process.hThread);
        CloseHandle(m_process.hProcess);
    }
    ProgramUnderTest(const ProgramUnderTest&) = delete;
    ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

    bool Started() const { return m_started; }
    DWORD Id() const { return m_process.dwProcessId; }
    bool Ended(DWORD waitMs) const { return m_started && WaitForSingleObject(m_process.hProcess, waitMs) == WAIT_OBJECT_0; }

private:
    PROCESS_INFORMATION m_process = {};
    BOOL m_started = FALSE;
};

struct WindowSearch {
    DWORD process;
    const char* title;
    HWND found;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<WindowSearch*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char title[128] = {};
    GetWindowTextA(window, title, sizeof title);
    if (process != search->process || !IsWindowVisible(window) || std::string(title) != search->title) return TRUE;
    search->found = window;
    return FALSE;
}

// The program's visible top-level window with this title, waited for.
HWND WaitForWindow(DWORD process, const char* title, std::chrono::milliseconds limit = 20s)
{
    WindowSearch search = {process, title, nullptr};
    testenv::WaitUntil(
        [&] {
            search.found = nullptr;
            EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        limit);
    return search.found;
}

bool WaitUntilGone(HWND window)
{
    return testenv::WaitUntil([&] { return !IsWindow(window); }, 20s);
}

// Sends that give up rather than wait on a program that does not answer.
LRESULT Ask(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kReplyMs, &result);
    return static_cast<LRESULT>(result);
}

std::string FieldText(HWND dialog, int id)
{
    char text[512] = {};
    Ask(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void TypeInto(HWND dialog, int id, const char* text)
{
    Ask(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// Posted, not sent: a click that opens a modal dialog (or a message box)
// answers only when that ends.
void Click(HWND dialog, int id)
{
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

int JobRows(HWND mainWindow)
{
    return static_cast<int>(Ask(GetDlgItem(mainWindow, 1000), LVM_GETITEMCOUNT));
}

std::string ScreenshotDir()
{
    char dir[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA("DROSMEL_SCREENSHOT_DIR", dir, sizeof dir);
    if (n > 0 && n < sizeof dir) return dir;
    testenv::MakeDirs("\\shots");
    return "\\shots";
}

// Copies the window's rectangle from the screen into a 24-bit bottom-up BMP
// and returns the number of distinct colours in it (0 when nothing could be
// captured), so a test can see that the window was drawn.
size_t CaptureWindow(HWND window, const std::string& name)
{
    RECT r;
    if (!GetWindowRect(window, &r)) return 0;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return 0;

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    const int stride = (width * 3 + 3) & ~3;
    header.biSizeImage = static_cast<DWORD>(stride * height);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    size_t colours = 0;
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
        GdiFlush();
        SelectObject(memory, old);

        const auto* pixels = static_cast<const unsigned char*>(bits);
        std::set<unsigned> seen;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = pixels + y * stride + x * 3;
                seen.insert(p[0] | (p[1] << 8) | (p[2] << 16));
            }
        }
        colours = seen.size();

        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;   // "BM"
        file.bfOffBits = sizeof file + sizeof header;
        file.bfSize = file.bfOffBits + header.biSizeImage;
        const std::string path = ScreenshotDir() + "\\" + name;
        if (FILE* out = fopen(path.c_str(), "wb")) {
            fwrite(&file, sizeof file, 1, out);
            fwrite(&header, sizeof header, 1, out);
            fwrite(bits, 1, header.biSizeImage, out);
            fclose(out);
        } else {
            ADD_FAILURE() << "cannot write " << path;
        }
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return colours;
}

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
    ProgramUnderTest drosmel;
    ASSERT_TRUE(drosmel.Started());
    HWND main = WaitForWindow(drosmel.Id(), kMainTitle);
    ASSERT_NE(main, nullptr);

    // A few handled jobs, so the list shows rows of both kinds.
    ASSERT_TRUE(testenv::WaitUntil([] { return testenv::IsDirectory("\\lum\\start\\done"); }, 10s));
    Drop("\\lum\\start\\call.job",
         "[Alarm]\r\nAlarmKey=7001\r\nMsg=Fire alarm building 3\r\nVoiceFile=fire.wav\r\nRefNbr=a1b2c3d4\r\n");
    Drop("\\lum\\start\\callout.job", "[Qro]\r\nProgram=callout\r\ns1=group7\r\ni1=3\r\n");
    Drop("\\lum\\start\\broken.job", "[Nothing]\r\nkey=value\r\n");
    EXPECT_TRUE(testenv::WaitUntil([&] { return JobRows(main) == 3; }, 20s));
    LetPaint();
    EXPECT_GT(CaptureWindow(main, "main-window.bmp"), 8u);

    // Settings (button 1001) shows the values in force.
    Click(main, 1001);
    HWND settings = WaitForWindow(drosmel.Id(), "Settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(FieldText(settings, 1002), "\\lum\\start");
    EXPECT_EQ(FieldText(settings, 1003), "*.job");
    EXPECT_EQ(FieldText(settings, 1004), "\\lum\\start\\done");
    EXPECT_EQ(FieldText(settings, 1005), "\\lum\\start\\error");
    EXPECT_EQ(FieldText(settings, 1006), "2");
    EXPECT_EQ(FieldText(settings, 1007), "500");
    LetPaint();
    EXPECT_GT(CaptureWindow(settings, "settings-dialog.bmp"), 8u);

    // Rows keep arriving behind the open dialog.
    Drop("\\lum\\start\\during.job", "[Qro]\r\nProgram=during\r\n");
    EXPECT_TRUE(testenv::WaitUntil([&] { return JobRows(main) == 4; }, 20s));

    TypeInto(settings, 1002, "\\lum\\next");
    TypeInto(settings, 1006, "15");
    TypeInto(settings, 1007, "100");
    Click(settings, IDOK);
    EXPECT_TRUE(WaitUntilGone(settings));
    EXPECT_EQ(IniLines(), (std::vector<std::string>{"[Config]", "WatchDir=\\lum\\next", "WatchFile=*.job",
                                                    "DoneDir=\\lum\\start\\done", "ErrorDir=\\lum\\start\\error",
                                                    "WatchTimeout=15", "ShowMaxItems=100"}));

    // The new watch directory is searched from the next pass on.
    Drop("\\lum\\next\\after.job", "[Qro]\r\nProgram=after\r\n");
    EXPECT_TRUE(testenv::WaitUntil([] { return testenv::Exists("\\lum\\start\\done\\_after.job"); }, 20s));
    EXPECT_TRUE(testenv::WaitUntil([&] { return JobRows(main) == 5; }, 10s));

    // About from the logo button (1008): the example job file, once, and Notepad.
    Click(main, 1008);
    HWND about = WaitForWindow(drosmel.Id(), "About Drosmel");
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
    Click(about, 1009);
    EXPECT_TRUE(testenv::WaitUntil([&] { return !notepadStarts().empty(); }, 20s));
    EXPECT_EQ(notepadStarts(), std::vector<int>{SW_SHOW});
    std::string example;
    for (const char* line : kJobExampleLines) example += std::string(line, strlen(line) - 1) + "\r\n";
    EXPECT_EQ(testenv::ReadFileBytes("\\alarm.job"), example);
    Click(about, IDOK);
    EXPECT_TRUE(WaitUntilGone(about));

    // About from the system-menu entry 0x10, left with the close box.
    PostMessageA(main, WM_SYSCOMMAND, 0x10, 0);
    about = WaitForWindow(drosmel.Id(), "About Drosmel");
    ASSERT_NE(about, nullptr);
    PostMessageA(about, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(WaitUntilGone(about));

    // Exit ends the program.
    Click(main, IDOK);
    EXPECT_TRUE(drosmel.Ended(20000));
}

}  // namespace
