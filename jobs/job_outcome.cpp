// The outcome of a job: the refusals, the invalid job and the start that
// failed, as values; and the one place that carries an outcome out, in the
// design's order, checking each step.
#include "jobs/job_outcome.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/bounded_text.h"
#include "base/program_start.h"
#include "base/resource_text.h"
#include "base/stdio_file.h"
#include "base/unique_handle.h"
#include "jobs/activity_log.h"
#include "jobs/file_edge.h"
#include "res/resource.h"

namespace {

bool HoldsControlChar(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 32) return true;
    return false;
}

}  // namespace

bool HoldsCommandSpecialChar(const char* text)
{
    return strpbrk(text, "&|<>^%\"") != nullptr || HoldsControlChar(text);
}

void FormatTimeReference(char* out, size_t capacity, uint32_t seconds)
{
    FormatText(out, capacity, "%x", static_cast<unsigned>(seconds));
}

uint32_t CurrentTime32()
{
    return static_cast<uint32_t>(std::time(nullptr));
}

JobOutcome InvalidJobOutcome(uint32_t now)
{
    JobOutcome outcome;
    outcome.effects.push_back({JobEffect::Kind::Log, {}, "No valid job type defined", {}, {}, {}, {}, {}});
    LoadResourceText(IDS_NO_VALID_ALARMKEY, outcome.row.keyOrModule);
    FormatTimeReference(outcome.row.reference, now);
    outcome.row.status = JobStatus::Error;
    return outcome;
}

void RefuseJob(JobOutcome& outcome, const char* jobPath, const char* reason, uint32_t now)
{
    char message[kLogMessageCapacity];
    FormatText(message, sizeof message, "Jobfile %s refused: %s", jobPath, reason);
    outcome.effects.clear();
    outcome.effects.push_back({JobEffect::Kind::Log, {}, message, {}, {}, {}, {}, {}});
    outcome.command.clear();
    outcome.afterStartLine.clear();
    FormatTimeReference(outcome.row.reference, now);
    outcome.row.status = JobStatus::Error;
}

std::string SpecialCharReason(const char* key)
{
    char reason[128];
    FormatText(reason, sizeof reason, "%s holds a control character or one of & | < > ^ %% \"", key);
    return reason;
}

void StartFailed(JobOutcome& outcome, const char* jobPath, unsigned long error)
{
    // The job path and the whole command: the line may be longer than the
    // other log lines, and says exactly what could not be started.
    std::string line(strlen(jobPath) + outcome.command.size() + 64, '\0');
    FormatText(&line[0], line.size(), "Jobfile %s: %s could not be started (error %lu)", jobPath,
               outcome.command.c_str(), error);
    line.resize(strlen(line.c_str()));
    outcome.afterStartLine = line;
    outcome.row.status = JobStatus::Error;
    outcome.startFailed = true;
}

// The design's order: the effects (hand-off files and their lines), the
// start, then the start's line. The job file is still in the watch
// directory throughout; the archive follows.
void CarryOut(JobOutcome& outcome, const char* jobPath, const StartSteps& steps)
{
    try {
        if (steps.beforeEffects) steps.beforeEffects();
        for (const JobEffect& effect : outcome.effects) {
            if (effect.kind == JobEffect::Kind::Log) {
                WriteLog(effect.text.c_str());
                continue;
            }
            // A file that cannot be opened at all is passed over with its
            // line, if it has one; one not written whole makes the job an
            // error.
            const char* notOpened = nullptr;
            const char* notWritten = nullptr;
            if (effect.kind == JobEffect::Kind::CopyFile) {
                // The source is held open for reading through its copy, so
                // no other program can take it away or hold it alone in
                // between: a copy that fails is the target's.
                UniqueFileHandle source(fileedge::OpenSharedForReading(effect.source.c_str()));
                if (!source) {
                    notOpened = fileedge::Exists(effect.source.c_str()) ? effect.unreadableSourceLine.c_str()
                                                                        : effect.missingSourceLine.c_str();
                } else if (!fileedge::CopyOver(effect.source.c_str(), effect.path.c_str())) {
                    // A missing folder of the copy is a file that could not be opened.
                    if (GetLastError() == ERROR_PATH_NOT_FOUND) notOpened = effect.openFailureLine.c_str();
                    else notWritten = effect.writeFailureLine.c_str();
                }
            } else {
                StdioFile file(fileedge::Open(effect.path.c_str(), "w"));
                if (!file.get()) {
                    notOpened = effect.openFailureLine.c_str();
                } else {
                    // Written as it is, never as a format; the close writes
                    // what is buffered and fails when the disk is full.
                    const bool written = effect.text.empty() || fputs(effect.text.c_str(), file.get()) >= 0;
                    if (!file.Close() || !written) notWritten = effect.writeFailureLine.c_str();
                }
            }
            if (notOpened && notOpened[0] != '\0') WriteLog(notOpened);
            if (notWritten) {
                if (notWritten[0] != '\0') WriteLog(notWritten);
                outcome.row.status = JobStatus::Error;
            }
        }
        if (outcome.starts()) {
            if (steps.beforeStart) steps.beforeStart();
            DWORD processId = 0;
            const bool started = StartProgram(outcome.command.c_str(), outcome.showMode, &processId);
            const DWORD error = GetLastError();
            if (steps.returned) steps.returned(started, started ? processId : error);
            if (!started) StartFailed(outcome, jobPath, error);
            if (!outcome.afterStartLine.empty()) WriteLog(outcome.afterStartLine.c_str());
        }
    } catch (...) {
        // Out of memory part way: what was done stands, and the job is
        // archived as an error so that it is not done a second time.
        outcome.row.status = JobStatus::Error;
        char line[kLogMessageCapacity];
        FormatText(line, sizeof line, "Jobfile %s could not be worked (out of memory); it is archived as an error",
                   jobPath);
        WriteLog(line);
    }
}
