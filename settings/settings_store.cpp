// The settings store: load with defaults written back, save from the
// Settings dialog, and guarded one-value reads for the watcher.
#include "settings/settings_store.h"

#include <windows.h>
#include <io.h>
#include <direct.h>
#include <cstddef>
#include <cstring>

#include "base/bounded_text.h"
#include "base/srw_guard.h"
#include "base/unique_handle.h"

const char kSettingsFileName[] = "drosmel.ini";

namespace {

const char kSection[] = "Config";

WatchSettings g_settings;   // all zero before the load
char g_logPath[128];
// The first failed write since the last load or save: 0 while none failed.
DWORD g_writeError = 0;

// Taken only to copy one value in or out; never held across a call that
// can wait on another thread.
SRWLOCK g_settingsLock = SRWLOCK_INIT;

// The text settings, each named once for the load, the save and what a
// change tells: its key, where its field lies in the record, its default.
struct TextSetting {
    SettingText which;
    const char* key;
    size_t offset;
    size_t capacity;
    const char* fallback;
};
const TextSetting kTextSettings[] = {
    {SettingText::WatchDir, "WatchDir", offsetof(WatchSettings, WatchDir), sizeof(WatchSettings::WatchDir),
     "\\lum\\start"},
    {SettingText::WatchFile, "WatchFile", offsetof(WatchSettings, WatchFile), sizeof(WatchSettings::WatchFile), "*.job"},
    {SettingText::DoneDir, "DoneDir", offsetof(WatchSettings, DoneDir), sizeof(WatchSettings::DoneDir),
     "\\lum\\start\\done"},
    {SettingText::ErrorDir, "ErrorDir", offsetof(WatchSettings, ErrorDir), sizeof(WatchSettings::ErrorDir),
     "\\lum\\start\\error"},
};

const char* TextIn(const WatchSettings& settings, const TextSetting& text)
{
    return reinterpret_cast<const char*>(&settings) + text.offset;
}

struct TextField {
    const char* key;
    char* field;
    size_t capacity;
    const char* fallback;
};

TextField FieldOf(SettingText which)
{
    for (const TextSetting& text : kTextSettings) {
        if (text.which == which)
            return {text.key, reinterpret_cast<char*>(&g_settings) + text.offset, text.capacity, text.fallback};
    }
    return {"", nullptr, 0, ""};
}

void StoreText(SettingText which, const char* text)
{
    TextField f = FieldOf(which);
    SrwGuard guard(g_settingsLock);
    CopySettingText(f.field, f.capacity, text);
}

void StoreNumber(int* field, int value)
{
    SrwGuard guard(g_settingsLock);
    *field = value;
}

// Every write of the settings file: one that fails is remembered, so that it
// can be told (a standard user cannot write the Windows directory).
void WriteKey(const char* key, const char* text)
{
    if (WritePrivateProfileStringA(kSection, key, text, kSettingsFileName)) return;
    if (g_writeError == 0) g_writeError = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
}

void WriteNumber(const char* key, int value)
{
    char text[16];
    FormatText(text, sizeof text, "%d", value);
    WriteKey(key, text);
}

// Reads a text key; an empty result takes the default, which is written
// back. A quoted value keeps the blanks inside its quotes: those at its
// ends go as an unquoted value's do, and one of nothing but blanks is empty.
void LoadText(SettingText which)
{
    TextField f = FieldOf(which);
    char read[kDirSettingCapacity] = {};
    GetPrivateProfileStringA(kSection, f.key, "", read, static_cast<DWORD>(f.capacity), kSettingsFileName);
    char value[kDirSettingCapacity];
    CopySettingText(value, f.capacity, read);
    if (value[0] == '\0') {
        StoreText(which, f.fallback);
        WriteKey(f.key, f.fallback);
    } else {
        StoreText(which, value);
    }
}

// Reads a number key; 0 (missing, empty, zero, no number) takes the default.
// The number settings, each named once for the load and the save, in the
// order both go through them.
struct NumberField {
    const char* key;
    int WatchSettings::*field;
    int fallback;
};
const NumberField kNumberFields[] = {
    {"WatchTimeout", &WatchSettings::WatchTimeout, 2},
    {"ShowMaxItems", &WatchSettings::ShowMaxItems, 500},
};

void LoadNumber(const NumberField& n)
{
    int value = static_cast<int>(GetPrivateProfileIntA(kSection, n.key, 0, kSettingsFileName));
    if (value == 0) {
        StoreNumber(&(g_settings.*n.field), n.fallback);
        WriteNumber(n.key, n.fallback);
    } else {
        StoreNumber(&(g_settings.*n.field), value);
    }
}

// The full path of a directory text, without trailing backslashes (but for
// a drive's root); false when it has none.
bool FullDirectoryPath(const char* directory, char (&full)[MAX_PATH])
{
    const DWORD length = GetFullPathNameA(directory, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return false;
    size_t end = length;
    while (end > 3 && (full[end - 1] == '\\' || full[end - 1] == '/')) --end;
    full[end] = '\0';
    return true;
}

// A directory setting as the file calls take it: its full path and, when it
// can be opened, what it is (its volume's serial number and its file index),
// which every name of the folder shares.
struct Folder {
    bool named = false;   // its full path fits
    char full[MAX_PATH] = {};
    bool opened = false;
    DWORD volume = 0, indexHigh = 0, indexLow = 0;
};

Folder FolderOf(const char* text)
{
    Folder folder;
    // The empty text is the current directory: its paths are joined as ".\name".
    folder.named = FullDirectoryPath(text[0] != '\0' ? text : ".", folder.full);
    if (!folder.named) return folder;
    // No access asked for: the attributes can be read all the same, and
    // nobody who holds the folder is in the way.
    UniqueFileHandle handle(CreateFileA(folder.full, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    // An index of 0 is what a file system without stable indexes gives
    // every file: it tells nothing.
    if (handle && GetFileInformationByHandle(handle.get(), &info) && (info.nFileIndexHigh | info.nFileIndexLow) != 0) {
        folder.opened = true;
        folder.volume = info.dwVolumeSerialNumber;
        folder.indexHigh = info.nFileIndexHigh;
        folder.indexLow = info.nFileIndexLow;
    }
    return folder;
}

bool SameFolder(const Folder& a, const Folder& b)
{
    if (a.opened && b.opened)
        return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
    return a.named && b.named && lstrcmpiA(a.full, b.full) == 0;
}

void CreateDirectoryIfMissing(SettingText which)
{
    char dir[kDirSettingCapacity];
    ReadSetting(which, dir);
    if (_access(dir, 0) != 0) _mkdir(dir);
}

}  // namespace

void LoadWatchSettings()
{
    g_writeError = 0;
    LoadText(SettingText::WatchDir);
    LoadText(SettingText::WatchFile);
    LoadText(SettingText::DoneDir);
    LoadText(SettingText::ErrorDir);
    for (const NumberField& n : kNumberFields) LoadNumber(n);

    // The watch directory first: by default the other two lie inside it.
    CreateDirectoryIfMissing(SettingText::WatchDir);
    CreateDirectoryIfMissing(SettingText::DoneDir);
    CreateDirectoryIfMissing(SettingText::ErrorDir);

    char pattern[kPatternSettingCapacity];
    ReadSetting(SettingText::WatchFile, pattern);
    if (strstr(pattern, "*.") == nullptr) StoreText(SettingText::WatchFile, "*.*");

    CopyText(g_logPath, "\\lum\\log\\drosmel.log");
}

bool SaveWatchSettings(const char* watchDir, const char* watchFile, const char* doneDir,
                       const char* errorDir, int watchTimeout, int showMaxItems)
{
    g_writeError = 0;
    const struct { SettingText which; const char* value; } texts[] = {
        {SettingText::WatchDir, watchDir},
        {SettingText::WatchFile, watchFile},
        {SettingText::DoneDir, doneDir},
        {SettingText::ErrorDir, errorDir},
    };
    // A text longer than its field is cut, and the blanks at its ends go;
    // the value in force is what the file receives, so the two always agree.
    for (const auto& t : texts) {
        StoreText(t.which, t.value);
        char stored[kDirSettingCapacity];
        ReadSetting(t.which, stored);
        WriteKey(FieldOf(t.which).key, stored);
    }
    const int numbers[] = {watchTimeout, showMaxItems};
    static_assert(sizeof numbers / sizeof numbers[0] == sizeof kNumberFields / sizeof kNumberFields[0],
                  "one value for each number setting");
    for (size_t i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
        StoreNumber(&(g_settings.*kNumberFields[i].field), numbers[i]);
        WriteNumber(kNumberFields[i].key, numbers[i]);
    }
    return g_writeError == 0;
}

void ReadSetting(SettingText which, char* out, size_t capacity)
{
    TextField f = FieldOf(which);
    SrwGuard guard(g_settingsLock);
    CopyText(out, capacity, f.field ? f.field : "");
}

int ReadWatchTimeout()
{
    SrwGuard guard(g_settingsLock);
    return g_settings.WatchTimeout;
}

int ReadShowMaxItems()
{
    SrwGuard guard(g_settingsLock);
    return g_settings.ShowMaxItems;
}

WatchSettings ReadAllSettings()
{
    SrwGuard guard(g_settingsLock);
    return g_settings;
}

const char* LogPath()
{
    return g_logPath;
}

DWORD SettingsWriteError()
{
    return g_writeError;
}

void FormatSettingsFilePath(char* out, size_t capacity)
{
    char windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows) {
        CopyText(out, capacity, kSettingsFileName);
        return;
    }
    FormatText(out, capacity, "%s%s%s", windows, windows[length - 1] == '\\' ? "" : "\\", kSettingsFileName);
}

void CopySettingText(char* out, size_t capacity, const char* text)
{
    while (*text == ' ' || *text == '\t') ++text;
    CopyText(out, capacity, text);
    size_t end = strlen(out);
    while (end > 0 && (out[end - 1] == ' ' || out[end - 1] == '\t')) --end;
    out[end] = '\0';
}

const char* WatchDirAlsoServesAs(const WatchSettings& settings, bool* settled)
{
    const Folder watch = FolderOf(settings.WatchDir);
    bool allOpened = watch.opened;
    const char* role = nullptr;
    auto compare = [&](const char* directory, const char* name) {
        const Folder other = FolderOf(directory);
        allOpened = allOpened && other.opened;
        if (!role && SameFolder(watch, other)) role = name;
    };
    compare(settings.DoneDir, "done");
    compare(settings.ErrorDir, "error");
    // The activity log's directory, which also holds the hand-off files;
    // none before the load.
    char logDir[sizeof g_logPath];
    CopyText(logDir, g_logPath);
    if (char* last = strrchr(logDir, '\\')) *last = '\0';
    if (logDir[0] != '\0') compare(logDir, "log");
    if (settled) *settled = allOpened;
    return role;
}

bool FormatSettingsChange(char* out, size_t capacity, const WatchSettings& before, const WatchSettings& after)
{
    CopyText(out, capacity, "Settings changed in the Settings dialog: ");
    bool changed = false;
    char part[2 * kDirSettingCapacity + 64];
    // A text in quotes: a folder may hold blanks, and may be empty.
    for (const TextSetting& text : kTextSettings) {
        if (strcmp(TextIn(before, text), TextIn(after, text)) == 0) continue;
        FormatText(part, sizeof part, "%s%s \"%s\" -> \"%s\"", changed ? ", " : "", text.key, TextIn(before, text),
                   TextIn(after, text));
        AppendText(out, capacity, part);
        changed = true;
    }
    for (const NumberField& number : kNumberFields) {
        if (before.*number.field == after.*number.field) continue;
        FormatText(part, sizeof part, "%s%s %d -> %d", changed ? ", " : "", number.key, before.*number.field,
                   after.*number.field);
        AppendText(out, capacity, part);
        changed = true;
    }
    return changed;
}
