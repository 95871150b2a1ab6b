#include "jobs/job_outcome.h"

#include <cstring>
#include <ctime>

#include "base/bounded_text.h"
#include "base/resource_text.h"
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
    outcome.effects.push_back({JobEffect::Kind::Log, {}, "No valid job type defined", {}, {}, {}, {}});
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
    outcome.effects.push_back({JobEffect::Kind::Log, {}, message, {}, {}, {}, {}});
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
}
