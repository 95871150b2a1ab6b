#include "jobs/job_section.h"

#include <windows.h>
#include <cctype>
#include <cstring>

#include "jobs/job_file.h"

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
