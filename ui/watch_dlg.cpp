#include "ui/watch_dlg.h"

#include <commctrl.h>
#include <process.h>

#include "framework/app.h"
#include "framework/cstring.h"
#include "framework/paint_dc.h"
#include "jobs/job_list_window.h"
#include "jobs/job_row.h"
#include "jobs/program_starter.h"
#include "jobs/watcher.h"
#include "res/resource.h"
#include "settings/settings_command.h"
#include "settings/settings_store.h"
#include "ui/about_command.h"
#include "ui/notepad_commands.h"

namespace {

constexpr UINT_PTR kMinuteTimer = 1;
constexpr UINT kMinuteMs = 60000;

struct ColumnSpec {
    UINT caption;
    int width;
};
const ColumnSpec kColumns[] = {
    {IDS_COL_DATETIME, 120}, {IDS_COL_JOBFILE, 90},    {IDS_COL_TYPE, 82},       {IDS_COL_KEY_MODULE, 80},
    {IDS_COL_MESSAGE, 166},  {IDS_COL_VOICEFILE, 100}, {IDS_COL_REFERENCE, 91},
};

// The log-off walk: a top-level window that the framework subclassed gets
// its earlier window procedure back.
BOOL CALLBACK RestoreOldWndProc(HWND window, LPARAM)
{
    HANDLE old = GetPropA(window, kOldWndProcProperty);
    if (old) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
        RemovePropA(window, kOldWndProcProperty);
    }
    return TRUE;
}

}  // namespace

const MessageMapEntry CWatchDlg::messageEntries[] = {
    OnMessage<&CWatchDlg::OnSysCommand>(WM_SYSCOMMAND),
    OnMessage<&CWatchDlg::OnPaint>(WM_PAINT),
    OnMessage<&CWatchDlg::OnQueryDragIcon>(WM_QUERYDRAGICON),
    OnCommand<&CWatchDlg::OnSettings>(BN_CLICKED, IDC_SETTINGS),
    OnMessage<&CWatchDlg::OnTimer>(WM_TIMER),
    OnCommand<&CWatchDlg::OnShowLogfile>(BN_CLICKED, IDC_SHOW_LOGFILE),
    OnCommand<&CWatchDlg::OnLogo>(BN_CLICKED, IDC_LOGO),
    OnNotify<&CWatchDlg::OnDblclkJobList>(NM_DBLCLK, IDC_JOB_LIST),
    OnMessage<&CWatchDlg::OnEndSession>(WM_ENDSESSION),
};
const MessageMap CWatchDlg::messageMap = MakeMessageMap(&CDialog::messageMap, CWatchDlg::messageEntries);

CWatchDlg::CWatchDlg(CWnd* parent)
    : CDialog(IDD_WATCH_MAIN, parent), m_hAppIcon(AfxGetApp()->LoadIcon(IDI_APP))
{
}

void CWatchDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_JOB_LIST, m_listJobs);
    DDX_Control(dx, IDOK, m_btnExit);
    DDX_Control(dx, IDC_SETTINGS, m_btnSettings);
    DDX_Control(dx, IDC_SHOW_LOGFILE, m_btnShowLog);
    DDX_Control(dx, IDC_LOGO, m_btnLogo);
}

