#include "ui/watch_app.h"

#include <cstdlib>

#include "framework/cstring.h"
#include "res/resource.h"
#include "ui/watch_dlg.h"

const MessageMapEntry CWatchApp::messageEntries[] = {
    OnCommand<&CWinApp::OnHelp>(0, ID_HELP),
};
const MessageMap CWatchApp::messageMap = MakeMessageMap(&CWinApp::messageMap, CWatchApp::messageEntries);

BOOL CWatchApp::InitInstance()
{
    Enable3dControls();

    CString title;
    title.LoadString(IDS_MAIN_TITLE);
    // Any top-level window of any class and process with this title, in
    // whatever letter case, is a running instance.
    if (HWND running = FindWindowA(nullptr, title)) {
        ShowWindow(running, SW_RESTORE);
        SetForegroundWindow(running);
        exit(0);
    }

    CWatchDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}
