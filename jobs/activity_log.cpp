// The activity log writer. Only the watcher thread writes the log, so
// lines never interleave.
#include "jobs/activity_log.h"

#include <cstdio>
#include <cstring>

#include "base/bounded_text.h"
#include "base/stdio_file.h"
#include "jobs/file_edge.h"
#include "settings/settings_store.h"

namespace {

// The open log's size, and whether it is empty or its last character ends
// a line; the file is left positioned at its end.
struct LogTail {
    long size = 0;
    bool endsWithLineEnd = true;
};

LogTail ReadTail(FILE* file)
{
    LogTail tail;
    if (fseek(file, 0, SEEK_END) != 0) return tail;
    tail.size = ftell(file);
    if (tail.size <= 0 || fseek(file, -1, SEEK_END) != 0) return tail;
    const int last = fgetc(file);
    tail.endsWithLineEnd = last == '\n' || last == EOF;
    fseek(file, 0, SEEK_END);
    return tail;
}

// Appends one line; a line left cut short before it (the disk full) is
// ended first, so the two are never glued.
void AppendLine(FILE* file, const LogTail& tail, const char* prefix, const char* line)
{
    if (!tail.endsWithLineEnd) fputs("\n", file);
    fprintf(file, "%s%s\n", prefix, line);
}

// Whether the line would take the log past its limit.
bool PassesLimit(const LogTail& tail, const char* prefix, const char* line)
{
    return tail.size > 0 &&
           static_cast<unsigned long>(tail.size) + strlen(prefix) + strlen(line) + 4 > kLogFileLimit;
}

}  // namespace

// The older log beside LogPath: "drosmel.log" gives "drosmel.old.log".
bool FormatOldLogPath(char* out, size_t capacity, const char* logPath)
{
    const char* dot = strrchr(logPath, '.');
    const char* slash = strrchr(logPath, '\\');
    if (!dot || (slash && dot < slash)) return FormatText(out, capacity, "%s.old", logPath);
    return FormatText(out, capacity, "%.*s.old%s", static_cast<int>(dot - logPath), logPath, dot);
}

void FormatDateTime(char* out, size_t capacity, const std::tm& when, const char* between)
{
    FormatText(out, capacity, "%02d.%02d.%d%s%02d:%02d:%02d", when.tm_mday, when.tm_mon + 1, when.tm_year + 1900,
               between, when.tm_hour, when.tm_min, when.tm_sec);
}

void FormatLogPrefix(char* out, size_t capacity, const std::tm& when)
{
    char dateTime[40];
    FormatDateTime(dateTime, sizeof dateTime, when, ", ");
    FormatText(out, capacity, "%s, ", dateTime);
}

void ReplaceControlChars(char* text)
{
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
        if (*p < 32 || *p == 127) *p = '?';
}

void WriteLog(const char* message)
{
    std::time_t now = std::time(nullptr);
    char prefix[48];
    FormatLogPrefix(prefix, sizeof prefix, *std::localtime(&now));
    char line[kLogLineCapacity];
    CopyText(line, message);
    ReplaceControlChars(line);
    // Text mode: the line end becomes CR LF.
    StdioFile file(fileedge::Open(LogPath(), "a+"));
    if (!file.get()) return;
    const LogTail tail = ReadTail(file.get());
    if (PassesLimit(tail, prefix, line)) {
        // Years of jobs would grow the log without end: the full log becomes
        // the old log (replacing an older one) and the line begins a new one.
        file.Close();
        char oldLog[sizeof line];
        if (FormatOldLogPath(oldLog, sizeof oldLog, LogPath())) fileedge::Replace(LogPath(), oldLog);
        StdioFile fresh(fileedge::Open(LogPath(), "a+"));
        if (fresh.get()) AppendLine(fresh.get(), ReadTail(fresh.get()), prefix, line);
        return;
    }
    AppendLine(file.get(), tail, prefix, line);
}
