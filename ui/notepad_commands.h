// The Notepad command lines of the main window, as functions of their
// values. Each reports whether the whole line fit; a line that does not fit
// is never started, so Notepad never opens a cut path.
#pragma once
#include <cstddef>

#include "jobs/watcher.h"

// "notepad.exe " before the archive path "<dir>.\<reference>_<job file>".
constexpr size_t kArchiveCommandCapacity = 12 + kArchivePathCapacity;
constexpr size_t kLogCommandCapacity = 80;

// "notepad.exe %s.\%s_%s": the archived job file, as the watcher named it.
bool FormatArchiveOpenCommand(char (&out)[kArchiveCommandCapacity], const char* directory, const char* reference,
                              const char* jobFile);

// "notepad.exe %s": the activity log.
bool FormatLogOpenCommand(char (&out)[kLogCommandCapacity], const char* logPath);
