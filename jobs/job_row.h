// What the watcher shows for one handled job: the seven column texts of a
// row of the job list, its status image, and the path its job file was
// archived as, which the row's double-click opens.
#pragma once
#include <cstddef>

// What became of a job: done, or an error. The window shows it as an image.
enum class JobStatus { Done, Error };

// The path a job was archived as: the longest directory setting (127), ".\",
// a reference (79), "_", a name (259) and a number in brackets ("(9999)").
constexpr size_t kArchivePathCapacity = 127 + 2 + 79 + 1 + 259 + 6 + 1;

struct JobRow {
    char dateTime[80];
    char jobFile[260];
    char type[80];
    char keyOrModule[80];
    char message[2048];
    char voiceFile[80];
    char reference[80];
    JobStatus status;
    // The path the job file was archived as (or was to be, when the move
    // failed), or its path in the watch directory when it stays there.
    char archivePath[kArchivePathCapacity];
};
