#include "ui/watch_dlg.h"

#include <commctrl.h>
#include <process.h>

#include "base/bounded_text.h"
#include "base/program_start.h"
#include "base/unique_handle.h"
#include "framework/app.h"
#include "framework/cstring.h"
#include "framework/paint_dc.h"
#include "jobs/activity_log.h"
#include "jobs/job_list_window.h"
#include "jobs/job_row.h"
#include "jobs/program_run.h"
#include "jobs/watcher.h"
#include "res/resource.h"
#include "settings/settings_dialog.h"
#include "settings/settings_store.h"
#include "ui/about_dlg.h"
#include "ui/dpi_scale.h"
#include "ui/frame_caption.h"
#include "ui/job_list_layout.h"

namespace {

constexpr UINT_PTR kMinuteTimer = 1;
constexpr UINT kMinuteMs = 60000;

// An icon resource at the size it is shown at: the image of the icon that
// fits that size best, not a small one stretched.
HICON LoadIconAt(UINT id, int size)
{
    return static_cast<HICON>(
        LoadImageA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

// The settings file could not be written (at start, or by the Settings
// dialog): one line, the same for both.
void LogSettingsNotWritten()
{
    char file[MAX_PATH + 16];
    FormatSettingsFilePath(file, sizeof file);
    char message[MAX_PATH + 80];
    FormatText(message, sizeof message, "Settings could not be written to %s (error %lu)", file,
               static_cast<unsigned long>(SettingsWriteError()));
    WriteLog(message);
}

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
    OnCommand<&CWatchDlg::OnExit>(BN_CLICKED, IDOK),
    OnCommand<&CWatchDlg::OnCloseOrEscape>(BN_CLICKED, IDCANCEL),
    OnCommand<&CWatchDlg::OnSettings>(BN_CLICKED, IDC_SETTINGS),
    OnMessage<&CWatchDlg::OnTimer>(WM_TIMER),
    OnCommand<&CWatchDlg::OnShowLogfile>(BN_CLICKED, IDC_SHOW_LOGFILE),
    OnCommand<&CWatchDlg::OnLogo>(BN_CLICKED, IDC_LOGO),
    OnNotify<&CWatchDlg::OnDblclkJobList>(NM_DBLCLK, IDC_JOB_LIST),
    OnNotify<&CWatchDlg::OnGetDispInfoJobList>(LVN_GETDISPINFOA, IDC_JOB_LIST),
    OnMessage<&CWatchDlg::OnEndSession>(WM_ENDSESSION),
    OnMessage<&CWatchDlg::OnFrameCaption>(kFrameCaptionMessage),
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

    // Every pixel size from what the dialog became: its font's base units
    // and the job list's width inside its border, before it has a row or a
    // scroll bar. At 96 DPI these are the design's sizes, but for the one
    // pixel the columns give up to the list's scroll bar.
    RECT listClient = {};
    m_listJobs.GetClientRect(&listClient);
    const MainWindowSizes sizes = MainWindowSizesFor(DialogBaseUnitsOf(m_hWnd), listClient.right - listClient.left,
                                                     GetSystemMetrics(SM_CXVSCROLL));
    for (CImageButton* button : {&m_btnExit, &m_btnSettings, &m_btnShowLog, &m_btnLogo})
        button->SetMargins(sizes.imageMargin, sizes.textGap);
    m_btnExit.SetButtonIcon(IDI_EXIT, sizes.exitIcon, sizes.exitIcon);
    m_btnSettings.SetButtonIcon(IDI_SETTINGS, sizes.buttonIcon, sizes.buttonIcon);
    m_btnShowLog.SetButtonIcon(IDI_SHOW_LOG, sizes.buttonIcon, sizes.buttonIcon);
    m_btnLogo.SetButtonBitmaps(IDB_LOGO, sizes.logo.cx, sizes.logo.cy, RGB(255, 255, 255));
    m_btnLogo.SetImagePos(-1, -1);

    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hAppIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hAppIcon));

    CString title;
    title.LoadString(IDS_MAIN_TITLE);
    SetWindowText(title);

    SendDlgItemMessage(IDC_JOB_LIST, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);

    for (size_t column = 0; column < kJobRowColumns; ++column) {
        CString caption;
        caption.LoadString(kJobColumns[column].caption);
        m_listJobs.InsertColumn(static_cast<int>(column), caption, LVCFMT_LEFT, sizes.columnWidths[column]);
    }

