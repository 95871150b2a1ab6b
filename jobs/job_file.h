// Job files: small profile (INI) files in the watch directory. Reading their
// keys, classifying them, and the annotated example job file.
#pragma once
#include <cstddef>

enum class JobKind { Alarm, Qro, Lum, Php, Invalid };

struct JobClass {
    JobKind kind = JobKind::Invalid;
    int alarmKey = 0;        // meaningful for Alarm
    char program[128] = {};  // the deciding section's Program, for Qro, Lum, Php
};

// Reads what the classification rules need, in their order, and stops at
// the first match: AlarmKey > 9, then Program of Qro, Lum, Php (two
// characters at least).
JobClass ClassifyJob(const char* jobPath);

// A text key, cut to capacity - 1; empty when missing.
void ReadJobText(const char* jobPath, const char* section, const char* key, char* out, size_t capacity);
template <size_t N>
inline void ReadJobText(const char* jobPath, const char* section, const char* key, char (&out)[N])
{
    ReadJobText(jobPath, section, key, out, N);
}
// An integer key as a signed 32-bit number; `fallback` when missing.
int ReadJobInt(const char* jobPath, const char* section, const char* key, int fallback);

// Section names as the job files write them.
extern const char kSectionAlarm[];
extern const char kSectionQro[];
extern const char kSectionLum[];
extern const char kSectionPhp[];

// The 30 lines of the example job file, each ending in "\n" (a text-mode
// write turns that into CR LF). Written verbatim, never as a format.
extern const char* const kJobExampleLines[30];
