// The main window in-process under Xvfb, as the program runs it: a modal
// CWatchDlg on a user-interface thread of its own, with its real watcher
// thread, driven from the test thread by cross-thread sends, the way the
// watcher reaches it. Checks the job list's set-up, rows arriving during a
// nested modal loop, the minute trim, the Notepad command lines (recorded
// by the stand-in notepad.exe), the system-menu entry, the log-off walk and
// the end by Exit.
#include "ui/watch_dlg.h"

#include "framework/app.h"
#include "base/bounded_text.h"
#include "framework/cstring.h"
#include "framework/dialog.h"
#include "jobs/job_list_window.h"
#include "ui/job_list_layout.h"
#include "jobs/job_row.h"
#include "res/resource.h"
#include "settings/settings_store.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/settings_in_force.h"
#include "tests/harness/job_list_window.h"
#include "tests/harness/test_env.h"
#include "tests/harness/window_probe.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

CWinApp g_app;

constexpr UINT kRunOnUi = WM_APP + 10;    // lParam: std::function<void()>*, sent
constexpr UINT kPostedOnUi = WM_APP + 11; // lParam: new std::function<void()>*, posted

// A message-only window of the user-interface thread that runs code there.
LRESULT CALLBACK CourierProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunOnUi) {
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 0;
    }
    if (message == kPostedOnUi) {
        auto* work = reinterpret_cast<std::function<void()>*>(lParam);
        (*work)();
        delete work;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND g_courier = nullptr;
HWND g_dialog = nullptr;
HANDLE g_uiThread = nullptr;
INT_PTR g_endCode = 0;
HIMAGELIST g_statusImages = nullptr;
int g_statusImagesAfterEnd = -1;

DWORD WINAPI UiThreadMain(void*)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CourierProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MainWindowTestCourier";
    RegisterClassA(&wc);
    g_courier = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

    CWatchDlg dlg;
    g_app.m_pMainWnd = &dlg;
    g_endCode = dlg.DoModal();
    g_app.m_pMainWnd = nullptr;
    // The window is gone; its object, which owns the status images, is not.
    if (g_statusImages) g_statusImagesAfterEnd = ImageList_GetImageCount(g_statusImages);
    DestroyWindow(g_courier);
    return 0;
}

void RunOnUi(std::function<void()> work)
{
    SendMessageA(g_courier, kRunOnUi, 0, reinterpret_cast<LPARAM>(&work));
}

void PostOnUi(std::function<void()> work)
{
    PostMessageA(g_courier, kPostedOnUi, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(work))));
}

HWND JobList()
{
    return GetDlgItem(g_dialog, IDC_JOB_LIST);
}

int RowCount()
{
    return static_cast<int>(SendMessageA(JobList(), LVM_GETITEMCOUNT, 0, 0));
}

std::string LoadedString(UINT id)
{
    CString text;
    text.LoadString(id);
    return text.GetString();
}

JobRow MakeRow(const std::string& jobFile, const std::string& reference, JobStatus status)
{
    JobRow row = {};
    CopyText(row.dateTime, "18.12.2026, 11:00:00");
    CopyText(row.jobFile, jobFile.c_str());
    CopyText(row.type, status == JobStatus::Done ? "Alarm" : "");
    CopyText(row.keyOrModule, "7001");
    CopyText(row.message, "fire in hall 3");
    CopyText(row.voiceFile, "0");
    CopyText(row.reference, reference.c_str());
    row.status = status;
    return row;
}

// A row known by its job file's name alone.
void ShowNamedRow(const std::string& name)
{
    JobRow row = {};
    CopyText(row.jobFile, name.c_str());
    ShowJobRow(row);
}

std::string JobFileOfRow(int item)
{
    return testenv::ReadListRow(JobList(), item, 2).columns[1];
}

