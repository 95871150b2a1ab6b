// The module work: the command line of a module job from its section's
// values, by its kind's row, started minimised, its start logged.
#include "jobs/module_job.h"

#include <cstdlib>
#include <cstring>

#include "base/bounded_text.h"
#include "base/resource_text.h"

namespace {

constexpr UINT kModuleShowMode = 6;   // minimised

bool AppendWhole(char (&params)[kModuleParamsCapacity], const char* piece)
{
    if (strlen(params) + strlen(piece) >= sizeof params) return false;
    return AppendText(params, piece);
}

bool HoldsQuoteOrControlChar(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p == '"' || *p < 32) return true;
    return false;
}

// qro.exe and lumque.exe are started directly, not through the command
// interpreter: of the values on their command line only a double quote (or
// a control character) changes how it splits into arguments. The integer
// parameters reach it as numbers.
const char* QuotedKey(const ModuleJob& job)
{
    static const char* const kStringKeys[9] = {"s1", "s2", "s3", "s4", "s5", "s6", "s7", "s8", "s9"};
    if (HoldsQuoteOrControlChar(job.program)) return "Program";
    for (int n = 0; n < 9; ++n)
        if (HoldsQuoteOrControlChar(job.strings[n])) return kStringKeys[n];
    return nullptr;
}

void RefuseTooLong(JobOutcome& outcome, const char* jobPath, const char* what, size_t limit, uint32_t now)
{
    char reason[128];
    FormatText(reason, sizeof reason, "its %s would be longer than %u characters", what,
               static_cast<unsigned>(limit));
    RefuseJob(outcome, jobPath, reason, now);
}

}  // namespace

ModuleJob ReadModuleJob(const ModuleKind& kind, const char* jobPath, const char* program)
{
    ModuleJob job;
    job.kind = &kind;
    CopyText(job.program, program);
    if (!kind.readsParameters && !kind.readsQueue) return job;
    // One listing of the section serves the parameters and the queue keys.
    const JobSection section(jobPath, kind.section);
    char key[8];
    for (int n = 1; kind.readsParameters && n <= 9; ++n) {
        FormatText(key, sizeof key, "s%d", n);
        section.ReadText(key, job.strings[n - 1]);
        FormatText(key, sizeof key, "i%d", n);
        section.ReadText(key, job.integers[n - 1]);
    }
    if (kind.readsQueue) {
        section.ReadText("QueueType", job.queueType);
        job.queueLine = section.ReadInt("QueueLine", 1);
    }
    return job;
}

bool BuildModuleParams(const ModuleJob& job, char (&result)[kModuleParamsCapacity])
{
    result[0] = '\0';
    bool whole = true;
    char key[8];
    for (int n = 1; n <= 9; ++n) {
        FormatText(key, sizeof key, "s%d", n);
        const char* value = job.strings[n - 1];
        if (value[0] != '\0' && !AppendStringParam(result, key, value)) whole = false;
    }
    for (int n = 1; n <= 9; ++n) {
        FormatText(key, sizeof key, "i%d", n);
        const char* value = job.integers[n - 1];
        if (value[0] != '\0' && !AppendIntParam(result, key, atoi(value))) whole = false;
    }
    return whole;
}

JobOutcome RunModuleJob(const ModuleJob& job, const char* jobPath, uint32_t now)
{
    const ModuleKind& kind = *job.kind;
    JobOutcome outcome;
    JobRow& row = outcome.row;
    LoadResourceText(kind.typeText, row.type);
    // The row holds 79 characters of a program of up to 127; the log line
    // of the start holds the whole command.
    CopyText(row.keyOrModule, job.program);

    if (kind.throughInterpreter) {
        if (HoldsCommandSpecialChar(job.program)) {
            RefuseJob(outcome, jobPath, SpecialCharReason("Program").c_str(), now);
            return outcome;
        }
    } else if (const char* key = QuotedKey(job)) {
        RefuseJob(outcome, jobPath, SpecialCharReason(key).c_str(), now);
        return outcome;
    }
    char params[kModuleParamsCapacity] = "";
    if (kind.readsParameters && !BuildModuleParams(job, params)) {
        RefuseTooLong(outcome, jobPath, "parameters", kModuleParamsCapacity - 1, now);
        return outcome;
    }
    char queueType[sizeof job.queueType];
    CopyText(queueType, job.queueType);
    const bool batch = kind.readsQueue && IsBatchQueue(queueType);
    const ModuleCommandValues values = {job.program, params, batch ? "batchpost" : "postjob", batch ? job.queueLine : 1};
    char command[kModuleCommandCapacity];
    if (!kind.formatCommand(command, values)) {
        RefuseTooLong(outcome, jobPath, "command line", LongestLoggableCommand(), now);
        return outcome;
    }

    outcome.command = command;
    outcome.showMode = kModuleShowMode;
    char message[kStartMessageCapacity];
    FormatText(message, sizeof message, "%s%s", kStartCommandPrefix, command);
    outcome.afterStartLine = message;
    CopyText(row.message, params);
    row.status = JobStatus::Done;
    return outcome;
}

bool AppendStringParam(char (&params)[kModuleParamsCapacity], const char* key, const char* value)
{
    char piece[kModuleParamsCapacity];
    return FormatText(piece, sizeof piece, " -%s%s ", key, value) && AppendWhole(params, piece);
}

bool AppendIntParam(char (&params)[kModuleParamsCapacity], const char* key, int number)
{
    char piece[64];
    return FormatText(piece, sizeof piece, " -%s%d ", key, number) && AppendWhole(params, piece);
}

bool IsBatchQueue(char* queueType)
{
    _strlwr(queueType);
    return strstr(queueType, "batch") != nullptr;
}

