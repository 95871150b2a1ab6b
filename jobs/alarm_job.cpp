// The alarm work: reads the Alarm section, writes the hand-off files in
// \lum\log (marker, message, mail), starts kbarun.cmd hidden and logs the
// alarm. kbarun.cmd runs through the command interpreter, so a job whose
// values for its command line hold a character the interpreter treats
// specially is refused before anything is written or started.
#include "jobs/alarm_job.h"

#include <windows.h>
#include <io.h>
#include <cstdio>

#include "framework/bounded_text.h"
#include "framework/stdio_file.h"
#include "framework/resource_text.h"
#include "jobs/activity_log.h"
#include "jobs/alarm_reference.h"
#include "jobs/command_text.h"
#include "jobs/job_file.h"
#include "jobs/job_refusal.h"
#include "jobs/job_section.h"
#include "jobs/program_starter.h"
#include "jobs/watcher.h"
#include "res/resource.h"

namespace {

constexpr size_t kAlarmCommandCapacity = 2048;
constexpr UINT kAlarmShowMode = 0;   // hidden

struct AlarmFields {
    char msg1[80];
    char msg2[80];
    char msg3[80];
    char pagMsg[80];
    char mailMessage[512];
    char mailFile[80];
    char refNbr[80];
    char startedBy[80];
};

bool Exists(const char* path)
{
    return _access(path, 0) == 0;
}

bool MarkerExists(const char* reference)
{
    char marker[kHandOffPathCapacity];
    return FormatHandOffPath(marker, HandOffFile::Marker, reference) && Exists(marker);
}

// Only the marker file decides whether a reference is taken; the first try
// is t itself, then t - 1, t - 2 and so on.
void MakeReferenceUnique(char (&reference)[kAlarmReferenceCapacity], uint32_t seconds)
{
    if (!MarkerExists(reference)) return;
    for (uint32_t back = 0;; ++back) {
        FormatTimeReference(reference, seconds - back);
        if (!MarkerExists(reference)) return;
    }
}

// The first value of the command line that the interpreter would read
// specially, or null.
const char* RefusedKey(const char* startedBy, const char* voiceFile, const char* reference)
{
    if (HoldsCommandSpecialChar(startedBy)) return "StartedBy";
    if (HoldsCommandSpecialChar(voiceFile)) return "VoiceFile";
    if (HoldsCommandSpecialChar(reference)) return "RefNbr";
    return nullptr;
}

void WriteMarkerFile(const char* reference)
{
    char path[kHandOffPathCapacity];
    if (!FormatHandOffPath(path, HandOffFile::Marker, reference)) return;
    StdioFile marker(path, "w");   // empty; a failure is passed over
}

void WriteMessageFile(const char* reference, const char* msg, const AlarmFields& f)
{
    char path[kHandOffPathCapacity];
    if (!FormatHandOffPath(path, HandOffFile::Message, reference)) return;
    StdioFile file(path, "w");
    if (!file.get()) {
        char message[kLogMessageCapacity];
        FormatText(message, sizeof message, "Failed to open message file %s for writing", path);
        WriteLog(message);
        return;
    }
    fprintf(file.get(), "%s\n", msg);
    fprintf(file.get(), "[Messages]\n");
    fprintf(file.get(), "Msg1=%s\n", f.msg1);
    fprintf(file.get(), "Msg2=%s\n", f.msg2);
    fprintf(file.get(), "Msg3=%s\n", f.msg3);
    fprintf(file.get(), "PagMsg=%s\n", f.pagMsg);
}

// MailMessage first, then the copy of MailFile over it, so that an existing
// MailFile wins.
void WriteMailFile(const char* reference, const AlarmFields& f)
{
    char path[kHandOffPathCapacity];
    if (!FormatHandOffPath(path, HandOffFile::Mail, reference)) return;
    if (f.mailMessage[0] != '\0') {
        StdioFile file(path, "w");
        if (file.get()) fprintf(file.get(), "%s\n", f.mailMessage);
    }
    if (f.mailFile[0] != '\0') {
        if (!Exists(f.mailFile)) {
            char message[kLogMessageCapacity];
            FormatText(message, sizeof message, "The specified email file %s does not exist", f.mailFile);
            WriteLog(message);
        } else {
            CopyFileA(f.mailFile, path, FALSE);
        }
    }
}

}  // namespace

void RunAlarmJob(const char* jobPath, const char* entryName, int alarmKey, JobRow& row)
{
    LoadResourceText(IDS_TYPE_ALARM, row.type);
    FormatText(row.keyOrModule, sizeof row.keyOrModule, "%d", alarmKey);

    AlarmFields f = {};
    const JobSection alarm(jobPath, kSectionAlarm);
    alarm.ReadText("Msg", row.message);
    alarm.ReadText("Msg1", f.msg1);
    alarm.ReadText("Msg2", f.msg2);
    alarm.ReadText("Msg3", f.msg3);
    alarm.ReadText("PagMsg", f.pagMsg);
    alarm.ReadText("VoiceFile", row.voiceFile);
    if (row.voiceFile[0] == '\0') CopyText(row.voiceFile, "0");
    alarm.ReadText("MailMessage", f.mailMessage);
    alarm.ReadText("MailFile", f.mailFile);
    alarm.ReadText("RefNbr", f.refNbr);
    alarm.ReadText("StartedBy", f.startedBy);
    if (f.startedBy[0] == '\0') LoadResourceText(IDS_STARTED_BY_DEFAULT, f.startedBy);

    uint32_t now = CurrentTime32();
    char reference[kAlarmReferenceCapacity];
    ChooseAlarmReference(reference, f.refNbr, now);

    if (const char* key = RefusedKey(f.startedBy, row.voiceFile, reference)) {
        char reason[128];
        FormatSpecialCharReason(reason, key);
        RefuseJob(jobPath, reason, now, row);
        return;
    }

    MakeReferenceUnique(reference, now);
    WriteMarkerFile(reference);
    WriteMessageFile(reference, row.message, f);
    WriteMailFile(reference, f);

    // Key, reference, voice file and started-by hold at most 11 + 8 + 79 + 79
    // characters, so the command always fits whole.
    char command[kAlarmCommandCapacity];
    FormatText(command, sizeof command, "kbarun.cmd %d %s %s %s alr", alarmKey, reference, row.voiceFile,
               f.startedBy);
    QueueProgramStart(command, kAlarmShowMode);

    // Everything but Msg fits the log message with room to spare, so a line
    // that is too long loses only the end of Msg; what was started is
    // always logged whole.
    char message[kLogMessageCapacity];
    FormatText(message, sizeof message, "Alarm: %d, Ref: %s, Job: %s, Voice: %s, Msg: %s", alarmKey, reference,
               entryName, row.voiceFile, row.message);
    WriteLog(message);

    CopyText(row.reference, reference);
    row.status = kStatusDone;
}
