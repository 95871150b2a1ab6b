// The row sends from the watcher thread to the job list. Each send is
// synchronous: the user-interface thread handles it in its message loop
// (also in the nested loops of its dialogs).
#include "jobs/job_list_window.h"

#include <commctrl.h>
#include <atomic>

#include "res/resource.h"

namespace {

std::atomic<HWND> g_recordedWindow{nullptr};

void SendToJobList(UINT message, LVITEMA* item)
{
    // Read anew before each send: zero means no window is recorded.
    HWND window = g_recordedWindow.load();
    if (window == nullptr) return;
    SendDlgItemMessageA(window, IDC_JOB_LIST, message, 0, reinterpret_cast<LPARAM>(item));
}

}  // namespace

void RecordJobListWindow(HWND window)
{
    g_recordedWindow.store(window);
}

HWND RecordedJobListWindow()
{
    return g_recordedWindow.load();
}

void ShowJobRow(const JobRow& row, const char* archivePath)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.lParam = reinterpret_cast<LPARAM>(archivePath);
    item.iItem = 0;
    item.iSubItem = 0;
    item.pszText = const_cast<char*>(row.dateTime);
    item.iImage = StatusImage(row.status);
    SendToJobList(LVM_INSERTITEMA, &item);

    const char* const columns[] = {row.jobFile, row.type, row.keyOrModule, row.message, row.voiceFile, row.reference};
    for (int sub = 1; sub <= 6; ++sub) {
        LVITEMA text = {};
        text.mask = LVIF_TEXT;
        text.iItem = 0;
        text.iSubItem = sub;
        text.pszText = const_cast<char*>(columns[sub - 1]);
        SendToJobList(LVM_SETITEMA, &text);
    }
}

void ShowFrameCaption(const char* caption)
{
    HWND window = g_recordedWindow.load();
    if (window == nullptr) return;
    SendMessageA(window, kFrameCaptionMessage, 0, reinterpret_cast<LPARAM>(caption));
}