std::vector<int> ItemsWith(UINT flag)
{
    std::vector<int> items;
    for (int item = -1; (item = static_cast<int>(SendMessageA(JobList(), LVM_GETNEXTITEM, item, flag))) >= 0;)
        items.push_back(item);
    return items;
}

void SelectRows(const std::vector<int>& rows)
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED;
    item.state = 0;
    SendMessageA(JobList(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED;
    for (int row : rows) SendMessageA(JobList(), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void SendDoubleClick()
{
    NMITEMACTIVATE activate = {};
    activate.hdr.hwndFrom = JobList();
    activate.hdr.idFrom = IDC_JOB_LIST;
    activate.hdr.code = NM_DBLCLK;
    activate.iItem = -1;
    EXPECT_EQ(0, SendMessageA(g_dialog, WM_NOTIFY, IDC_JOB_LIST, reinterpret_cast<LPARAM>(&activate)));
}

void ClickButton(int id)
{
    SendMessageA(GetDlgItem(g_dialog, id), BM_CLICK, 0, 0);
}

void SetShowMaxItems(int rows)
{
    testenv::InForce s = testenv::SettingsInForce();
    s.rows = rows;
    testenv::UseSettings(s);
}

void SetDoneDir(const char* dir)
{
    testenv::InForce s = testenv::SettingsInForce();
    s.done = dir;
    testenv::UseSettings(s);
}

std::vector<testenv::StandinCall> WaitForCalls(size_t count)
{
    testenv::WaitUntil([&] { return testenv::ReadStandinCalls().size() >= count; }, 15s);
    return testenv::ReadStandinCalls();
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testenv::DeleteSettingsFile();
        testenv::RemoveTree("\\lum");
        // With "\lum" present the settings load builds the watch, done and
        // error directories; "\lum\log" takes the activity log.
        testenv::MakeDirs("\\lum\\log");
        g_uiThread = CreateThread(nullptr, 0, UiThreadMain, nullptr, 0, nullptr);
        ASSERT_TRUE(testenv::WaitUntil(
            [] {
                g_dialog = RecordedJobListWindow();
                return g_dialog && IsWindowVisible(g_dialog);
            },
            60s));
    }
    static void TearDownTestSuite()
    {
        if (IsWindow(g_dialog)) PostMessageA(g_dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        WaitForSingleObject(g_uiThread, 30000);
        CloseHandle(g_uiThread);
    }
    void SetUp() override
    {
        ASSERT_TRUE(IsWindow(g_dialog));
        testenv::ClearStandinCalls();
    }
};

TEST_F(MainWindowTest, JobListHasItsColumnsStyleAndStatusImages)
{
    struct Column {
        UINT caption;
        int width;
    };
    // At 96 DPI: the design's widths, less the one pixel of Key/Module that
    // would give a full list a horizontal scroll bar.
    const Column columns[] = {
        {IDS_COL_DATETIME, 120}, {IDS_COL_JOBFILE, 90},    {IDS_COL_TYPE, 82},       {IDS_COL_KEY_MODULE, 79},
        {IDS_COL_MESSAGE, 166},  {IDS_COL_VOICEFILE, 100}, {IDS_COL_REFERENCE, 91},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        char text[128] = {};
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ASSERT_TRUE(SendMessageA(JobList(), LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_EQ(LoadedString(columns[i].caption), text);
        EXPECT_EQ(columns[i].width, column.cx);
        EXPECT_EQ(LVCFMT_LEFT, column.fmt & LVCFMT_JUSTIFYMASK);
    }
    LVCOLUMNA eighth = {};
    eighth.mask = LVCF_WIDTH;
    EXPECT_FALSE(SendMessageA(JobList(), LVM_GETCOLUMNA, 7, reinterpret_cast<LPARAM>(&eighth)));

    EXPECT_EQ(static_cast<LRESULT>(LVS_EX_FULLROWSELECT), SendMessageA(JobList(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(static_cast<LONG_PTR>(LVS_REPORT), GetWindowLongPtrA(JobList(), GWL_STYLE) & LVS_TYPEMASK);

    g_statusImages = reinterpret_cast<HIMAGELIST>(SendMessageA(JobList(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_TRUE(g_statusImages);
    EXPECT_EQ(2, ImageList_GetImageCount(g_statusImages));
    int cx = 0, cy = 0;
    ImageList_GetIconSize(g_statusImages, &cx, &cy);
    EXPECT_EQ(13, cx);
    EXPECT_EQ(13, cy);
}

TEST_F(MainWindowTest, WindowHasItsTitleIconsAndAboutEntry)
{
    EXPECT_EQ("Kelbrin Alarm Watchdir", testenv::WindowText(g_dialog));

    HICON appIcon = g_app.LoadIcon(IDI_APP);
    ASSERT_TRUE(appIcon);
    EXPECT_EQ(reinterpret_cast<LRESULT>(appIcon), SendMessageA(g_dialog, WM_GETICON, ICON_BIG, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(appIcon), SendMessageA(g_dialog, WM_GETICON, ICON_SMALL, 0));
    EXPECT_EQ(reinterpret_cast<LRESULT>(appIcon), SendMessageA(g_dialog, WM_QUERYDRAGICON, 0, 0));

    HMENU menu = GetSystemMenu(g_dialog, FALSE);
    ASSERT_TRUE(menu);
    const int count = GetMenuItemCount(menu);
    ASSERT_GE(count, 2);
    EXPECT_TRUE(GetMenuState(menu, count - 2, MF_BYPOSITION) & MF_SEPARATOR);
    EXPECT_EQ(static_cast<UINT>(IDM_ABOUTBOX), GetMenuItemID(menu, count - 1));
    char caption[128] = {};
    GetMenuStringA(menu, count - 1, caption, sizeof caption, MF_BYPOSITION);
    EXPECT_EQ(LoadedString(IDS_ABOUT_MENU), caption);
    EXPECT_EQ("Inf&o \xFC" "ber drosmel...", std::string(caption));

    // Other system commands get the default processing.
    SendMessageA(g_dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(g_dialog));
    SendMessageA(g_dialog, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(g_dialog));
}

// Waits for the dialog a command opened, checks it runs over the main
// window and closes it again.
void ExpectDialogOpensOverTheMainWindow(const char* title)
{
    HWND opened = nullptr;
    ASSERT_TRUE(testenv::WaitUntil(
        [&] {
            opened = FindWindowA(nullptr, title);
            return opened && IsWindowVisible(opened);
        },
        20s));
    EXPECT_EQ(g_dialog, GetWindow(opened, GW_OWNER));
    PostMessageA(opened, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(testenv::WaitUntil([&] { return !IsWindow(opened); }, 10s));
}

TEST_F(MainWindowTest, CommandsOpenTheirDialogs)
{
    // Posted: each dialog runs its modal loop inside the handler.
    struct Case {
        const char* name;
        std::function<void()> command;
        const char* title;
    };
    const Case cases[] = {
        {"system menu entry 0x10", [] { PostMessageA(g_dialog, WM_SYSCOMMAND, 0x10, 0); }, "About Drosmel"},
        {"system command 0x13", [] { PostMessageA(g_dialog, WM_SYSCOMMAND, 0x13, 0); }, "About Drosmel"},
        {"system command 0x1F", [] { PostMessageA(g_dialog, WM_SYSCOMMAND, 0x1F, 0); }, "About Drosmel"},
        {"logo button", [] { PostMessageA(GetDlgItem(g_dialog, IDC_LOGO), BM_CLICK, 0, 0); }, "About Drosmel"},
        {"Settings button", [] { PostMessageA(GetDlgItem(g_dialog, IDC_SETTINGS), BM_CLICK, 0, 0); }, "Settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.command();
        ExpectDialogOpensOverTheMainWindow(c.title);
    }
    EXPECT_TRUE(IsWindowVisible(g_dialog));
}

TEST_F(MainWindowTest, ShowLogfileOpensTheActivityLogEvenBeforeItExists)
{
    // The run's start has a line in the log by now: the log is taken away.
    testenv::WaitUntil([] { return testenv::Exists("\\lum\\log\\drosmel.log"); }, 10s);
    testenv::RemoveTree("\\lum\\log\\drosmel.log");
    EXPECT_FALSE(testenv::Exists("\\lum\\log\\drosmel.log"));
    ClickButton(IDC_SHOW_LOGFILE);
    ClickButton(IDC_SHOW_LOGFILE);
    std::vector<testenv::StandinCall> calls = WaitForCalls(2);
    ASSERT_EQ(2u, calls.size());
    for (const testenv::StandinCall& call : calls) {
        EXPECT_EQ(SW_SHOW, call.showMode);
        EXPECT_EQ("notepad.exe \\lum\\log\\drosmel.log", call.command);
    }
}

// Text-dark pixels that the screen shows inside row 0's sub-item; -1 when
// there is no row 0.
int DarkPixelsOnScreenInFirstRow(int subItem)
{
    RECT r = {};
    r.top = subItem;
    r.left = LVIR_LABEL;
    if (!SendMessageA(JobList(), LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&r))) return -1;
    MapWindowPoints(JobList(), nullptr, reinterpret_cast<POINT*>(&r), 2);
    const testenv::ScreenPixels pixels = testenv::CaptureScreen(r);
    if (pixels.width() == 0) return -1;
    int dark = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const unsigned char* p = pixels.At(x, y);
            if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++dark;
        }
    }
    return dark;
}

TEST_F(MainWindowTest, JobRowsArriveWhileANestedDialogRuns)
{
    SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
    const int before = RowCount();
    PostOnUi([] {
        CDialog nested(IDD_ABOUT);
        nested.DoModal();
    });
    HWND nested = nullptr;
    ASSERT_TRUE(testenv::WaitUntil(
        [&] {
            nested = FindWindowA(nullptr, "About Drosmel");
            return nested && IsWindowVisible(nested);
        },
        20s));
    EXPECT_EQ(g_dialog, GetWindow(nested, GW_OWNER));
    // Out of the list's way, so the screen shows what the list draws.
    SetWindowPos(nested, nullptr, GetSystemMetrics(SM_CXSCREEN) - 60, GetSystemMetrics(SM_CYSCREEN) - 60, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    // The real watcher works the job and sends its row while the nested
    // dialog's modal loop is the one that runs.
    testenv::WriteJobInPlace("nokey.job", "[Other]\r\nx=1\r\n");
    ASSERT_TRUE(testenv::WaitUntil([&] { return RowCount() == before + 1; }, 20s));
    testenv::ListRow row = testenv::ReadListRow(JobList(), 0);
    EXPECT_EQ("nokey.job", row.columns[1]);
    EXPECT_EQ(StatusImage(JobStatus::Error), row.image);
    // The list holds its drawing while rows arrive; the nested loop serves
    // the moment after, and the row is drawn.
    EXPECT_TRUE(testenv::WaitUntil([] { return DarkPixelsOnScreenInFirstRow(1) > 20; }, 5s))
        << DarkPixelsOnScreenInFirstRow(1);
    EXPECT_TRUE(IsWindowVisible(nested));

    PostMessageA(nested, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_TRUE(testenv::WaitUntil([&] { return !IsWindow(nested); }, 10s));

    // Its double-click opens the file the watcher archived.
    SelectRows({0});
    const std::string reference = row.columns[6];
    EXPECT_EQ(8u, reference.size());
    SendDoubleClick();
    std::vector<testenv::StandinCall> calls = WaitForCalls(1);
    ASSERT_EQ(1u, calls.size());
    const std::string path = "\\lum\\start\\error.\\" + reference + "_nokey.job";
    EXPECT_EQ("notepad.exe " + path, calls[0].command);
    EXPECT_TRUE(testenv::Exists(path));
}

// The row keeps the path its job was archived as; the double-click opens
// that path, whatever the settings say now.
TEST_F(MainWindowTest, DoubleClickOpensTheFirstSelectedRowsArchivedJob)
{
    const std::string longPath = "\\lum\\start\\done.\\6b250001_" + std::string(200, 'n') + ".job";
    struct Shown {
        JobRow row;
        std::string archivePath;   // "" for a row inserted without one
    };
    struct Case {
        const char* name;
        std::vector<Shown> rows;   // top row first
        std::vector<int> selected;
        std::string command;       // "" when nothing is started
    };
    const Case cases[] = {
        {"done alarm row", {{MakeRow("call.job", "6b2517ae", JobStatus::Done), "\\lum\\start\\done.\\6b2517ae_call.job"}},
         {0}, "notepad.exe \\lum\\start\\done.\\6b2517ae_call.job"},
        {"a numbered archive name", {{MakeRow("qro.job", "", JobStatus::Done), "\\lum\\start\\done.\\_qro(2).job"}},
         {0}, "notepad.exe \\lum\\start\\done.\\_qro(2).job"},
        {"a long path, whole", {{MakeRow("n.job", "6b250001", JobStatus::Done), longPath}}, {0}, "notepad.exe " + longPath},
        {"first selected from the top",
         {{MakeRow("c.job", "0000000c", JobStatus::Done), "\\d.\\0000000c_c.job"},
          {MakeRow("b.job", "0000000b", JobStatus::Error), "\\e.\\0000000b_b.job"},
          {MakeRow("a.job", "0000000a", JobStatus::Done), "\\d.\\0000000a_a.job"}},
         {2, 1}, "notepad.exe \\e.\\0000000b_b.job"},
        {"no row selected", {{MakeRow("call.job", "6b2517ae", JobStatus::Done), "\\d.\\x.job"}}, {}, ""},
        {"a row that names no archived file", {{MakeRow("call.job", "6b2517ae", JobStatus::Done), ""}}, {0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
        for (auto shown = c.rows.rbegin(); shown != c.rows.rend(); ++shown) {
            JobRow row = shown->row;
            CopyText(row.archivePath, shown->archivePath.c_str());
            ShowJobRow(row);
        }
        ASSERT_EQ(static_cast<int>(c.rows.size()), RowCount());
        SelectRows(c.selected);
        // The settings of this moment play no part.
        SetDoneDir("\\elsewhere");
        testenv::ClearStandinCalls();

        SendDoubleClick();
        // Show Logfile as a marker: whatever the double-click started was
        // started before it.
        ClickButton(IDC_SHOW_LOGFILE);
        std::vector<testenv::StandinCall> calls = WaitForCalls(c.command.empty() ? 1 : 2);
        std::vector<std::string> commands;
        for (const auto& call : calls) {
            if (call.command != "notepad.exe \\lum\\log\\drosmel.log") {
                commands.push_back(call.command);
                EXPECT_EQ(SW_SHOW, call.showMode);
            }
        }
        if (c.command.empty()) {
            EXPECT_TRUE(commands.empty());
        } else {
            EXPECT_EQ(std::vector<std::string>{c.command}, commands);
        }
    }
    SetDoneDir("\\lum\\start\\done");
    SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
}

TEST_F(MainWindowTest, TimerTrimsTheListToShowMaxItemsOldestFirst)
{
    SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
    for (int i = 0; i < 612; ++i) ShowNamedRow("row " + std::to_string(i));
    ASSERT_EQ(612, RowCount());

    SetShowMaxItems(500);
    SendMessageA(g_dialog, WM_TIMER, 1, 0);
    ASSERT_EQ(500, RowCount());
    EXPECT_EQ("row 611", JobFileOfRow(0));
    EXPECT_EQ("row 112", JobFileOfRow(499));

    // At or under the limit the list is left alone, whatever the timer id.
    SendMessageA(g_dialog, WM_TIMER, 7, 0);
    EXPECT_EQ(500, RowCount());
    SetShowMaxItems(1000);
    SendMessageA(g_dialog, WM_TIMER, 1, 0);
    EXPECT_EQ(500, RowCount());

    SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
    for (int limit : {0, -5}) {
        SCOPED_TRACE(limit);
        for (int i = 0; i < 3; ++i) ShowNamedRow("late " + std::to_string(i));
        SetShowMaxItems(limit);
        SendMessageA(g_dialog, WM_TIMER, 1, 0);
        EXPECT_EQ(0, RowCount());
    }
    SetShowMaxItems(500);
}

// The list view keeps no copy of a row's texts; the window gives them
// whenever the list draws or is read, for as long as the row is shown,
// and they go with it.
TEST_F(MainWindowTest, RowsGiveEveryTextUntilTheyAreTrimmed)
{
    SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
    std::vector<JobRow> rows;
    for (int i = 0; i < 3; ++i) {
        JobRow row = MakeRow("job" + std::to_string(i) + ".job", "0000000" + std::to_string(i), JobStatus::Done);
        CopyText(row.voiceFile, ("voice" + std::to_string(i)).c_str());
        rows.push_back(row);
    }
    // A message at its capacity, a row without a type or reference, and an error.
    CopyText(rows[0].message, std::string(sizeof rows[0].message - 1, 'm').c_str());
    CopyText(rows[1].type, "");
    CopyText(rows[1].reference, "");
    rows[2].status = JobStatus::Error;
    for (const JobRow& row : rows) ShowJobRow(row);
    ASSERT_EQ(3, RowCount());

    auto expectShown = [&](int item, const JobRow& row) {
        SCOPED_TRACE(item);
        const testenv::ListRow shown = testenv::ReadListRow(JobList(), item);
        const auto texts = ColumnTexts(row);
        ASSERT_EQ(texts.size(), shown.columns.size());
        for (size_t column = 0; column < texts.size(); ++column) EXPECT_EQ(texts[column], shown.columns[column]) << column;
        EXPECT_EQ(StatusImage(row.status), shown.image);
    };
    for (int item = 0; item < 3; ++item) expectShown(item, rows[2 - item]);

    // A reader with a small buffer gets the text cut to fit.
    char small[5] = {};
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = 2;
    item.iSubItem = 4;
    item.pszText = small;
    item.cchTextMax = sizeof small;
    SendMessageA(JobList(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ("mmmm", small);

    SetShowMaxItems(2);
    SendMessageA(g_dialog, WM_TIMER, 1, 0);
    ASSERT_EQ(2, RowCount());
    for (int item = 0; item < 2; ++item) expectShown(item, rows[2 - item]);
    // A row that arrives after the trim stands on top of the ones kept.
    ShowJobRow(rows[0]);
    expectShown(0, rows[0]);
    expectShown(2, rows[1]);
    SetShowMaxItems(500);
    SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
}

// The list view keeps the selection and focus by index; they stay on their
// rows as rows arrive on top, and go with their rows when these are trimmed.
TEST_F(MainWindowTest, SelectionAndFocusStayOnTheirRowsAsRowsComeAndGo)
{
    SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
    ShowNamedRow("a.job");
    ShowNamedRow("b.job");
    ShowNamedRow("c.job");
    ShowNamedRow("d.job");   // d c b a
    // Nothing selected: a new row selects nothing.
    ShowNamedRow("e.job");   // e d c b a
    EXPECT_TRUE(ItemsWith(LVNI_SELECTED).empty());

    SelectRows({2, 4});   // c and a
    LVITEMA focus = {};
    focus.state = focus.stateMask = LVIS_FOCUSED;
    SendMessageA(JobList(), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&focus));
    SendMessageA(JobList(), LVM_SETSELECTIONMARK, 0, 4);

    ShowNamedRow("f.job");   // f e d c b a
    ShowNamedRow("g.job");   // g f e d c b a
    EXPECT_EQ((std::vector<int>{4, 6}), ItemsWith(LVNI_SELECTED));
    EXPECT_EQ("c.job", JobFileOfRow(4));
    EXPECT_EQ("a.job", JobFileOfRow(6));
    EXPECT_EQ(std::vector<int>{4}, ItemsWith(LVNI_FOCUSED));
    EXPECT_EQ(6, SendMessageA(JobList(), LVM_GETSELECTIONMARK, 0, 0));

    // The trim takes a with its selection; c keeps its own and the focus.
    SetShowMaxItems(5);
    SendMessageA(g_dialog, WM_TIMER, 1, 0);
    ASSERT_EQ(5, RowCount());
    EXPECT_EQ(std::vector<int>{4}, ItemsWith(LVNI_SELECTED));
    EXPECT_EQ(std::vector<int>{4}, ItemsWith(LVNI_FOCUSED));
    EXPECT_EQ("c.job", JobFileOfRow(4));
    SetShowMaxItems(500);
    SendMessageA(JobList(), LVM_DELETEALLITEMS, 0, 0);
}

// Plain window procedures of the log-off walk's windows.
LRESULT CALLBACK ProcA(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK ProcB(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
LRESULT CALLBACK ProcC(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

HWND CreateTopLevel(const char* className, WNDPROC proc)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

WNDPROC ProcOf(HWND window)
{
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
}

TEST_F(MainWindowTest, EndSessionRestoresSubclassedTopLevelWindowsOfItsThread)
{
    HWND a = nullptr, b = nullptr;
    CWnd* objectA = nullptr;
    RunOnUi([&] {
        a = CreateTopLevel("EndSessionA", ProcA);
        b = CreateTopLevel("EndSessionB", ProcB);
        objectA = new CWnd;
        objectA->SubclassWindow(a);
    });
    // A subclassed top-level window of another thread.
    HWND c = CreateTopLevel("EndSessionC", ProcC);
    CWnd objectC;
    ASSERT_TRUE(objectC.SubclassWindow(c));
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(reinterpret_cast<HANDLE>(ProcA), GetPropA(a, kOldWndProcProperty));
    ASSERT_NE(ProcA, ProcOf(a));
    const WNDPROC frameworkProc = ProcOf(c);
    const HANDLE listOldProc = GetPropA(JobList(), kOldWndProcProperty);
    ASSERT_TRUE(listOldProc);

    EXPECT_EQ(0, SendMessageA(g_dialog, WM_ENDSESSION, FALSE, 0));

    EXPECT_EQ(ProcA, ProcOf(a));
    EXPECT_EQ(nullptr, GetPropA(a, kOldWndProcProperty));
    EXPECT_EQ(ProcB, ProcOf(b));
    EXPECT_EQ(frameworkProc, ProcOf(c));
    EXPECT_EQ(reinterpret_cast<HANDLE>(ProcC), GetPropA(c, kOldWndProcProperty));
    // Child controls are not top-level windows: the job list stays bound.
    EXPECT_EQ(listOldProc, GetPropA(JobList(), kOldWndProcProperty));
    EXPECT_TRUE(IsWindowVisible(g_dialog));
    SendMessageA(a, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("still works"));

    RunOnUi([&] {
        delete objectA;
        DestroyWindow(a);
        DestroyWindow(b);
    });
    DestroyWindow(c);
}

// Last: Exit ends the window; the window object still holds its status
// images afterwards, which only it releases.
TEST_F(MainWindowTest, ExitEndsTheWindow)
{
    ASSERT_TRUE(g_statusImages);
    ClickButton(IDOK);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(g_uiThread, 30000));
    EXPECT_EQ(IDOK, g_endCode);
    EXPECT_FALSE(IsWindow(g_dialog));
    EXPECT_EQ(2, g_statusImagesAfterEnd);
}

}  // namespace
