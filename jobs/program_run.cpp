// The run's start and end lines and the watcher's note of each pass.
#include "jobs/program_run.h"

#include <atomic>
#include <cstring>
#include <ctime>

#include "base/bounded_text.h"
#include "jobs/activity_log.h"

// Builds and logs the one start line and the end line of a run, and hands each watcher pass on to
// the health file. RecordProgramStart must come first: it fills g_run and then sets g_recorded,
// without which NoteWatchPass and TellProgramEnd return at once. The first pass tells the start
// line with its role; if the end comes before any pass, TellProgramEnd tells it without one. The
// two Format functions find their words by using the enum value as an index into the tables, so
// the order of the rows matters.
constexpr EndCauseOf kEndCauses[] = {
    {EndCause::Exit, "Exit"},
    {EndCause::CloseOrEscape, "Escape or the window's close"},
    {EndCause::AskedFromOutside, "asked by another program (the setup asks so)"},
    {EndCause::SessionEnds, "the Windows session ends"},
};

namespace {

constexpr bool CausesInEnumOrder()
{
    // The array's size comes from the header, so a row left out is filled with zeros. With the
    // fourth row missing, index 3 would hold cause 0 and the build stops here.
    for (size_t i = 0; i < sizeof kEndCauses / sizeof kEndCauses[0]; ++i)
        if (static_cast<size_t>(kEndCauses[i].cause) != i) return false;
    return true;
}
static_assert(CausesInEnumOrder(), "kEndCauses has one row per cause, in the enum's order");

// What the start line says of the role: the watch folder between the two.
struct RolePhrase {
    FolderRole role;
    const char* before;
    const char* after;
};
// FormatStartLine takes the row at the role's number and does not look at its role field, so each
// row must stand at its role's place in the enum. The assert below compares only the number of
// rows.
const RolePhrase kRolePhrases[] = {
    {FolderRole::Working, "it works ", ""},
    {FolderRole::Unlocked, "it works ", " without its lock file"},
    {FolderRole::Standby, "it stands by for ", ", which another drosmel works"},
    {FolderRole::HolderSilent, "it stands by for ", ", whose worker has not been seen for a minute"},
    {FolderRole::Missing, "it waits for ", ", which is not there"},
    {FolderRole::Conflict, "it works no job: ", " is also an archive or the log folder"},
    {FolderRole::Waiting, "it stands by for ", ", whose lock file cannot be used now"},
    {FolderRole::Lost, "it works no job until it holds the lock of ", " again"},
    {FolderRole::HandedOver, "it works no job: it handed ", " over while its watcher was stuck"},
};
static_assert(sizeof kRolePhrases / sizeof kRolePhrases[0] == static_cast<size_t>(FolderRole::Count),
              "a phrase for every role");

// Written once, before the watcher starts, and only read afterwards.
bool g_recorded = false;
RunFacts g_run;
// Told once, by the watcher's first pass or, were that not yet come, the end.
std::atomic<bool> g_startTold{false};

void TellStartOnce(const FolderRole* role, const char* watchDir)
{
    // The exchange sets the flag and gives back its old value in one step, so of two threads
    // arriving together only one gets false and writes the line.
    if (g_startTold.exchange(true)) return;
    char line[kLogLineCapacity];
    FormatStartLine(line, sizeof line, g_run, role, watchDir);
    WriteLog(line);
}

}  // namespace

bool FormatModuleVersion(char* out, size_t capacity, HMODULE module)
{
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const unsigned char* data = loaded ? static_cast<const unsigned char*>(LockResource(loaded)) : nullptr;
    if (!data) return false;
    const DWORD size = SizeofResource(module, found);
    // The fixed part begins with its signature, on a 32-bit boundary after
    // the block's header and key.
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        VS_FIXEDFILEINFO fixed;
        memcpy(&fixed, data + at, sizeof fixed);
        if (fixed.dwSignature != VS_FFI_SIGNATURE) continue;
        // Each half of a 32-bit word is one number: 0x00010006 gives 1 and 6, so "1.6"; a high
        // half of 2 in the second word makes it "1.6.2". That word's low half is not shown.
        const unsigned major = HIWORD(fixed.dwFileVersionMS), minor = LOWORD(fixed.dwFileVersionMS);
        const unsigned patch = HIWORD(fixed.dwFileVersionLS);
        return patch != 0 ? FormatText(out, capacity, "%u.%u.%u", major, minor, patch)
                          : FormatText(out, capacity, "%u.%u", major, minor);
    }
    return false;
}

void FormatStartLine(char* out, size_t capacity, const RunFacts& run, const FolderRole* role, const char* watchDir)
{
    char who[128];
    FormatText(who, sizeof who, "drosmel %s (process %lu, session %lu)", run.version.c_str(), run.process,
               run.session);
    // Without a role the watch folder is left out too, so watchDir is not read here.
    if (!role) {
        FormatText(out, capacity, "%s started in %s", who, run.workingFolder.c_str());
        return;
    }
    const RolePhrase& phrase = kRolePhrases[static_cast<size_t>(*role)];
    // For Standby and \lum\start the end reads "it stands by for \lum\start, which another drosmel
    // works".
    FormatText(out, capacity, "%s started in %s; %s%s%s", who, run.workingFolder.c_str(), phrase.before, watchDir,
               phrase.after);
}

void FormatEndLine(char* out, size_t capacity, const RunFacts& run, EndCause cause)
{
    FormatText(out, capacity, "drosmel %s (process %lu, session %lu) ended: %s", run.version.c_str(), run.process,
               run.session, kEndCauses[static_cast<size_t>(cause)].text);
}

void RecordProgramStart()
{
    // A program starts once; a second window in one process (a test's)
    // is no new run.
    if (g_recorded) return;
    char version[32];
    if (!FormatModuleVersion(version, sizeof version, GetModuleHandleA(nullptr))) CopyText(version, "?");
    g_run.version = version;
    char folder[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    // The call gives 0 when it fails and the size it needs when the buffer is too small; both
    // leave "?" as the folder.
    g_run.workingFolder = length > 0 && length < sizeof folder ? folder : "?";
    g_run.process = GetCurrentProcessId();
    DWORD session = 0;
    ProcessIdToSessionId(g_run.process, &session);
    g_run.session = session;
    StartHealthFile(g_run.version.c_str(), g_run.session, g_run.process, static_cast<int64_t>(std::time(nullptr)));
    // Set last, once g_run is filled, because the other calls take it as leave to read those
    // facts.
    g_recorded = true;
}

void NoteWatchPass(const WatchPass& pass, const char* watchDir, const char* watchFile)
{
    if (!g_recorded) return;
    const FolderRole role = RoleOfPass(pass.conflict, pass.lock, pass.holderSilentMs);
    TellStartOnce(&role, watchDir);
    NoteHealthPass(role, watchDir, watchFile, pass.holderSilentMs, pass.nextPassMs);
}

void TellProgramEnd(EndCause cause)
{
    if (!g_recorded) return;
    // Does nothing when a pass has already told the start; otherwise it keeps the end line from
    // standing in the log without one.
    TellStartOnce(nullptr, "");
    char line[kLogMessageCapacity];
    FormatEndLine(line, sizeof line, g_run, cause);
    WriteLog(line);
}