    m_imageListStatus.Create(sizes.statusImage, sizes.statusImage, ILC_MASK, 3, 3);
    // One image per status, in their table's order.
    for (const StatusImageOf& status : kStatusImages) {
        // The image list keeps a copy of each icon.
        const UniqueIcon image(LoadIconAt(status.icon, sizes.statusImage));
        m_imageListStatus.Add(image.get());
    }
    // This window releases the status images, once; without the shared
    // style the list view would destroy them as well when it goes.
    HWND list = m_listJobs.m_hWnd;
    SetWindowLongPtrA(list, GWL_STYLE, GetWindowLongPtrA(list, GWL_STYLE) | LVS_SHAREIMAGELISTS);
    m_listJobs.SetImageList(&m_imageListStatus, LVSIL_SMALL);

    m_frameCaption.resize(256);
    m_frameCaption.resize(static_cast<size_t>(GetDlgItemTextA(m_hWnd, IDC_JOB_FRAME, &m_frameCaption[0], 256)));

    LoadWatchSettings();
    // Before the watcher starts, so the log's lines stay in order.
    if (SettingsWriteError() != 0) LogSettingsNotWritten();
    // The watcher's first pass tells the start, with what this drosmel is
    // to its watch folder.
    RecordProgramStart();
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

// What the dialog changed is one line; a file that did not take it, one more.
void CWatchDlg::OnSettings()
{
    const WatchSettings before = ReadAllSettings();
    if (!RunSettingsDialog()) return;
    char line[kLogLineCapacity];
    if (FormatSettingsChange(line, sizeof line, before, ReadAllSettings())) WriteLog(line);
    if (SettingsWriteError() != 0) LogSettingsNotWritten();
}

// The Exit button (and Enter) send their own window with the command; the
// setup, asking drosmel to end as its Exit would, sends none.
void CWatchDlg::OnExit(UINT, LPARAM control)
{
    if (!UpdateData(TRUE)) return;
    TellProgramEnd(control != 0 ? EndCause::Exit : EndCause::AskedFromOutside);
    EndDialog(IDOK);
}

void CWatchDlg::OnCloseOrEscape()
{
    TellProgramEnd(EndCause::CloseOrEscape);
    EndDialog(IDCANCEL);
}

// Every timer message, whatever its id, trims the list to ShowMaxItems
// rows; the oldest rows are at the bottom.
void CWatchDlg::OnTimer(UINT)
{
    m_listJobs.KeepNewestRows(ReadShowMaxItems());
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

// The job list asks for a row's image and texts whenever it draws or is
// read; the list's object keeps the rows.
void CWatchDlg::OnGetDispInfoJobList(NMHDR* header, LRESULT* result)
{
    *result = 0;
    m_listJobs.AnswerRowQuestion(reinterpret_cast<NMLVDISPINFOA*>(header));
}

// The job list's frame tells what the watcher says of the watch folder (it
// is missing, or another drosmel works it), shortened to the frame's
// width, and has its own caption back when there is nothing to tell; the
// window's title stays, since a second start looks for it.
void CWatchDlg::OnFrameCaption(UINT, LPARAM lParam)
{
    const auto* caption = reinterpret_cast<const FrameCaption*>(lParam);
    ShowFittedFrameCaption(::GetDlgItem(m_hWnd, IDC_JOB_FRAME), caption ? caption->text : nullptr,
                           caption ? caption->folder : nullptr, m_frameCaption);
}

// Log-off or shut-down, whether or not it goes ahead: every top-level window
// of this thread that the framework subclassed gets its earlier procedure
// back. No default processing, the window stays open. When it goes ahead,
// the end is told first.
void CWatchDlg::OnEndSession(BOOL ending)
{
    // The process ends once this returns.
    if (ending) TellProgramEnd(EndCause::SessionEnds);
    DWORD thread = GetWindowThreadProcessId(m_hWnd, nullptr);
    EnumThreadWindows(thread, RestoreOldWndProc, static_cast<LPARAM>(thread));
}

bool FormatArchiveOpenCommand(char (&out)[kArchiveCommandCapacity], const char* archivePath)
{
    return FormatText(out, sizeof out, "notepad.exe %s", archivePath);
}

bool FormatLogOpenCommand(char (&out)[kLogCommandCapacity], const char* logPath)
{
    return FormatText(out, sizeof out, "notepad.exe %s", logPath);
}
