// Job files: small profile (INI) files in the watch directory. Reading their
// keys, and the annotated example job file.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// A text key, cut to capacity - 1; empty when missing.
void ReadJobText(const char* jobPath, const char* section, const char* key, char* out, size_t capacity);
template <size_t N>
inline void ReadJobText(const char* jobPath, const char* section, const char* key, char (&out)[N])
{
    ReadJobText(jobPath, section, key, out, N);
}
// An integer key as a signed 32-bit number; `fallback` when missing.
int ReadJobInt(const char* jobPath, const char* section, const char* key, int fallback);

// One section of a job file, read key by key through the profile functions.
// The section's listing (one GetPrivateProfileSectionA) comes first, and a
// key the section does not hold is not read at all: each profile read opens
// the file anew, and a job is asked for up to eighteen keys of which it
// mostly holds one or two. Every value still comes from its own key read.
class JobSection {
public:
    JobSection(const char* jobPath, const char* section);

    // A text key, cut to capacity - 1; empty when missing.
    void ReadText(const char* key, char* out, size_t capacity) const;
    template <size_t N>
    void ReadText(const char* key, char (&out)[N]) const
    {
        ReadText(key, out, N);
    }
    // An integer key as a signed 32-bit number; `fallback` when missing.
    int ReadInt(const char* key, int fallback) const;

    // False only when the listing shows that the section surely lacks the
    // key. A listing that is empty or was cut, or that names a key in
    // characters outside ASCII (which the platform may match to an ASCII
    // name without regard to case), says nothing: every key may be there.
    bool MayHold(const char* key) const;

private:
    const char* m_jobPath;
    const char* m_section;
    bool m_listingConclusive = false;
    std::vector<std::string> m_keys;   // as listed, without surrounding blanks
};

// The alarm section's name as the job files write it; the module sections'
// are in their kinds' table (jobs/job_kinds.h).
extern const char kSectionAlarm[];

// The 30 lines of the example job file, each ending in "\n" (a text-mode
// write turns that into CR LF). Written verbatim, never as a format.
extern const char* const kJobExampleLines[30];
