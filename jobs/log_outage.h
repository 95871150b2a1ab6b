// The activity log's outages. A log that cannot be written (\lum\log
// missing, the disk full, something in the way of the file) loses its
// lines without a word in it: so the first lost line of an outage is told
// as an event, once, and the first line written again gives an event that
// says how many were lost since when. The next outage is told anew. Neither
// is a line of the log: the one could not be written, and the other would
// stand among lines that do not tell of it.
#pragma once
#include <windows.h>

#include <cstddef>
#include <ctime>

// WriteLog's outcome for each line: 0 when it was written whole, else the
// error that lost it.
void NoteLogLine(DWORD error);

// What is known of an outage, for its texts.
struct LogOutage {
    DWORD error = 0;              // why its first line was lost
    std::tm since = {};           // when
    unsigned long lostLines = 0;
};

// "Activity log <path> cannot be written (error <n>); its lines are lost
// until it can", the event of an outage's first lost line.
void FormatLogOutageText(char* out, size_t capacity, const char* logPath, const LogOutage& outage);
// "Activity log <path> can be written again; <n> line(s) since <time> were
// lost (error <n>)", the event of its first line written again.
void FormatLogBackLine(char* out, size_t capacity, const char* logPath, const LogOutage& outage);
