#include "ui/watch_app.h"

#include <malloc.h>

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
    // The low-fragmentation heap, the default for the process heap from
    // Windows Vista on, for the C run-time's heap as well: rows and jobs come
    // and go for years, and their blocks must not scatter the heap.
    ULONG lowFragmentation = 2;
    HeapSetInformation(GetProcessHeap(), HeapCompatibilityInformation, &lowFragmentation, sizeof lowFragmentation);
    HeapSetInformation(reinterpret_cast<HANDLE>(_get_heap_handle()), HeapCompatibilityInformation, &lowFragmentation,
                       sizeof lowFragmentation);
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
