// The activity log: one line per event, appended to LogPath().
#pragma once
#include <ctime>
#include <cstddef>

// Appends "dd.mm.yyyy, hh:mm:ss, <message>" and a line end. When the file
// cannot be opened (its directory missing) the line is dropped.
void WriteLog(const char* message);

// What stands before the message: "dd.mm.yyyy, hh:mm:ss, " of `when`.
void FormatLogPrefix(char* out, size_t capacity, const std::tm& when);
