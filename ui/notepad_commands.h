// The Notepad command lines of the main window, as functions of their
// values. Each reports whether the whole line fit; a line that does not fit
// is never started, so Notepad never opens a cut path.
#pragma once
#include <cstddef>

#include "jobs/job_list_window.h"

// "notepad.exe " before the archive path.
constexpr size_t kArchiveCommandCapacity = 12 + kArchivePathCapacity;
constexpr size_t kLogCommandCapacity = 80;

// "notepad.exe %s": the archived job file, at the path the watcher moved it to.
bool FormatArchiveOpenCommand(char (&out)[kArchiveCommandCapacity], const char* archivePath);

// "notepad.exe %s": the activity log.
bool FormatLogOpenCommand(char (&out)[kLogCommandCapacity], const char* logPath);
