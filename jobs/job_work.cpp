#include "jobs/job_work.h"

#include "base/bounded_text.h"
#include "base/unique_handle.h"
#include "jobs/alarm_job.h"
#include "jobs/file_edge.h"
#include "jobs/job_file.h"
#include "jobs/job_kinds.h"
#include "jobs/module_job.h"

JobOutcome WorkJob(const char* jobPath, const char* entryName, const WorkContext& context)
{
    const JobClass job = ClassifyJob(jobPath);
    const uint32_t now = CurrentTime32();
    if (job.kind == JobKind::Alarm) {
        const AlarmJob alarm = ReadAlarmJob(jobPath, job.alarmKey);
        // The marker made here is the one effect before the outcome stands:
        // should the rest of the work throw, it is taken back, and the job
        // waits having done nothing. Once the outcome stands, the outcome
        // carries it, for the watcher to take back should the job wait.
        MadeMarker made;
        AlarmFacts facts;
        facts.now = now;
        facts.knownReference = context.reference.c_str();
        facts.claimMarker = [&made, &context](const char* reference) {
            char marker[kHandOffPathCapacity];
            if (!FormatHandOffPath(marker, HandOffFile::Marker, reference)) return MarkerClaim::NotMade;
            // A job not started again leaves its hand-off files as they are.
            if (context.marker == WorkContext::Marker::Leave) return MarkerClaim::Made;
            if (context.beforeMarker) context.beforeMarker(reference);
            UniqueFileHandle file(context.marker == WorkContext::Marker::MakeAnew ? fileedge::CreateAnew(marker)
                                                                                  : fileedge::CreateNew(marker));
            if (file) {
                made.Hold(marker);
                if (context.markerMade) context.markerMade();
                return MarkerClaim::Made;
            }
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return MarkerClaim::Taken;
            // Anything else of that name (a folder) takes the reference too.
            return fileedge::Exists(marker) ? MarkerClaim::Taken : MarkerClaim::NotMade;
        };
        facts.markerExists = [](const char* reference) {
            char marker[kHandOffPathCapacity];
            return FormatHandOffPath(marker, HandOffFile::Marker, reference) && fileedge::Exists(marker);
        };
        JobOutcome outcome = RunAlarmJob(alarm, jobPath, entryName, facts);
        outcome.madeMarker = made.path();
        made.Keep();
        return outcome;
    }
    if (const ModuleKind* module = ModuleKindOf(job.kind))
        return RunModuleJob(ReadModuleJob(*module, jobPath, job.program), jobPath, now);
    return InvalidJobOutcome(now);
}

MadeMarker::~MadeMarker()
{
    if (m_path[0] != '\0') fileedge::Delete(m_path);
}

void MadeMarker::Hold(const char* path)
{
    // A marker path always fits: it is one of the hand-off paths.
    CopyText(m_path, path);
}
