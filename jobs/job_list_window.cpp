// The row's send from the watcher thread to the job list. The send is
// synchronous: the user-interface thread handles it in its message loop
// (also in the nested loops of its dialogs), and there makes the list-view
// calls of the row itself, which costs the watcher one round trip a row
// rather than one for each call.
#include "jobs/job_list_window.h"

#include <commctrl.h>
#include <atomic>

#include "res/resource.h"

namespace {

std::atomic<HWND> g_recordedWindow{nullptr};

}  // namespace

void RecordJobListWindow(HWND window)
{
    g_recordedWindow.store(window);
}

HWND RecordedJobListWindow()
{
    return g_recordedWindow.load();
}

void ShowJobRow(const JobRow& row)
{
    // Read anew for the send: zero means no window is recorded.
    HWND window = g_recordedWindow.load();
    if (window == nullptr) return;
    SendDlgItemMessageA(window, IDC_JOB_LIST, kShowRowMessage, 0, reinterpret_cast<LPARAM>(&row));
}

int InsertJobRow(HWND list, const JobRow& row, LPARAM itemData)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.lParam = itemData;
    item.iItem = 0;
    item.iSubItem = 0;
    item.pszText = const_cast<char*>(row.dateTime);
    item.iImage = StatusImage(row.status);
    const int index = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) return index;

    const char* const columns[] = {row.jobFile, row.type, row.keyOrModule, row.message, row.voiceFile, row.reference};
    for (int sub = 1; sub <= 6; ++sub) {
        LVITEMA text = {};
        text.mask = LVIF_TEXT;
        text.iItem = index;
        text.iSubItem = sub;
        text.pszText = const_cast<char*>(columns[sub - 1]);
        SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&text));
    }
    return index;
}

void ShowFrameCaption(const char* caption)
{
    HWND window = g_recordedWindow.load();
    if (window == nullptr) return;
    SendMessageA(window, kFrameCaptionMessage, 0, reinterpret_cast<LPARAM>(caption));
}
