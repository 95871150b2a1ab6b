// The six runtime settings of drosmel and the activity log path.
//
// One process-wide record, loaded once from section [Config] of
// "drosmel.ini" (the Windows directory) and changed by the Settings dialog
// while the watcher thread reads it. Every read copies one value out under a
// small guard that is never held across anything that can wait, so a reader
// never sees a half-written value and is never blocked for long.
#pragma once
#include <windows.h>

#include <cstddef>

struct WatchSettings {
    char WatchDir[128];
    char WatchFile[40];
    char DoneDir[128];
    char ErrorDir[128];
    int WatchTimeout;   // seconds
    int ShowMaxItems;   // rows
};

// The capacities of the text settings, their fields' own: a directory's and
// the pattern's.
constexpr size_t kDirSettingCapacity = sizeof(WatchSettings::WatchDir);
constexpr size_t kPatternSettingCapacity = sizeof(WatchSettings::WatchFile);

enum class SettingText { WatchDir, WatchFile, DoneDir, ErrorDir };

// Reads the settings file: defaults written back where a value is missing,
// empty or zero; missing directories created; the pattern rule; LogPath.
void LoadWatchSettings();

// Puts the six values into force, each text as CopySettingText makes it,
// and writes each stored value to its key, in the order of the arguments.
// False when a write failed; the values stay in force all the same.
bool SaveWatchSettings(const char* watchDir, const char* watchFile, const char* doneDir,
                       const char* errorDir, int watchTimeout, int showMaxItems);

// The line that tells what a save changed: "Settings changed in the
// Settings dialog: WatchTimeout 2 -> 5, DoneDir "\lum\done" -> "\lum\old""
// in the order of the file, each text in quotes; false (and no line) when
// nothing changed.
bool FormatSettingsChange(char* out, size_t capacity, const WatchSettings& before, const WatchSettings& after);

// The error of the first write of the settings file that failed in the last
// load or save; 0 when every write succeeded.
DWORD SettingsWriteError();

// The settings file's full path, in the Windows directory, for what is told
// to the user.
void FormatSettingsFilePath(char* out, size_t capacity);

// A text setting as it is put into force: without the blanks (spaces,
// tabs) at its beginning, cut to its field, then without those at its end
// (its new end, when it was cut). The settings file's own reading drops
// them from an unquoted value, and so they go from a quoted one and from
// what the Settings dialog is given as well: a folder text that kept one
// would name another folder (" \lum\start" a folder " " in the current
// one, "\lum\start\done \name" a folder "done "). Blanks inside the text
// are kept: a folder's or a pattern's name may hold them ("\lum\my jobs").
void CopySettingText(char* out, size_t capacity, const char* text);
template <size_t N>
inline void CopySettingText(char (&out)[N], const char* text) { CopySettingText(out, N, text); }

// One value at the moment of use.
void ReadSetting(SettingText which, char* out, size_t capacity);
template <size_t N>
inline void ReadSetting(SettingText which, char (&out)[N]) { ReadSetting(which, out, N); }
int ReadWatchTimeout();
int ReadShowMaxItems();

// All six at once, for the Settings dialog's opening.
WatchSettings ReadAllSettings();

// The activity log path, "\lum\log\drosmel.log" once loaded; set by the load
// before the watcher starts and never changed afterwards.
const char* LogPath();

// The role ("done", "error" or "log") of a directory that the watch
// directory also is; null when it is none of them. Jobs would then be listed
// again after their move, or the activity log and the hand-off files taken
// for jobs. Folders are compared by what they are (volume and file index),
// so that every name of one folder is caught: a short name, a link, another
// drive letter; a folder that cannot be opened by its full path, without
// regard to case. The empty text is the current directory. `settled`, when
// given, tells whether every folder could be opened: otherwise the answer
// may change once the missing one appears.
const char* WatchDirAlsoServesAs(const WatchSettings& settings, bool* settled = nullptr);

// The settings file's bare name; the platform resolves it in the Windows directory.
extern const char kSettingsFileName[];
