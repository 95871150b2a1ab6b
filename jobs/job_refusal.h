// Refusing a job whose values must not reach a command line: nothing is
// started, one log line tells why, and the row carries a time reference and
// the error status, so the watcher archives the file in the error directory.
#pragma once
#include <cstddef>
#include <cstdint>
#include "jobs/job_row.h"

// Logs "Jobfile <job path> refused: <reason>", sets the row's reference to
// "%x" of `seconds` and its status to error.
void RefuseJob(const char* jobPath, const char* reason, uint32_t seconds, JobRow& row);

// The reason for a value that holds a character the command interpreter
// treats specially, naming the key: "<key> holds a character ...".
void FormatSpecialCharReason(char* out, size_t capacity, const char* key);
template <size_t N>
inline void FormatSpecialCharReason(char (&out)[N], const char* key) { FormatSpecialCharReason(out, N, key); }
