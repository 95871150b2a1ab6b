// The recorded window handle and the row sends to its job list (control
// 1000). The handle is written once, before the watcher starts, and only
// read afterwards.
#pragma once
#include <windows.h>

#include <cstddef>

#include "jobs/job_row.h"

void RecordJobListWindow(HWND window);
HWND RecordedJobListWindow();

// Hands the finished row to the job list in one synchronous send, skipped
// while no window is recorded: the list's own thread inserts it before the
// send returns, so the row stands before the next job begins, and the
// window keeps a copy of its archive path.
void ShowJobRow(const JobRow& row);

// The message of that send, to the job list (control 1000 of the recorded
// window); lParam: the row, for the moment of the send.
constexpr UINT kShowRowMessage = WM_APP + 2;


// Sent to the recorded window when what the job list's frame tells of the
// watch folder changes (lParam: the FrameCaption, for the moment of the
// send). The text names the state and its time first, then the folder;
// the window shortens the folder in it when the whole does not fit.
constexpr UINT kFrameCaptionMessage = WM_APP + 1;
constexpr size_t kFrameCaptionCapacity = 512;
struct FrameCaption {
    const char* text;     // null: the frame's own caption back
    const char* folder;   // the folder the text names; null when none
};
void ShowFrameCaption(const char* caption, const char* folder);
// The same from a thread that must not wait on a window that may not
// answer (the watchdog's): the caption is kept where it outlives the send,
// which waits at most kCaptionSendLimitMs and is then handled whenever the
// window answers again, in the order of the sends.
void ShowFrameCaptionWithoutWaiting(const char* caption, const char* folder);
constexpr UINT kCaptionSendLimitMs = 2000;
