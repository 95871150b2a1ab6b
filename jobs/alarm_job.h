// Alarm jobs: hand-off files in \lum\log and one start of kbarun.cmd.
#pragma once
#include "jobs/job_row.h"

// Does the alarm work for one job file and fills the row's type, key,
// message, voice file, reference and status.
void RunAlarmJob(const char* jobPath, const char* entryName, int alarmKey, JobRow& row);
