// Module jobs: one minimised start of qro.exe, lumque.exe or kbphp.bat.
#pragma once
#include <cstddef>
#include "jobs/job_file.h"
#include "jobs/job_row.h"
#include "jobs/job_section.h"
#include "jobs/module_command.h"

// Fills the row's type, key or module, parameters and status. A job whose
// command cannot be started as asked (a Php program with a character the
// command interpreter treats specially, or a command too long to start and
// log whole) is refused: nothing started, status error, time reference.
void RunModuleJob(JobKind kind, const char* jobPath, const char* program, JobRow& row);

// The parameter string of section `section` (Qro or Lum): s1 to s9, then
// i1 to i9, each that is not empty. False when it does not fit whole; the
// result then holds the parameters that fit.
bool BuildModuleParams(const char* section, const char* jobPath, char (&result)[kModuleParamsCapacity]);
// The same from a section already listed.
bool BuildModuleParams(const JobSection& section, char (&result)[kModuleParamsCapacity]);

// Hands the command to the starter, to be started minimised (show mode 6),
// and logs "Start command <command>"; the start's success is not looked at.
void StartCommand(const char* command);