// The order matters: the columns and status images exist before the first
// row can arrive, the settings are loaded before the watcher reads them, and
// the handle is recorded before the watcher starts, so its first row shows.
BOOL CWatchDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (HMENU systemMenu = GetSystemMenu(FALSE)) {
        CString about;
        about.LoadString(IDS_ABOUT_MENU);
        if (!about.IsEmpty()) {
            AppendMenuA(systemMenu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(systemMenu, MF_STRING, IDM_ABOUTBOX, about);
        }
    }

    m_btnExit.SetButtonIcon(IDI_EXIT, 20, 20);
    m_btnSettings.SetButtonIcon(IDI_SETTINGS, 18, 18);
    m_btnShowLog.SetButtonIcon(IDI_SHOW_LOG, 18, 18);
    m_btnLogo.SetButtonBitmaps(IDB_LOGO, 44, 22, RGB(255, 255, 255));
    m_btnLogo.SetImagePos(-1, -1);

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hAppIcon));

    CString title;
    title.LoadString(IDS_MAIN_TITLE);
    SetWindowText(title);

    SendDlgItemMessage(IDC_JOB_LIST, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);

    for (int column = 0; column < static_cast<int>(sizeof kColumns / sizeof kColumns[0]); ++column) {
        CString caption;
        caption.LoadString(kColumns[column].caption);
        m_listJobs.InsertColumn(column, caption, LVCFMT_LEFT, kColumns[column].width);
    }

    m_imageListStatus.Create(13, 13, ILC_MASK, 3, 3);
    m_imageListStatus.Add(AfxGetApp()->LoadIcon(IDI_STATUS_DONE));
    m_imageListStatus.Add(AfxGetApp()->LoadIcon(IDI_STATUS_ERROR));
    // This window releases the status images, once; without the shared
    // style the list view would destroy them as well when it goes.
    HWND list = m_listJobs.m_hWnd;
    SetWindowLongPtrA(list, GWL_STYLE, GetWindowLongPtrA(list, GWL_STYLE) | LVS_SHAREIMAGELISTS);
    m_listJobs.SetImageList(&m_imageListStatus, LVSIL_SMALL);

    LoadWatchSettings();
    RecordJobListWindow(m_hWnd);
    _beginthread(WatchThreadProc, 0, this);
    SetTimer(kMinuteTimer, kMinuteMs);
    return TRUE;
}

void CWatchDlg::OnSysCommand(UINT id, LPARAM)
{
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        RunAboutDialog();
        return;
    }
    Default();
}

void CWatchDlg::OnPaint()
{
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    int iconWidth = GetSystemMetrics(SM_CXICON);
    int iconHeight = GetSystemMetrics(SM_CYICON);
    RECT client;
    GetClientRect(&client);
    int x = (client.right - client.left - iconWidth + 1) / 2;
    int y = (client.bottom - client.top - iconHeight + 1) / 2;
    DrawIcon(dc, x, y, m_hAppIcon);
}

HICON CWatchDlg::OnQueryDragIcon()
{
    return m_hAppIcon;
}

void CWatchDlg::OnSettings()
{
    RunSettingsDialog();
}

// Every timer message, whatever its id, trims the list to ShowMaxItems
// rows; the oldest rows are at the bottom.
void CWatchDlg::OnTimer(UINT)
{
    int count = m_listJobs.GetItemCount();
    const int maxRows = ReadShowMaxItems();
    if (count > maxRows && count > 0) {
        // Drawn once, after the deletions: each deletion would redraw the
        // list (some 10 ms under Wine), and trimming hundreds of rows would
        // hold the window for seconds while the watcher waits on its row sends.
        m_listJobs.HoldRedraw();
        while (count > maxRows && count > 0) {
            m_listJobs.DeleteItem(count - 1);
            --count;
        }
    }
    Default();
}

void CWatchDlg::OnShowLogfile()
{
    char command[kLogCommandCapacity];
    if (FormatLogOpenCommand(command, LogPath())) StartProgram(command, SW_SHOW);
}

void CWatchDlg::OnLogo()
{
    RunAboutDialog();
}

// Opens the first selected row's archived job file: the path the watcher
// archived it as, which the row keeps.
void CWatchDlg::OnDblclkJobList(NMHDR*, LRESULT* result)
{
    *result = 0;
    const int row = m_listJobs.GetNextItem(-1, LVNI_SELECTED);
    if (row < 0) return;
    const char* archivePath = m_listJobs.ArchivePathOf(row);
    if (!archivePath) return;
    char command[kArchiveCommandCapacity];
    if (FormatArchiveOpenCommand(command, archivePath)) StartProgram(command, SW_SHOW);
}

// Log-off or shut-down, whether or not it goes ahead: every top-level window
// of this thread that the framework subclassed gets its earlier procedure
// back. No default processing, the window stays open.
void CWatchDlg::OnEndSession(BOOL)
{
    DWORD thread = GetWindowThreadProcessId(m_hWnd, nullptr);
    EnumThreadWindows(thread, RestoreOldWndProc, static_cast<LPARAM>(thread));
}
