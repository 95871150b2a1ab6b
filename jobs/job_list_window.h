// The recorded window handle and the row sends to its job list (control
// 1000). The handle is written once, before the watcher starts, and only
// read afterwards.
#pragma once
#include <windows.h>
#include "jobs/job_row.h"

void RecordJobListWindow(HWND window);
HWND RecordedJobListWindow();

// Inserts the row as item 0 with its image, then sets sub-items 1 to 6:
// seven synchronous sends, each skipped while no window is recorded.
void ShowJobRow(const JobRow& row);
