// What the watcher shows for one handled job: the seven column texts of a
// row of the job list and its status image.
#pragma once

enum JobStatus { kStatusDone = 0, kStatusError = 1 };

struct JobRow {
    char dateTime[80];
    char jobFile[260];
    char type[80];
    char keyOrModule[80];
    char message[2048];
    char voiceFile[80];
    char reference[80];
    int status;   // image index: kStatusDone (green tick) or kStatusError (red cross)
};
