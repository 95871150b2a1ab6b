// The work of one job by its kind: the job file read and classified, and
// what its work comes to computed as a value (jobs/job_outcome.h), with the
// alarm's marker made as its reference is chosen.
#pragma once
#include "jobs/job_outcome.h"

// Reads the job file and what its work must know, and computes its outcome.
JobOutcome WorkJob(const char* jobPath, const char* entryName);
