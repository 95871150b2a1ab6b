// The kinds of job and how a job file is classified into one: an alarm by
// its key, a module job by the first module section that names a program.
// Everything that differs between the module kinds (section, type text,
// which keys are read, how the command line is built and what must not
// reach it) is one row of one table, which the classification, the reading
// and the work all go by; the compiler holds the table to the kinds.
#pragma once
#include <cstddef>

#include "res/resource.h"

enum class JobKind { Alarm, Qro, Lum, Php, Invalid };

struct JobClass {
    JobKind kind = JobKind::Invalid;
    int alarmKey = 0;        // meaningful for Alarm
    char program[128] = {};  // the deciding section's Program, for Qro, Lum, Php
};

// Reads what the classification rules need, in their order, and stops at
// the first match: AlarmKey > 9, then Program of each module kind's section
// in the table's order (two characters at least).
JobClass ClassifyJob(const char* jobPath);

constexpr size_t kModuleCommandCapacity = 2048;
// A module start's line, "Start command <command>", and its capacity.
inline constexpr char kStartCommandPrefix[] = "Start command ";
constexpr size_t kStartMessageCapacity = 2048;

// What a module command line is made of.
struct ModuleCommandValues {
    const char* program;
    const char* params;      // the parameter string; "" for a kind that reads none
    const char* queueType;   // "batchpost" or "postjob", for a kind that reads the queue
    int line;                // the line to post on, likewise
};

// The command lines: "qro.exe %s 1 %s", "lumque.exe %s %d %s %s" and
// "\kb_web\bin\kbphp.bat %s". False when the command does not fit whole or
// its "Start command" line could not log it whole; such a command is not
// to be started.
bool FormatQroCommand(char (&command)[kModuleCommandCapacity], const ModuleCommandValues& values);
bool FormatLumCommand(char (&command)[kModuleCommandCapacity], const ModuleCommandValues& values);
bool FormatPhpCommand(char (&command)[kModuleCommandCapacity], const ModuleCommandValues& values);

// The longest command whose start line fits its capacity.
size_t LongestLoggableCommand();

struct ModuleKind {
    JobKind kind;
    const char* section;       // as the job files write it
    unsigned typeText;         // the row's type, a string id
    bool readsParameters;      // s1 to s9, i1 to i9
    bool readsQueue;           // QueueType and QueueLine
    // Started through the command interpreter: the program must not hold a
    // character it treats specially. Started directly: no value on the
    // command line may hold a double quote or a control character.
    bool throughInterpreter;
    bool (*formatCommand)(char (&command)[kModuleCommandCapacity], const ModuleCommandValues& values);
};

// In the order the classification tries their sections.
inline constexpr ModuleKind kModuleKinds[] = {
    {JobKind::Qro, "Qro", IDS_TYPE_QRO, true, false, false, FormatQroCommand},
    {JobKind::Lum, "Lum", IDS_TYPE_LUM, true, true, false, FormatLumCommand},
    {JobKind::Php, "Php", IDS_TYPE_PHP, false, false, true, FormatPhpCommand},
};

// Every kind between Alarm and Invalid is a module kind with exactly one row.
constexpr bool EveryModuleKindHasOneRow()
{
    for (int k = static_cast<int>(JobKind::Alarm) + 1; k < static_cast<int>(JobKind::Invalid); ++k) {
        int rows = 0;
        for (const ModuleKind& row : kModuleKinds) rows += static_cast<int>(row.kind) == k ? 1 : 0;
        if (rows != 1) return false;
    }
    return sizeof kModuleKinds / sizeof kModuleKinds[0] ==
           static_cast<size_t>(JobKind::Invalid) - static_cast<size_t>(JobKind::Alarm) - 1;
}
static_assert(EveryModuleKindHasOneRow(), "every module kind has one row of kModuleKinds, and only those");

// The row of a module kind; null for Alarm and Invalid, which are no module
// kinds.
const ModuleKind* ModuleKindOf(JobKind kind);
