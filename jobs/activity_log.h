// The activity log: one line per event, appended to LogPath().
#pragma once
#include <ctime>
#include <cstddef>

// Appends "dd.mm.yyyy, hh:mm:ss, <message>" and a line end, in one write at
// the log's end, so other drosmels writing the same log never overwrite it.
// When the file cannot be opened (its directory missing) the line is
// dropped. One call is always one line: control characters in the message
// are written as '?', and a line that an earlier write left cut short (the
// disk full) is ended first. A line that is one of drosmel's events
// (jobs/event_report.h) goes to the event log as well, also when the log
// cannot be written, and a lost line counts in the log's outage
// (jobs/log_outage.h).
void WriteLog(const char* message);

// Whether this process may rotate the log: only the drosmel that works the
// watch folder does, never one that stands by. Off until the watcher knows.
void AllowLogRotation(bool allowed);

// The date and time of `when` as the program writes them: "dd.mm.yyyy",
// `between`, "hh:mm:ss". A row's has a blank between, the log's a comma.
void FormatDateTime(char* out, size_t capacity, const std::tm& when, const char* between);

// What stands before the message: "dd.mm.yyyy, hh:mm:ss, " of `when`.
void FormatLogPrefix(char* out, size_t capacity, const std::tm& when);

// Replaces every control character (1 to 31 and 127) by '?', in place: a
// file name or value holding a line feed cannot write a second line.
void ReplaceControlChars(char* text);

// Longer than every line the program writes; a longer message is cut.
constexpr size_t kLogLineCapacity = 4096;

// A line that would take the log past this size goes into a new log; the
// full one becomes "drosmel.old.log" beside it, replacing an older one.
constexpr unsigned long long kLogFileLimit = 8ull * 1024 * 1024;

// The older log's path beside `logPath`: "\lum\log\drosmel.old.log".
bool FormatOldLogPath(char* out, size_t capacity, const char* logPath);
