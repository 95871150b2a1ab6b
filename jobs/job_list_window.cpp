// The row's send from the watcher thread to the job list. The send is
// synchronous: the user-interface thread handles it in its message loop
// (also in the nested loops of its dialogs), and there makes the list-view
// calls of the row itself, which costs the watcher one round trip a row
// rather than one for each call.
#include "jobs/job_list_window.h"

#include <atomic>
#include <mutex>

#include "base/bounded_text.h"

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

void ShowFrameCaption(const char* caption, const char* folder)
{
    HWND window = g_recordedWindow.load();
    if (window == nullptr) return;
    const FrameCaption message = {caption, folder};
    SendMessageA(window, kFrameCaptionMessage, 0, reinterpret_cast<LPARAM>(&message));
}

void ShowFrameCaptionWithoutWaiting(const char* caption, const char* folder)
{
    HWND window = g_recordedWindow.load();
    if (window == nullptr) return;
    // Written once and read by the window when it gets to the send, which
    // may be long after this one gave up waiting.
    static std::mutex guard;
    static char keptText[kFrameCaptionCapacity];
    static char keptFolder[kFrameCaptionCapacity];
    static FrameCaption kept;
    std::lock_guard<std::mutex> lock(guard);
    CopyText(keptText, caption);
    CopyText(keptFolder, folder);
    kept = {keptText, keptFolder};
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, kFrameCaptionMessage, 0, reinterpret_cast<LPARAM>(&kept), SMTO_NORMAL,
                        kCaptionSendLimitMs, &result);
}
