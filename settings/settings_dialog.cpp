// The Settings dialog: its exchange and its OK.
#include "settings/settings_dialog.h"

#include "base/bounded_text.h"
#include "res/resource.h"
#include "settings/settings_store.h"

const MessageMap CSettingsDlg::messageMap = MakeMessageMap(&CDialog::messageMap);

CSettingsDlg::CSettingsDlg() : CDialog(IDD_SETTINGS)
{
}

// The done and error directories come first: a refused number field stops
// the exchange there, and OK still saves what was read before it.
void CSettingsDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_DONE_DIR, m_DoneDir);
    DDX_Text(dx, IDC_ERROR_DIR, m_ErrorDir);
    DDX_Text(dx, IDC_WATCH_TIMEOUT, m_WatchTimeout);
    DDX_Text(dx, IDC_SHOW_MAX_ITEMS, m_ShowMaxItems);
    DDX_Text(dx, IDC_WATCH_DIR, m_WatchDir);
    DDX_Text(dx, IDC_WATCH_FILE, m_WatchFile);
}

BOOL CSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

// The outcome of the first exchange is deliberately not looked at: a refused
// field leaves its member and those after it as they were, and all six are
// saved as they then stand. The framework's OK refuses the same field again
// (the user is told a second time) and keeps the dialog open.
void CSettingsDlg::OnOK()
{
    UpdateData(TRUE);
    if (RefusesDirectories()) return;
    // Texts longer than their field are cut by the store and lose the
    // blanks at their ends; it writes the value in force, so what is in
    // force and what the file holds agree.
    m_saved = true;
    if (!SaveWatchSettings(m_WatchDir, m_WatchFile, m_DoneDir, m_ErrorDir, m_WatchTimeout, m_ShowMaxItems))
        TellNotWritten();
    CDialog::OnOK();
}

// A watch directory that is also the done, error or log directory would
// have every job worked again and again (or the log taken for jobs): such a
// combination is refused, nothing is saved and the dialog stays open with
// the watch directory selected.
bool CSettingsDlg::RefusesDirectories()
{
    // The folders as they would be in force: every name the watcher would
    // refuse is refused here.
    WatchSettings typed = {};
    CopySettingText(typed.WatchDir, m_WatchDir);
    CopySettingText(typed.DoneDir, m_DoneDir);
    CopySettingText(typed.ErrorDir, m_ErrorDir);
    const char* role = WatchDirAlsoServesAs(typed);
    if (!role) return false;
    CString format;
    format.LoadString(IDS_WATCH_DIR_CONFLICT);
    char message[512];
    FormatText(message, sizeof message, format, typed.WatchDir, role);
    TellUser(m_hWnd, message);
    HWND field = ::GetDlgItem(m_hWnd, IDC_WATCH_DIR);
    ::SetFocus(field);
    ::SendMessageA(field, EM_SETSEL, 0, -1);
    return true;
}

// A standard user may not write the settings file: the values are in force
// all the same, and the user is told where they could not be kept.
void CSettingsDlg::TellNotWritten()
{
    char file[MAX_PATH + 16];
    FormatSettingsFilePath(file, sizeof file);
    CString format;
    format.LoadString(IDS_SETTINGS_NOT_WRITTEN);
    char message[MAX_PATH + 512];
    FormatText(message, sizeof message, format, file, static_cast<unsigned long>(SettingsWriteError()));
    TellUser(m_hWnd, message);
}

bool RunSettingsDialog()
{
    CSettingsDlg dialog;
    const WatchSettings current = ReadAllSettings();
    dialog.m_DoneDir = current.DoneDir;
    dialog.m_ErrorDir = current.ErrorDir;
    dialog.m_WatchTimeout = current.WatchTimeout;
    dialog.m_ShowMaxItems = current.ShowMaxItems;
    dialog.m_WatchDir = current.WatchDir;
    dialog.m_WatchFile = current.WatchFile;
    dialog.DoModal();
    return dialog.m_saved;
}
