#include "jobs/job_refusal.h"

#include "framework/bounded_text.h"
#include "jobs/activity_log.h"
#include "jobs/command_text.h"
#include "jobs/watcher.h"

void RefuseJob(const char* jobPath, const char* reason, uint32_t seconds, JobRow& row)
{
    char message[kLogMessageCapacity];
    FormatText(message, sizeof message, "Jobfile %s refused: %s", jobPath, reason);
    WriteLog(message);
    FormatTimeReference(row.reference, seconds);
    row.status = kStatusError;
}

void FormatSpecialCharReason(char* out, size_t capacity, const char* key)
{
    // The value itself is not quoted: it may hold line ends or Ctrl-Z.
    FormatText(out, capacity, "%s holds a control character or one of & | < > ^ %% \"", key);
}
