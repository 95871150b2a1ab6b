// The alarm work. kbarun.cmd runs through the command interpreter, so a job
// whose values for its command line hold a character the interpreter treats
// specially is refused before anything is written or started.
#include "jobs/alarm_job.h"

#include <cstring>
#include <string>

#include "base/bounded_text.h"
#include "base/resource_text.h"
#include "jobs/job_file.h"
#include "res/resource.h"

const char kDefaultStartedBy[] = "Alarm-Jobfile";

namespace {

constexpr size_t kAlarmCommandCapacity = 2048;
constexpr UINT kAlarmShowMode = 0;   // hidden

// The first value of the command line that the interpreter would read
// specially, or null.
const char* RefusedKey(const char* startedBy, const char* voiceFile, const char* reference)
{
    if (HoldsCommandSpecialChar(startedBy)) return "StartedBy";
    if (HoldsCommandSpecialChar(voiceFile)) return "VoiceFile";
    if (HoldsCommandSpecialChar(reference)) return "RefNbr";
    return nullptr;
}

// Whether the marker of t - `back` is there.
bool MarkerThere(const AlarmFacts& facts, uint32_t back)
{
    char reference[kAlarmReferenceCapacity];
    FormatTimeReference(reference, facts.now - back);
    return facts.markerExists(reference);
}

// The first second at or past `back` (counted back from t) whose marker is
// not there, t - (back - 1) being taken: the walk looks twice as far each
// time until it finds a free one, then halves the gap back to the last
// taken one. Where the taken references run on from t, as a backlog of
// alarms leaves them, that is the first free one, found with a number of
// looks that grows with the logarithm of the run's length; a gap within
// the run may be passed over, for a free reference below it.
uint32_t FirstFreeAfterTakenRun(const AlarmFacts& facts, uint32_t back)
{
    uint32_t taken = back - 1;
    uint32_t free = back;
    // A run of more than 2^30 seconds (34 years) is taken as ending there.
    for (uint32_t stride = 1; stride <= 0x40000000u && MarkerThere(facts, free); stride *= 2) {
        taken = free;
        free = back + 2 * stride - 1;
    }
    while (free - taken > 1) {
        const uint32_t middle = taken + (free - taken) / 2;
        (MarkerThere(facts, middle) ? taken : free) = middle;
    }
    return free;
}

// Only the marker file decides whether a reference is taken; the first try
// after the job's own is t itself, then t - 1, t - 2 and so on, each a
// claim. In a backlog of alarms without a RefNbr, worked faster than one a
// second, the alarms take the seconds below t one after another, and the
// nth would try each of the n before it, one open of \lum\log each: past
// the first tries the walk finds the end of the taken run by the markers
// alone, with a bounded number of looks, and claims the second after it. A
// marker that cannot be made at all leaves the reference as it is.
void MakeReferenceUnique(char (&reference)[kAlarmReferenceCapacity], const AlarmFacts& facts)
{
    // A kept reference is this job's own: its marker is claimed, never
    // another reference tried.
    if (facts.knownReference && facts.knownReference[0] != '\0') {
        facts.claimMarker(reference);
        return;
    }
    uint32_t back = 0;
    for (uint32_t tries = 0; facts.claimMarker(reference) == MarkerClaim::Taken; ++tries, ++back) {
        if (tries >= kReferenceTriesOneByOne && facts.markerExists) back = FirstFreeAfterTakenRun(facts, back);
        FormatTimeReference(reference, facts.now - back);
    }
}

std::string HandOffPath(HandOffFile file, const char* reference)
{
    char path[kHandOffPathCapacity];
    return FormatHandOffPath(path, file, reference) ? path : std::string();
}

std::string MessageFileText(const AlarmJob& job)
{
    return std::string(job.msg) + "\n[Messages]\nMsg1=" + job.msg1 + "\nMsg2=" + job.msg2 + "\nMsg3=" + job.msg3 +
           "\nPagMsg=" + job.pagMsg + "\n";
}

std::string NotWrittenLine(const std::string& path)
{
    char line[kLogMessageCapacity];
    FormatText(line, sizeof line, "Alarm file %s could not be written", path.c_str());
    return line;
}

// The marker is made as the reference is chosen; then the message file, then
// the mail file: MailMessage first and the copy
// of MailFile over it, so that an existing MailFile wins; MailFile is looked
// for at its own step, after the files before it are written, and one that
// cannot be read is passed over as a missing one is, with its line. A file that
// cannot be opened at all (no \lum\log) is passed over, the message file
// with its line, and the alarm stays done. One opened but not written whole
// (the disk full) is logged, and the row shows it; the alarm is still
// started, since an alarm without its text is better than none.
void AddHandOffFiles(JobOutcome& outcome, const AlarmJob& job, const char* reference)
{
    using Kind = JobEffect::Kind;
    const std::string message = HandOffPath(HandOffFile::Message, reference);
    const std::string mail = HandOffPath(HandOffFile::Mail, reference);
    if (!message.empty()) {
        char failure[kLogMessageCapacity];
        FormatText(failure, sizeof failure, "Failed to open message file %s for writing", message.c_str());
        outcome.effects.push_back(
            {Kind::WriteText, message, MessageFileText(job), {}, failure, NotWrittenLine(message), {}, {}});
    }
    if (mail.empty()) return;
    if (job.mailMessage[0] != '\0')
        outcome.effects.push_back(
            {Kind::WriteText, mail, std::string(job.mailMessage) + "\n", {}, {}, NotWrittenLine(mail), {}, {}});
    if (job.mailFile[0] == '\0') return;
    char missing[kLogMessageCapacity];
    FormatText(missing, sizeof missing, "The specified email file %s does not exist", job.mailFile);
    char unreadable[kLogMessageCapacity];
    FormatText(unreadable, sizeof unreadable, "The specified email file %s cannot be read", job.mailFile);
    outcome.effects.push_back(
        {Kind::CopyFile, mail, {}, job.mailFile, {}, NotWrittenLine(mail), missing, unreadable});
}

}  // namespace

