/*
 * Sorts a job file into its kind and builds the module kinds' command lines. ClassifyJob tries the
 * alarm key, then the sections in kModuleKinds; ModuleKindOf finds a kind's row, whose
 * formatCommand is one of the formatters here. They share Loggable, so a command that was cut or
 * is too long for its log line gives false.
 */
#include "jobs/job_kinds.h"

#include <cstring>

#include "base/bounded_text.h"
#include "jobs/job_file.h"

namespace {

bool Loggable(bool fits, const char* command)
{
    return fits && strlen(command) <= LongestLoggableCommand();
}

}  // namespace

JobClass ClassifyJob(const char* jobPath)
{
    JobClass result;
    result.alarmKey = ReadJobInt(jobPath, kSectionAlarm, "AlarmKey", 0);
    if (result.alarmKey > 9) {
        result.kind = JobKind::Alarm;
        return result;
    }
    for (const ModuleKind& module : kModuleKinds) {
        ReadJobText(jobPath, module.section, "Program", result.program);
        // A one-character program counts as absent.
        if (strlen(result.program) >= 2) {
            result.kind = module.kind;
            return result;
        }
    }
    // The last section tried may have left a single character here.
    result.program[0] = '\0';
    result.kind = JobKind::Invalid;
    return result;
}

const ModuleKind* ModuleKindOf(JobKind kind)
{
    for (const ModuleKind& module : kModuleKinds)
        if (module.kind == kind) return &module;
    return nullptr;
}

size_t LongestLoggableCommand()
{
    // 2048 less 1 for the ending null and 14 for the prefix gives 2033; the inner - 1 drops the
    // null that sizeof counts.
    return kStartMessageCapacity - 1 - (sizeof kStartCommandPrefix - 1);
}

bool FormatQroCommand(char (&command)[kModuleCommandCapacity], const ModuleCommandValues& values)
{
    return Loggable(FormatText(command, sizeof command, "qro.exe %s 1 %s", values.program, values.params), command);
}

bool FormatLumCommand(char (&command)[kModuleCommandCapacity], const ModuleCommandValues& values)
{
    return Loggable(FormatText(command, sizeof command, "lumque.exe %s %d %s %s", values.queueType, values.line,
                               values.program, values.params),
                    command);
}

bool FormatPhpCommand(char (&command)[kModuleCommandCapacity], const ModuleCommandValues& values)
{
    return Loggable(FormatText(command, sizeof command, "\\kb_web\\bin\\kbphp.bat %s", values.program), command);
}
