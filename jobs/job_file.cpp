// Reading job files through the profile functions, and classification.
#include "jobs/job_file.h"

#include <windows.h>
#include <cstring>

const char kSectionAlarm[] = "Alarm";
const char kSectionQro[] = "Qro";
const char kSectionLum[] = "Lum";
const char kSectionPhp[] = "Php";

void ReadJobText(const char* jobPath, const char* section, const char* key, char* out, size_t capacity)
{
    if (capacity == 0) return;
    out[0] = '\0';
    GetPrivateProfileStringA(section, key, "", out, static_cast<DWORD>(capacity), jobPath);
}

int ReadJobInt(const char* jobPath, const char* section, const char* key, int fallback)
{
    return static_cast<int>(GetPrivateProfileIntA(section, key, fallback, jobPath));
}

JobClass ClassifyJob(const char* jobPath)
{
    JobClass result;
    result.alarmKey = ReadJobInt(jobPath, kSectionAlarm, "AlarmKey", 0);
    if (result.alarmKey > 9) {
        result.kind = JobKind::Alarm;
        return result;
    }
    const struct { const char* section; JobKind kind; } modules[] = {
        {kSectionQro, JobKind::Qro},
        {kSectionLum, JobKind::Lum},
        {kSectionPhp, JobKind::Php},
    };
    for (const auto& m : modules) {
        ReadJobText(jobPath, m.section, "Program", result.program);
        // A one-character program counts as absent.
        if (strlen(result.program) >= 2) {
            result.kind = m.kind;
            return result;
        }
    }
    result.program[0] = '\0';
    result.kind = JobKind::Invalid;
    return result;
}

// The annotated example job file. Tabs and the blank at the end of the last
// line are part of the text.
const char* const kJobExampleLines[30] = {
    "Info: All fields except the AlarmKey or Program are optional\n",
    "\n",
    "[Alarm]\n",
    "AlarmKey=7001\n",
    "Msg=\t\t\t//Main message for MMS, SMS, pager, ...\n",
    "Msg1=\t\t\t//Display message before answer\n",
    "Msg2=\t\t\t//Display message after answer\n",
    "Msg3=\t\t\t//Info display message\n",
    "PagMsg=\t\t\t//Pager message\n",
    "VoiceFile=\t\t//Name of voicefile (wav/vox) in dbv1 directory\n",
    "RefNbr=\t\t\t//8 digit alarm-refnumber (unix timestamp)\n",
    "MailMessage=\t\t//Email alarm message\n",
    "MailFile=\t\t//Path and name of file which content is sent as email message\n",
    "StartedBy=\t\t//Name of application/person which started the alarm (is shown in viewer)\n",
    "\n",
    "or\n",
    "\n",
    "[Qro]\n",
    "Program=\t\t//QRO Module to start\n",
    "s1=\t\t\t//String variables s1 to s9 (each variable under its one key)\n",
    "i1=\t\t\t//Integer variables i1 to i9 (each variable under its one key)\n",
    "\n",
    "or\n",
    "\n",
    "[Lum]\n",
    "Program=\t\t//LUM Module to start on line by postque/batchpost\n",
    "s1=\t\t\t//String variables s1 to s9 (each variable under its one key)\n",
    "i1=\t\t\t//Integer variables i1 to i9 (each variable under its one key)\n",
    "QueueType=\t\t//Type of queue batchpost or postjob (default)\n",
    "QueueLine=\t\t//Number of line to post on only for batchpost (default =1) \n",
};
