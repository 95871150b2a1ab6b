// The recorded window handle and the row sends to its job list (control
// 1000). The handle is written once, before the watcher starts, and only
// read afterwards.
#pragma once
#include <windows.h>

#include <cstddef>

#include "jobs/job_row.h"

// The path a job was archived as: the longest directory setting (127), ".\",
// a reference (79), "_", a name (259) and a number in brackets ("(9999)").
constexpr size_t kArchivePathCapacity = 127 + 2 + 79 + 1 + 259 + 6 + 1;

void RecordJobListWindow(HWND window);
HWND RecordedJobListWindow();

// The image a status is shown with: the window's status images are in the
// order of JobStatus (the green tick for done, the red cross for an error).
constexpr int StatusImage(JobStatus status) { return status == JobStatus::Done ? 0 : 1; }

// Inserts the row as item 0 with its status image, then sets sub-items 1 to 6:
// seven synchronous sends, each skipped while no window is recorded. The
// insert's item data points to the archive path for the moment of the send;
// the window keeps a copy of it to open the archived file.
void ShowJobRow(const JobRow& row, const char* archivePath);

// Sent to the recorded window when what the job list's frame tells of the
// watch folder changes (lParam: the caption, for the moment of the send;
// 0 gives the frame its own caption back).
constexpr UINT kFrameCaptionMessage = WM_APP + 1;
constexpr size_t kFrameCaptionCapacity = 512;
void ShowFrameCaption(const char* caption);
