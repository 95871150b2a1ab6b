// The paths of a job: where a listed name lies in its folder, the name and
// path it is archived under and their numbering, whether they fit the
// platform's limit, and which names are no jobs. The capacities follow from
// the settings' own fields, so a longer setting is a change in one place.
#pragma once
#include <windows.h>

#include <cstddef>

#include "settings/settings_store.h"

// The longest name the directory search returns (259 characters) and its end.
constexpr size_t kNameCapacity = MAX_PATH;
// A job's reference: eight characters in practice, up to 79 from a RefNbr.
constexpr size_t kReferenceCapacity = 80;

// Every name behind the longest watch directory: "%s.\%s", or behind the
// longest full path a folder can have. Whether the path can be used is then
// up to the platform's limit (jobs/file_edge.h).
constexpr size_t kJobPathCapacity = (MAX_PATH - 1) + 2 + (kNameCapacity - 1) + 1;
// The longest watch directory, or full path of a folder, and pattern.
constexpr size_t kSearchPatternCapacity = (MAX_PATH - 1) + 2 + (kPatternSettingCapacity - 1) + 1;
// "<reference>_<stem>(<number>)<ext>" of the longest reference and name.
constexpr size_t kArchiveNameCapacity = (kReferenceCapacity - 1) + 1 + (kNameCapacity - 1) + 6 + 1;
// That name behind the longest archive directory, or full path of a folder.
constexpr size_t kArchivePathCapacity = (MAX_PATH - 1) + 2 + kArchiveNameCapacity;

// The highest number an archive name may carry.
constexpr int kMaxArchiveNumber = 9999;

// The entry `name` inside the folder the text `directory` names, as the
// platform resolves that text alone (its full path): "%s.\%s", or "%s\%s"
// when the text ends in a full stop or a blank, or is a "\\?\" path (then
// without a second backslash), wherever the platform reads that joined text
// so; otherwise the folder's full path, a backslash and the name.
bool FormatJoinedPath(char* out, size_t capacity, const char* directory, const char* name);

// The archive name of a job: "<reference>_<entry name>", the design's name,
// for `number` 1; for a number above 1, when that name is taken, the number
// goes in brackets before the extension: "<reference>_<stem>(<number>)<ext>".
// Number 0 gives the search pattern of every numbered name.
bool FormatArchiveName(char* out, size_t capacity, const char* reference, const char* entryName, int number);
// That name inside the archive directory.
bool FormatArchivePath(char* out, size_t capacity, const char* directory, const char* reference,
                       const char* entryName, int number);

// Whether every archive path this entry could get (either directory, the
// longest reference, the highest number) fits the platform's limit: a job
// that could not be archived is not worked.
bool ArchivePathsFit(const char* entryName, const char* doneDir, const char* errorDir);

// The lowest number, `from` or above, whose archive name no file in the
// directory holds, the names compared without regard to case as the file
// system compares them; 0 when every number up to kMaxArchiveNumber is
// taken. It makes one search, for the numbered names of this name alone;
// the watcher asks only once the name itself is taken, so a job whose
// archive name is free opens nothing of the directory but that name.
int LowestFreeArchiveNumber(const char* directory, const char* reference, const char* entryName, int from);

// Whether the long name matches the watch pattern as the platform matches
// names, without regard to case: "*" any run of characters, "*." before the
// name's last full stop, "?" one character or none at a full stop or the
// end. The search may also list names whose 8.3 short name alone matches
// ("call.jobtmp" for "*.job"); those are no jobs.
bool MatchesWatchPattern(const char* name, const char* pattern);

// Whether the file name is that of a device (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9, CONIN$, CONOUT$), whatever its extension and case:
// opening such a name opens the device.
bool IsDeviceName(const char* name);
