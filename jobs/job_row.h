// What the watcher shows for one handled job: the seven column texts of a
// row of the job list and its status image.
#pragma once

// What became of a job: done, or an error. The window shows it as an image.
enum class JobStatus { Done, Error };

struct JobRow {
    char dateTime[80];
    char jobFile[260];
    char type[80];
    char keyOrModule[80];
    char message[2048];
    char voiceFile[80];
    char reference[80];
    JobStatus status;
};
