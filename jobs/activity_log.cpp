// The activity log writer. Only the watcher thread writes the log, so
// lines never interleave.
#include "jobs/activity_log.h"

#include <cstdio>

#include "framework/bounded_text.h"
#include "framework/stdio_file.h"
#include "jobs/file_edge.h"
#include "settings/settings_store.h"

namespace {

// Whether the file is empty or its last character ends a line. The file is
// left positioned at its end.
bool EndsWithLineEnd(FILE* file)
{
    if (fseek(file, -1, SEEK_END) != 0) return true;
    const int last = fgetc(file);
    fseek(file, 0, SEEK_END);
    return last == '\n' || last == EOF;
}

}  // namespace

void FormatLogPrefix(char* out, size_t capacity, const std::tm& when)
{
    FormatText(out, capacity, "%02d.%02d.%d, %02d:%02d:%02d, ", when.tm_mday, when.tm_mon + 1,
               when.tm_year + 1900, when.tm_hour, when.tm_min, when.tm_sec);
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
    if (!EndsWithLineEnd(file.get())) fputs("\n", file.get());
    fprintf(file.get(), "%s%s\n", prefix, line);
}
