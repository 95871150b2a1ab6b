// What the watcher shows for one handled job: the texts of a row of the
// job list, its status, and the path its job file was archived as, which
// the row's double-click opens.
#pragma once
#include <array>
#include <cstddef>

#include "jobs/job_paths.h"

// What became of a job: done, or an error. The window shows it as an image.
enum class JobStatus { Done, Error };

struct JobRow {
    char dateTime[80];
    char jobFile[260];
    char type[80];
    char keyOrModule[80];
    char message[2048];
    char voiceFile[80];
    char reference[kReferenceCapacity];
    JobStatus status;
    // The path the job file was archived as (or was to be, when the move
    // failed), or its path in the watch directory when it stays there.
    char archivePath[kArchivePathCapacity];
};

// The row's texts in the job list's column order: date and time, job file
// name, type, key or module, message or parameters, voice file, reference.
constexpr size_t kJobRowColumns = 7;
inline std::array<const char*, kJobRowColumns> ColumnTexts(const JobRow& row)
{
    return {row.dateTime, row.jobFile, row.type, row.keyOrModule, row.message, row.voiceFile, row.reference};
}
