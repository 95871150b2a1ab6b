// Reading job files through the profile functions.
#include "jobs/job_file.h"

#include <windows.h>
#include <cctype>
#include <cstring>

const char kSectionAlarm[] = "Alarm";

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

namespace {

// A listing as long as this is taken as cut: its own return value cannot
// tell a listing that just fits from one that was cut.
constexpr DWORD kListingCapacity = 32768;

bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The key part of a listed "key=value" (or bare "key") line, blanks removed.
std::string ListedKey(const char* line)
{
    const char* end = line;
    while (*end != '\0' && *end != '=') ++end;
    while (line < end && IsBlank(*line)) ++line;
    while (end > line && IsBlank(end[-1])) --end;
    return std::string(line, end);
}

bool IsPlainAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80 || c == '?') return false;   // '?': a character the code page lacks
    return true;
}

}  // namespace

JobSection::JobSection(const char* jobPath, const char* section) : m_jobPath(jobPath), m_section(section)
{
    // On the stack: a heap block this size for every job, freed between
    // the other threads' small ones, would leave the heap to grow.
    char listing[kListingCapacity];
    const DWORD length = GetPrivateProfileSectionA(section, listing, kListingCapacity, jobPath);
    // Cut, or empty although the job was classified by a key of this very
    // section (the file could not be read just now): every key may be there.
    if (length == 0 || length >= kListingCapacity - 2) return;
    for (const char* line = listing; *line != '\0' && line < listing + length; line += strlen(line) + 1) {
        std::string key = ListedKey(line);
        if (!IsPlainAscii(key)) {
            m_keys.clear();
            return;
        }
        m_keys.push_back(std::move(key));
    }
    m_listingConclusive = true;
}

bool JobSection::MayHold(const char* key) const
{
    if (!m_listingConclusive) return true;
    for (const std::string& listed : m_keys)
        if (_stricmp(listed.c_str(), key) == 0) return true;   // the C locale: ASCII case only
    return false;
}

void JobSection::ReadText(const char* key, char* out, size_t capacity) const
{
    if (capacity == 0) return;
    if (!MayHold(key)) {
        out[0] = '\0';
        return;
    }
    ReadJobText(m_jobPath, m_section, key, out, capacity);
}

int JobSection::ReadInt(const char* key, int fallback) const
{
    return MayHold(key) ? ReadJobInt(m_jobPath, m_section, key, fallback) : fallback;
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
