// The module work: builds the command line of a Qro, Lum or Php job from its
// section, starts it minimised and logs the start.
#include "jobs/module_job.h"

#include <windows.h>
#include <cstdlib>

#include "framework/bounded_text.h"
#include "framework/resource_text.h"
#include "jobs/activity_log.h"
#include "jobs/command_text.h"
#include "jobs/job_refusal.h"
#include "jobs/program_starter.h"
#include "res/resource.h"

namespace {

constexpr UINT kModuleShowMode = 6;   // minimised

void RefuseTooLong(const char* jobPath, const char* what, size_t limit, JobRow& row)
{
    char reason[128];
    FormatText(reason, sizeof reason, "its %s would be longer than %u characters", what,
               static_cast<unsigned>(limit));
    RefuseJob(jobPath, reason, CurrentTime32(), row);
}

}  // namespace

bool BuildModuleParams(const char* section, const char* jobPath, char (&result)[kModuleParamsCapacity])
{
    return BuildModuleParams(JobSection(jobPath, section), result);
}

bool BuildModuleParams(const JobSection& keys, char (&result)[kModuleParamsCapacity])
{
    result[0] = '\0';
    bool whole = true;
    char key[8];
    for (int n = 1; n <= 9; ++n) {
        FormatText(key, sizeof key, "s%d", n);
        char value[256];
        keys.ReadText(key, value);
        if (value[0] != '\0' && !AppendStringParam(result, key, value)) whole = false;
    }
    for (int n = 1; n <= 9; ++n) {
        FormatText(key, sizeof key, "i%d", n);
        char value[40];
        keys.ReadText(key, value);
        if (value[0] != '\0' && !AppendIntParam(result, key, atoi(value))) whole = false;
    }
    return whole;
}

void StartCommand(const char* command)
{
    QueueProgramStart(command, kModuleShowMode);
    char message[kStartMessageCapacity];
    FormatText(message, sizeof message, "Start command %s", command);
    WriteLog(message);
}

void RunModuleJob(JobKind kind, const char* jobPath, const char* program, JobRow& row)
{
    unsigned typeId = 0;
    switch (kind) {
    case JobKind::Qro: typeId = IDS_TYPE_QRO; break;
    case JobKind::Lum: typeId = IDS_TYPE_LUM; break;
    case JobKind::Php: typeId = IDS_TYPE_PHP; break;
    default: return;
    }
    LoadResourceText(typeId, row.type);
    // The row holds 79 characters of a program of up to 127; the log line
    // of the start holds the whole command.
    CopyText(row.keyOrModule, program);

    char params[kModuleParamsCapacity] = "";
    char command[kModuleCommandCapacity];
    bool fits = false;
    if (kind == JobKind::Php) {
        // kbphp.bat runs through the command interpreter.
        if (HoldsCommandSpecialChar(program)) {
            char reason[128];
            FormatSpecialCharReason(reason, "Program");
            RefuseJob(jobPath, reason, CurrentTime32(), row);
            return;
        }
        fits = FormatPhpCommand(command, program);
    } else {
        // One listing of the section serves the parameters and the queue keys.
        const JobSection section(jobPath, kind == JobKind::Qro ? kSectionQro : kSectionLum);
        if (!BuildModuleParams(section, params)) {
            RefuseTooLong(jobPath, "parameters", kModuleParamsCapacity - 1, row);
            return;
        }
        if (kind == JobKind::Qro) {
            fits = FormatQroCommand(command, program, params);
        } else {
            char queueType[40];
            section.ReadText("QueueType", queueType);
            bool batch = IsBatchQueue(queueType);
            int line = batch ? section.ReadInt("QueueLine", 1) : 1;
            fits = FormatLumCommand(command, batch ? "batchpost" : "postjob", line, program, params);
        }
    }
    if (!fits) {
        RefuseTooLong(jobPath, "command line", LongestLoggableCommand(), row);
        return;
    }

    StartCommand(command);
    CopyText(row.message, params);
    row.status = kStatusDone;
}