AlarmJob ReadAlarmJob(const char* jobPath, int key)
{
    AlarmJob job;
    job.key = key;
    const JobSection alarm(jobPath, kSectionAlarm);
    alarm.ReadText("Msg", job.msg);
    alarm.ReadText("Msg1", job.msg1);
    alarm.ReadText("Msg2", job.msg2);
    alarm.ReadText("Msg3", job.msg3);
    alarm.ReadText("PagMsg", job.pagMsg);
    alarm.ReadText("VoiceFile", job.voiceFile);
    alarm.ReadText("MailMessage", job.mailMessage);
    alarm.ReadText("MailFile", job.mailFile);
    alarm.ReadText("RefNbr", job.refNbr);
    alarm.ReadText("StartedBy", job.startedBy);
    return job;
}

JobOutcome RunAlarmJob(const AlarmJob& job, const char* jobPath, const char* entryName, const AlarmFacts& facts)
{
    JobOutcome outcome;
    JobRow& row = outcome.row;
    LoadResourceText(IDS_TYPE_ALARM, row.type);
    FormatText(row.keyOrModule, sizeof row.keyOrModule, "%d", job.key);
    CopyText(row.message, job.msg);
    CopyText(row.voiceFile, job.voiceFile[0] != '\0' ? job.voiceFile : "0");
    const char* startedBy = job.startedBy[0] != '\0' ? job.startedBy : kDefaultStartedBy;

    char reference[kAlarmReferenceCapacity];
    if (facts.knownReference && facts.knownReference[0] != '\0') CopyText(reference, facts.knownReference);
    else ChooseAlarmReference(reference, job.refNbr, facts.now);
    if (const char* key = RefusedKey(startedBy, row.voiceFile, reference)) {
        RefuseJob(outcome, jobPath, SpecialCharReason(key).c_str(), facts.now);
        return outcome;
    }
    MakeReferenceUnique(reference, facts);
    AddHandOffFiles(outcome, job, reference);

    // Key, reference, voice file and started-by hold at most 11 + 8 + 79 + 79
    // characters, so the command always fits whole.
    char command[kAlarmCommandCapacity];
    FormatText(command, sizeof command, "kbarun.cmd %d %s %s %s alr", job.key, reference, row.voiceFile, startedBy);
    outcome.command = command;
    outcome.showMode = kAlarmShowMode;

    // Everything but Msg fits the log message with room to spare, so a line
    // that is too long loses only the end of Msg.
    char line[kLogMessageCapacity];
    FormatText(line, sizeof line, "Alarm: %d, Ref: %s, Job: %s, Voice: %s, Msg: %s", job.key, reference, entryName,
               row.voiceFile, job.msg);
    outcome.afterStartLine = line;

    CopyText(row.reference, reference);
    row.status = JobStatus::Done;
    return outcome;
}

void ChooseAlarmReference(char (&out)[kAlarmReferenceCapacity], const char* refNbr, uint32_t seconds)
{
    if (strlen(refNbr) == 8 && !HoldsFileNameForbiddenChar(refNbr) && !IsDeviceName(refNbr))
        CopyText(out, refNbr);
    else
        FormatTimeReference(out, seconds);
}

bool FormatHandOffPath(char (&out)[kHandOffPathCapacity], HandOffFile file, const char* reference)
{
    switch (file) {
    case HandOffFile::Marker:  return FormatText(out, sizeof out, "\\lum\\log\\%s.l1", reference);
    case HandOffFile::Message: return FormatText(out, sizeof out, "\\lum\\log\\%s.msg", reference);
    case HandOffFile::Mail:    return FormatText(out, sizeof out, "\\lum\\log\\%s.eml", reference);
    }
    out[0] = '\0';
    return false;
}

bool HoldsFileNameForbiddenChar(const char* text)
{
    if (strpbrk(text, "\\/:*?\"<>|") != nullptr) return true;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 32) return true;
    return false;
}
