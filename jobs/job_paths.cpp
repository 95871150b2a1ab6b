// The paths of a job: where a listed name lies, the name and path it is
// archived under and their numbering, whether they fit the platform's
// limit, and which names are no jobs at all.
#include "jobs/job_paths.h"

#include <windows.h>

#include <bitset>
#include <cstdlib>
#include <cstring>

#include "base/bounded_text.h"
#include "base/unique_handle.h"
#include "jobs/file_edge.h"

namespace {

// The longest reference a job can get: eight characters (an eight-character
// RefNbr or a time in hexadecimal).
const char kLongestReference[] = "ffffffff";

}  // namespace

bool IsDeviceName(const char* name)
{
    // The part before the first full stop, trailing blanks dropped, as the
    // platform reads it: "nul.job", "NUL .txt" and "com1.a.b" are devices.
    char base[16];
    size_t length = 0;
    while (name[length] != '\0' && name[length] != '.' && length < sizeof base - 1) {
        base[length] = name[length];
        ++length;
    }
    if (name[length] != '\0' && name[length] != '.') return false;   // longer than any device name
    while (length > 0 && base[length - 1] == ' ') --length;
    base[length] = '\0';
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (_stricmp(base, device) == 0) return true;
    // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits 1 to 3.
    if (length == 4 && (_strnicmp(base, "COM", 3) == 0 || _strnicmp(base, "LPT", 3) == 0)) {
        const unsigned char digit = static_cast<unsigned char>(base[3]);
        return (digit >= '1' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
    }
    return false;
}

namespace {

bool JoinText(char* out, size_t capacity, const char* directory, const char* separator, const char* name)
{
    return CopyText(out, capacity, directory) && AppendText(out, capacity, separator) &&
           AppendText(out, capacity, name);
}

// The full path of a path text as the file calls resolve it; false when it
// has none that fits.
bool FullPathOf(const char* path, char (&full)[MAX_PATH])
{
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    return length > 0 && length < sizeof full;
}

// Whether two path texts name one path: their full paths are the same, or
// neither has one that fits (the platform refuses both alike).
bool SameFullPath(const char* a, const char* b)
{
    char fullA[MAX_PATH], fullB[MAX_PATH];
    const bool hasA = FullPathOf(a, fullA);
    const bool hasB = FullPathOf(b, fullB);
    return hasA == hasB && (!hasA || strcmp(fullA, fullB) == 0);
}

}  // namespace

bool FormatJoinedPath(char* out, size_t capacity, const char* directory, const char* name)
{
    // "%s.\%s" names the entry inside the directory whether or not the text
    // ends with a backslash, since the platform drops a trailing full stop.
    // A text that itself ends in a full stop or a blank ("\lum\log\.")
    // would lose more than the added one: such a text gets the backslash
    // alone. So does a "\\?\" text, whose paths the platform takes as they
    // are: there ".\" would name a folder "." that is not there. The parts
    // are copied, not formatted: the watcher joins its folder and pattern on
    // every pass, all day long.
    const size_t length = strlen(directory);
    const char last = length > 0 ? directory[length - 1] : '\0';
    if (strncmp(directory, "\\\\?\\", 4) == 0)
        return JoinText(out, capacity, directory, last == '\\' ? "" : "\\", name);
    const bool joined = JoinText(out, capacity, directory, last == '.' || last == ' ' ? "\\" : ".\\", name);
    // Yet the platform trims a folder's text alone otherwise than inside a
    // longer path: "\lum\done ." and "\lum\done .." alone are "\lum\done",
    // while in "\lum\done .\x" the segment "done ." loses only its full stop
    // and names a folder "done " that is not there. So the joined text stands
    // only where it names the path that the folder's full path and the name
    // make; otherwise that path is the one joined. A folder whose full path
    // does not fit keeps its text: the platform refuses its paths alike.
    char folder[MAX_PATH];
    if (!FullPathOf(length > 0 ? directory : ".", folder)) return joined;
    char resolved[kArchivePathCapacity];
    const char* separator = folder[strlen(folder) - 1] == '\\' ? "" : "\\";
    if (!JoinText(resolved, sizeof resolved, folder, separator, name)) return false;
    if (joined && SameFullPath(out, resolved)) return true;
    return CopyText(out, capacity, resolved);
}

namespace {

// The pattern's characters as the platform's own matching reads them: "*"
// followed by "." stops before the name's last full stop, "?" matches one
// character or nothing at a full stop or the name's end, and a "." before
// "?" or "*" also matches the name's end.
enum : char { kAnyRun = 1, kRunToLastDot = 2, kOneOrNone = 3, kDotOrEnd = 4 };

// Whether the pattern's tokens match the whole name, by their rows of
// matches from the pattern's end backwards: no pattern, however many stars
// it holds, takes more than its length times the name's.
bool MatchTokens(const char* pattern, const char* name)
{
    const size_t length = strlen(name);
    const char* lastDot = strrchr(name, '.');
    const size_t lastDotAt = lastDot ? static_cast<size_t>(lastDot - name) : length + 1;
    bool after[MAX_PATH + 1];   // the rest of the pattern from the token after this one
    bool here[MAX_PATH + 1];
    if (length > MAX_PATH) return false;
    for (size_t j = 0; j <= length; ++j) after[j] = j == length;
    for (size_t i = strlen(pattern); i-- > 0;) {
        const char token = pattern[i];
        for (size_t j = length + 1; j-- > 0;) {
            const bool atEnd = j == length;
            switch (token) {
            case kAnyRun:
                here[j] = after[j] || (!atEnd && here[j + 1]);
                break;
            case kRunToLastDot:
                here[j] = after[j] || (!atEnd && j != lastDotAt && here[j + 1]);
                break;
            case kOneOrNone:
                here[j] = !atEnd && name[j] != '.' ? after[j + 1] : after[j];
                break;
            case kDotOrEnd:
                here[j] = atEnd ? after[j] : name[j] == '.' && after[j + 1];
                break;
            default:
                here[j] = !atEnd && name[j] == token && after[j + 1];
                break;
            }
        }
        memcpy(after, here, length + 1);
    }
    return after[0];
}

}  // namespace

bool MatchesWatchPattern(const char* name, const char* pattern)
{
    char upperName[MAX_PATH];
    char upperPattern[64];
    if (!CopyText(upperName, name) || !CopyText(upperPattern, pattern)) return false;
    // The platform drops a pattern's trailing full stops and blanks, and
    // takes "*.*" for "*".
    size_t length = strlen(upperPattern);
    while (length > 0 && (upperPattern[length - 1] == '.' || upperPattern[length - 1] == ' ')) --length;
    upperPattern[length] = '\0';
    if (strcmp(upperPattern, "*.*") == 0) CopyText(upperPattern, "*");
    CharUpperBuffA(upperName, static_cast<DWORD>(strlen(upperName)));
    CharUpperBuffA(upperPattern, static_cast<DWORD>(strlen(upperPattern)));
    for (size_t i = 0; upperPattern[i] != '\0'; ++i) {
        char& c = upperPattern[i];
        const char next = upperPattern[i + 1];
        if (c == '*') c = next == '.' ? kRunToLastDot : kAnyRun;
        else if (c == '?') c = kOneOrNone;
        else if (c == '.' && (next == '?' || next == '*')) c = kDotOrEnd;
        else if (static_cast<unsigned char>(c) < 5) return false;
    }
    return MatchTokens(upperPattern, upperName);
}

bool FormatArchiveName(char* out, size_t capacity, const char* reference, const char* entryName, int number)
{
    if (number == 1) return FormatText(out, capacity, "%s_%s", reference, entryName);
    const char* dot = strrchr(entryName, '.');
    const int stem = static_cast<int>(dot ? dot - entryName : strlen(entryName));
    const char* extension = dot ? dot : "";
    // Number 0 gives the search pattern of every numbered name.
    if (number == 0) return FormatText(out, capacity, "%s_%.*s(*)%s", reference, stem, entryName, extension);
    return FormatText(out, capacity, "%s_%.*s(%d)%s", reference, stem, entryName, number, extension);
}

bool FormatArchivePath(char* out, size_t capacity, const char* directory, const char* reference,
                       const char* entryName, int number)
{
    char name[kArchiveNameCapacity];
    return FormatArchiveName(name, sizeof name, reference, entryName, number) &&
           FormatJoinedPath(out, capacity, directory, name);
}

bool ArchivePathsFit(const char* entryName, const char* doneDir, const char* errorDir)
{
    for (const char* directory : {doneDir, errorDir}) {
        char path[kArchivePathCapacity];
        if (!FormatArchivePath(path, sizeof path, directory, kLongestReference, entryName, kMaxArchiveNumber) ||
            !fileedge::Fits(path))
            return false;
    }
    return true;
}

int LowestFreeArchiveNumber(const char* directory, const char* reference, const char* entryName, int from)
{
    char any[kArchiveNameCapacity];
    char pattern[kArchivePathCapacity];
    if (!FormatArchiveName(any, sizeof any, reference, entryName, 0) ||
        !FormatJoinedPath(pattern, sizeof pattern, directory, any))
        return from <= kMaxArchiveNumber ? from : 0;
    // The bracketed number begins where the stem ends.
    const char* bracket = strstr(any, "(*)");
    const size_t before = bracket ? static_cast<size_t>(bracket - any) : 0;
    std::bitset<kMaxArchiveNumber + 1> taken;
    WIN32_FIND_DATAA entry;
    UniqueFind search(fileedge::FindFirst(pattern, &entry));
    if (bracket && search.valid()) {
        do {
            const char* name = entry.cFileName;
            if (strlen(name) < before + 3 || _strnicmp(name, any, before) != 0 || name[before] != '(') continue;
            // Only the numbers this program writes: "(2)", never "(02)" or "(+2)".
            const char* digits = name + before + 1;
            if (*digits < '1' || *digits > '9') continue;
            char* end = nullptr;
            const long number = strtol(digits, &end, 10);
            if (*end != ')' || _stricmp(end + 1, bracket + 3) != 0) continue;
            if (number >= 1 && number <= kMaxArchiveNumber) taken.set(static_cast<size_t>(number));
        } while (FindNextFileA(search.get(), &entry));
    }
    for (int number = from; number <= kMaxArchiveNumber; ++number)
        if (!taken.test(static_cast<size_t>(number))) return number;
    return 0;
}

