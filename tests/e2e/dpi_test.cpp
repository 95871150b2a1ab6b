// The real drosmel.exe at the DPI of the prefix (its LogPixels) of 96, 120,
// 144 and 192: whatever size its dialog font takes (under Wine it stops at
// its 144 DPI size), every image stays inside its button, clear of the
// frame, with the button's text; the job list and Show Logfile stay inside
// their frame and the buttons inside the window; and the job list shows
// every column without a horizontal scroll bar, with one row and when full.
// The status images are drawn at the size the list asks for, from art of
// that size, inside their shapes' outlines; a standby's caption on a long
// share keeps its state whole and fits its frame. A picture of the window
// is taken at each DPI.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "jobs/watch_lock.h"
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

// How far a pixel's centre may lie across its shape's outline: half a
// pixel, what anti-aliasing blurs. Art drawn for another size and
// stretched has its steps by most of a pixel of the other size, in and
// out of the outline.
constexpr double kOutlineSlack = 0.5;

double SegmentDistance(double x, double y, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    double t = ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

bool IsReddish(const unsigned char* bgr) { return bgr[2] >= 128 && bgr[1] < 64 && bgr[0] < 64; }
bool IsGreenish(const unsigned char* bgr) { return bgr[1] >= 128 && bgr[2] < 64 && bgr[0] < 64; }
bool IsWhite(const unsigned char* bgr) { return bgr[0] == 255 && bgr[1] == 255 && bgr[2] == 255; }

// The status images' shapes, as tools/make_images.py draws them in a cell
// of `s` pixels: the error image a disc with a cross of two diagonals, the
// done image a tick of two strokes.
struct ErrorShape {
    explicit ErrorShape(int s) : centre(s / 2.0), radius(s / 2.0 - 0.2), arm(s * 0.29), half(std::max(1.6, s * 0.14) / 2)
    {
    }
    double centre, radius, arm, half;
    double FromCross(double x, double y) const
    {
        return std::min(SegmentDistance(x, y, centre - arm, centre - arm, centre + arm, centre + arm),
                        SegmentDistance(x, y, centre - arm, centre + arm, centre + arm, centre - arm));
    }
};
struct DoneShape {
    explicit DoneShape(int size) : s(size), half(std::max(2.2, size * 0.20) / 2) {}
    int s;
    double half;
    double FromTick(double x, double y) const
    {
        return std::min(SegmentDistance(x, y, s * 0.12, s * 0.52, s * 0.40, s * 0.80),
                        SegmentDistance(x, y, s * 0.40, s * 0.80, s * 0.90, s * 0.18));
    }
};

std::string At(int x, int y, int s)
{
    return " at " + std::to_string(x) + "," + std::to_string(y) + " of " + std::to_string(s);
}

// The error image in `pixels` at (x0, y0), `s` pixels square, against its
// outline both ways: red only inside the disc and off the cross, and
// there wherever the pixel lies well inside; white well inside the disc
// only on the cross, and there wherever it lies well on it. Empty when
// it holds.
std::string CheckErrorImage(const ScreenPixels& pixels, int x0, int y0, int s)
{
    const ErrorShape shape(s);
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            const unsigned char* p = pixels.At(x0 + x, y0 + y);
            const double cx = x + 0.5, cy = y + 0.5;
            const double inDisc = shape.radius - std::hypot(cx - shape.centre, cy - shape.centre);
            const double onCross = shape.half - shape.FromCross(cx, cy);
            if (IsReddish(p) && (inDisc < -kOutlineSlack || onCross > kOutlineSlack))
                return "red outside the disc or on the cross" + At(x, y, s);
            if (inDisc > kOutlineSlack && onCross < -kOutlineSlack && !IsReddish(p)) return "no red" + At(x, y, s);
            if (inDisc > kOutlineSlack && onCross > kOutlineSlack && !IsWhite(p)) return "no white" + At(x, y, s);
        }
    }
    return "";
}

