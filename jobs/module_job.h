// Module jobs: one minimised start of qro.exe, lumque.exe or kbphp.bat with
// a command line built from the job file. The work is a function of the
// job's values; the watcher reads them and carries the outcome out. A text
// that does not fit whole is never cut into a command line: the job is
// refused instead, since a cut parameter or program would start something
// the job did not ask for.
#pragma once
#include <cstddef>
#include <cstdint>

#include "jobs/job_file.h"
#include "jobs/job_kinds.h"
#include "jobs/job_outcome.h"

constexpr size_t kModuleParamsCapacity = 2048;

// The values of a module job's section as the job file holds them.
struct ModuleJob {
    const ModuleKind* kind = nullptr;
    char program[128] = {};
    char strings[9][256] = {};       // s1 to s9, for a kind that reads parameters
    char integers[9][40] = {};       // i1 to i9, as text, likewise
    char queueType[40] = {};         // for a kind that reads the queue
    int queueLine = 1;               // likewise; 1 when missing
};

// Reads the keys of the kind's section that the kind reads. `program` is
// the one ClassifyJob read.
ModuleJob ReadModuleJob(const ModuleKind& kind, const char* jobPath, const char* program);

// The module work: the command, its "Start command" line and the row.
JobOutcome RunModuleJob(const ModuleJob& job, const char* jobPath, uint32_t now);

// The parameter string: s1 to s9, then i1 to i9, each that is not empty.
// False when it does not fit whole; the result then holds the parameters
// that fit.
bool BuildModuleParams(const ModuleJob& job, char (&result)[kModuleParamsCapacity]);

// Appends " -<key><value> " (string parameters) or " -<key><number> "
// (integer parameters) behind what `params` holds. When the piece does not
// fit whole, `params` is left as it was and the result is false.
bool AppendStringParam(char (&params)[kModuleParamsCapacity], const char* key, const char* value);
bool AppendIntParam(char (&params)[kModuleParamsCapacity], const char* key, int number);

// Lower-cases the QueueType text in place; true when it then holds "batch"
// (queue type "batchpost"), false for "postjob".
bool IsBatchQueue(char* queueType);
