// The real drosmel.exe at the DPI of the prefix (its LogPixels) of 96, 120,
// 144 and 192: whatever size its dialog font takes (under Wine it stops at
// its 144 DPI size), every image stays inside its button, clear of the
// frame, with the button's text; the job list and Show Logfile stay inside
// their frame and the buttons inside the window; and the job list shows
// every column without a horizontal scroll bar, with one row and when full.
// A picture of the window is taken at each DPI.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "res/resource.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"
#include "tests/harness/window_probe.h"

using namespace testenv;

namespace {

// The DPI every new process of the prefix starts with.
void SetPrefixDpi(DWORD dpi)
{
    HKEY desktop = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &desktop, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    RegCloseKey(desktop);
    HKEY fonts = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_CONFIG, "Software\\Fonts", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &fonts,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExA(fonts, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
        RegCloseKey(fonts);
    }
}

RECT ScreenRect(HWND window)
{
    RECT r = {};
    GetWindowRect(window, &r);
    return r;
}

// `inner` lies inside `outer` with at least a pixel to spare on every side.
bool Inside(const RECT& inner, const RECT& outer)
{
    return inner.left > outer.left && inner.top > outer.top && inner.right < outer.right &&
           inner.bottom < outer.bottom;
}

std::string Describe(const RECT& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

unsigned Colour(const unsigned char* bgr)
{
    return RGB(bgr[2], bgr[1], bgr[0]);
}

// A button as drawn: its two-pixel push-button frame holds only the frame's
// colours and the ring inside it only the face, so nothing drawn on the
// button reaches its frame; and its face shows more than one colour, so
// its image was drawn. Empty when it holds, else what was found where.
std::string CheckButtonPixels(HWND button)
{
    const ScreenPixels pixels = CaptureScreen(ScreenRect(button));
    if (pixels.width() < 8 || pixels.height() < 8) return "not captured";
    const unsigned face = GetSysColor(COLOR_BTNFACE);
    const std::set<unsigned> frame = {GetSysColor(COLOR_3DHILIGHT), GetSysColor(COLOR_3DLIGHT),
                                      GetSysColor(COLOR_3DSHADOW), GetSysColor(COLOR_3DDKSHADOW), face};
    std::set<unsigned> inside;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const int ring = std::min(std::min(x, y), std::min(pixels.width() - 1 - x, pixels.height() - 1 - y));
            const unsigned colour = Colour(pixels.At(x, y));
            const bool fits = ring < 2 ? frame.count(colour) != 0 : ring == 2 ? colour == face : true;
            if (!fits)
                return "colour " + std::to_string(colour) + " at " + std::to_string(x) + "," + std::to_string(y) +
                       " of " + std::to_string(pixels.width()) + " x " + std::to_string(pixels.height());
            if (ring > 2) inside.insert(colour);
        }
    }
    return inside.size() > 2 ? "" : "nothing drawn on the face";
}

int ColumnsWidth(HWND list)
{
    int total = 0;
    for (int column = 0; column < 7; ++column) total += static_cast<int>(SendWithin(list, LVM_GETCOLUMNWIDTH, column, 0));
    return total;
}

LONG_PTR ScrollBars(HWND list)
{
    return GetWindowLongPtrA(list, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL);
}

class AtDpi : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        SetPrefixDpi(static_cast<DWORD>(GetParam()));
    }
    void TearDown() override { SetPrefixDpi(96); }
};

TEST_P(AtDpi, EveryImageStaysInItsButtonEveryControlInItsFrameAndEveryColumnInTheList)
{
    const int dpi = GetParam();
    DrosmelProcess app;
    HWND main = app.StartAndWait();
    ASSERT_NE(main, nullptr);
    HWND list = app.jobList();
    DropJob("dpi.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=Fire in hall 3\nRefNbr=dpi00001\n"));
    ASSERT_TRUE(app.WaitForRowCount(1));
    Sleep(1500);   // the list is drawn a moment after its rows

    RECT client = {};
    GetClientRect(list, &client);
    EXPECT_LE(ColumnsWidth(list), client.right) << "the columns are wider than the list";
    EXPECT_EQ(ScrollBars(list), 0) << "a scroll bar for one row";

    RECT window = {};
    GetClientRect(main, &window);
    MapWindowPoints(main, nullptr, reinterpret_cast<POINT*>(&window), 2);
    const RECT frame = ScreenRect(GetDlgItem(main, IDC_JOB_FRAME));
    EXPECT_TRUE(Inside(frame, window)) << Describe(frame) << " in " << Describe(window);
    for (int id : {IDC_JOB_LIST, IDC_SHOW_LOGFILE}) {
        const RECT control = ScreenRect(GetDlgItem(main, id));
        EXPECT_TRUE(Inside(control, frame)) << id << ": " << Describe(control) << " in " << Describe(frame);
    }
    for (int id : {IDC_SETTINGS, IDC_LOGO, IDOK}) {
        const RECT button = ScreenRect(GetDlgItem(main, id));
        EXPECT_TRUE(Inside(button, window)) << id << ": " << Describe(button) << " in " << Describe(window);
        EXPECT_GT(button.top, frame.bottom) << id;
    }
    for (int id : {IDOK, IDC_SETTINGS, IDC_SHOW_LOGFILE, IDC_LOGO})
        EXPECT_EQ(CheckButtonPixels(GetDlgItem(main, id)), "") << "button " << id;
    EXPECT_GT(CaptureWindow(main, "main-window-" + std::to_string(dpi) + "dpi.bmp"), 8u);

    // A full list: its vertical scroll bar takes no column from view.
    for (int i = 0; i < 40; ++i) StageJob("full" + std::to_string(i) + ".job", CrLf("[Other]\nKey=1\n"));
    for (int i = 0; i < 40; ++i) RenameJobIn("full" + std::to_string(i) + ".job");
    ASSERT_TRUE(app.WaitForRowCount(41, 60s));
    EXPECT_TRUE(WaitUntil([&] { return ScrollBars(list) != 0; }, 10s));
    EXPECT_EQ(ScrollBars(list), WS_VSCROLL) << "the full list's scroll bars";
    GetClientRect(list, &client);
    EXPECT_LE(ColumnsWidth(list), client.right) << "the columns are wider than the full list";
    EXPECT_TRUE(app.Exit());
}

INSTANTIATE_TEST_SUITE_P(Dpi, AtDpi, testing::Values(96, 120, 144, 192),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