// The done image at (x0, y0) against its outline both ways: green only on
// the tick, and there wherever the pixel lies well on it.
std::string CheckDoneImage(const ScreenPixels& pixels, int x0, int y0, int s)
{
    const DoneShape shape(s);
    for (int y = 0; y < s; ++y) {
        for (int x = 0; x < s; ++x) {
            const bool green = IsGreenish(pixels.At(x0 + x, y0 + y));
            const double onTick = shape.half - shape.FromTick(x + 0.5, y + 0.5);
            if (green && onTick < -kOutlineSlack) return "green off the tick" + At(x, y, s);
            if (!green && onTick > kOutlineSlack) return "no green on the tick" + At(x, y, s);
        }
    }
    return "";
}

// The bounding box of the reddish pixels of `pixels`.
RECT ReddishBox(const ScreenPixels& pixels)
{
    RECT box = {pixels.width(), pixels.height(), -1, -1};
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (!IsReddish(pixels.At(x, y))) continue;
            box.left = std::min<LONG>(box.left, x);
            box.top = std::min<LONG>(box.top, y);
            box.right = std::max<LONG>(box.right, x + 1);
            box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    }
    return box;
}

// The host's prefix folder, as this Wine process names it.
std::string PrefixFolder()
{
    char prefix[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    if (n == 0 || n >= sizeof prefix) return "";
    std::string folder = std::string("Z:") + prefix;
    for (char& c : folder)
        if (c == '/') c = '\\';
    return folder;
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

// A rejected job's red cross and a done job's tick, as the job list draws
// them: each fills the list's image cell, drawn from art of that size, no
// pixel outside its shape's outline.
TEST_P(AtDpi, StatusImagesAreDrawnAtTheirSizeInsideTheirShapes)
{
    DrosmelProcess app;
    ASSERT_NE(app.StartAndWait(), nullptr);
    DropJob("done.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=Fire in hall 3\nRefNbr=dpi00002\n"));
    ASSERT_TRUE(app.WaitForRowCount(1));
    DropJob("error.job", CrLf("[Other]\nKey=1\n"));
    ASSERT_TRUE(app.WaitForRowCount(2));
    ASSERT_EQ(app.Row(0).image, 1);
    ASSERT_EQ(app.Row(1).image, 0);
    Sleep(1500);   // the list is drawn a moment after its rows

    const RECT errorCell = app.RowImageRect(0), doneCell = app.RowImageRect(1);
    ASSERT_GT(errorCell.right - errorCell.left, 0);
    const ScreenPixels error = CaptureScreen(errorCell);
    ASSERT_GT(error.width(), 0);
    // The disc's bounds are the image's cell: as wide as the list's images.
    const RECT disc = ReddishBox(error);
    const int s = disc.right - disc.left;
    EXPECT_EQ(s, errorCell.right - errorCell.left) << "an image not of the list's size";
    ASSERT_EQ(disc.bottom - disc.top, s);
    EXPECT_EQ(CheckErrorImage(error, disc.left, disc.top, s), "");

    // The done row's image lies where the error row's lies in its row.
    const ScreenPixels done = CaptureScreen(doneCell);
    ASSERT_GE(done.width(), disc.left + s);
    ASSERT_GE(done.height(), disc.top + s);
    EXPECT_EQ(CheckDoneImage(done, disc.left, disc.top, s), "");
    EXPECT_TRUE(app.Exit());
}

// A standby on a long share: the frame's caption gives the state, the
// holder and its time whole, and the share shortened in its middle with its
// own folder's name at the end; it fits the frame, whose top line shows to
// the right of it.
TEST_P(AtDpi, AStandbysCaptionOnALongShareKeepsItsStateAndFitsTheFrame)
{
    const std::string share = "\\\\alarmfs01.control-room.example\\kelbrin-alarms";
    const std::string watch = share + "\\building-3\\north-wing\\second-floor\\dispatch\\start";
    // Wine finds \\server\share\... in its prefix's dosdevices\unc folder.
    const std::string prefix = PrefixFolder();
    ASSERT_FALSE(prefix.empty());
    MakeDirs(prefix + "\\dosdevices\\unc" + watch.substr(1));
    ASSERT_TRUE(IsDirectory(watch)) << watch;
    WriteFileBytes(SettingsFilePath(), CrLf("[Config]\nWatchDir=" + watch + "\nDoneDir=" + watch + "\\done\nErrorDir=" +
                                            watch + "\\error\nWatchTimeout=1\n"));

    // The holder: this process, with the lock and its line.
    HolderLine holder;
    holder.host = "ALARMSRV-NORTH1";
    holder.session = 12;
    holder.process = 4242;
    holder.since = "03.01.2027, 22:00:00";
    holder.lastSeen = "04.01.2027, 05:41:10";
    HANDLE lock = CreateFileA((watch + "\\drosmel.lock").c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    const std::string line = FormatHolderLine(holder);
    DWORD written = 0;
    WriteFile(lock, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    ASSERT_TRUE(LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));

    DrosmelProcess app;
    HWND main = app.StartAndWait();
    ASSERT_NE(main, nullptr);
    const std::string state =
        "Standby for drosmel on ALARMSRV-NORTH1, session 12, since 03.01.2027, 22:00:00, which works ";
    EXPECT_TRUE(WaitUntil([&] { return app.FrameCaption().rfind(state, 0) == 0; }, 15s)) << app.FrameCaption();
    Sleep(1000);   // drawn
    const std::string caption = app.FrameCaption();
    EXPECT_NE(caption, state + watch) << "the whole share cannot fit";
    EXPECT_EQ(caption.rfind(state + "\\\\", 0), 0u) << caption;
    EXPECT_NE(caption.find("..."), std::string::npos) << caption;
    EXPECT_EQ(caption.substr(caption.size() - 6), "\\start") << caption;

    // The caption's band, from the frame's top down to the list: the last
    // pixel of text, and the frame's top line to the right of it, in
    // whatever colour the frame is drawn (neither the text's nor the face's,
    // the band's commonest), short of the frame's right edge.
    const RECT frame = ScreenRect(GetDlgItem(main, IDC_JOB_FRAME));
    const RECT list = ScreenRect(GetDlgItem(main, IDC_JOB_LIST));
    const ScreenPixels band = CaptureScreen({frame.left, frame.top, frame.right, list.top});
    ASSERT_GT(band.width(), 8);
    const unsigned text = GetSysColor(COLOR_BTNTEXT);
    std::map<unsigned, int> counts;
    int lastText = -1;
    for (int y = 0; y < band.height(); ++y) {
        for (int x = 0; x < band.width(); ++x) {
            const unsigned colour = Colour(band.At(x, y));
            ++counts[colour];
            if (colour == text) lastText = std::max(lastText, x);
        }
    }
    ASSERT_GT(lastText, 0) << "no caption drawn";
    const unsigned face =
        std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    int lineAfter = 0;
    for (int y = 0; y < band.height(); ++y) {
        for (int x = lastText + 2; x < band.width() - 3; ++x) {
            const unsigned colour = Colour(band.At(x, y));
            if (colour != text && colour != face) ++lineAfter;
        }
    }
    EXPECT_GE(lineAfter, 4) << "the caption reaches the frame's end: its last text pixel at " << lastText << " of "
                            << band.width();
    EXPECT_GT(CaptureWindow(main, "standby-" + std::to_string(GetParam()) + "dpi.bmp"), 8u);

    EXPECT_TRUE(app.Exit());
    CloseHandle(lock);
    RemoveTree(prefix + "\\dosdevices\\unc\\alarmfs01.control-room.example");
}

INSTANTIATE_TEST_SUITE_P(Dpi, AtDpi, testing::Values(96, 120, 144, 192),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

}  // namespace
