// The parameter string and the command lines of module jobs, as functions
// of plain values. A text that does not fit whole is never cut into a
// command line: the builders say so and the job is refused instead, since a
// cut parameter or program would start something the job did not ask for.
#pragma once
#include <cstddef>

constexpr size_t kModuleParamsCapacity = 2048;
constexpr size_t kModuleCommandCapacity = 2048;
constexpr size_t kStartMessageCapacity = 2048;

// Appends " -<key><value> " (string parameters) or " -<key><number> "
// (integer parameters) behind what `params` holds. When the piece does not
// fit whole, `params` is left as it was and the result is false.
bool AppendStringParam(char (&params)[kModuleParamsCapacity], const char* key, const char* value);
bool AppendIntParam(char (&params)[kModuleParamsCapacity], const char* key, int number);

// Lower-cases the QueueType text in place; true when it then holds "batch"
// (queue type "batchpost"), false for "postjob".
bool IsBatchQueue(char* queueType);

// The command lines: "qro.exe %s 1 %s", "lumque.exe %s %d %s %s" and
// "\kb_web\bin\kbphp.bat %s". False when the command does not fit whole or
// its "Start command" line could not log it whole; such a command is not
// to be started.
bool FormatQroCommand(char (&command)[kModuleCommandCapacity], const char* program, const char* params);
bool FormatLumCommand(char (&command)[kModuleCommandCapacity], const char* queueType, int line,
                      const char* program, const char* params);
bool FormatPhpCommand(char (&command)[kModuleCommandCapacity], const char* program);

// The longest command whose start line fits its capacity.
size_t LongestLoggableCommand();
