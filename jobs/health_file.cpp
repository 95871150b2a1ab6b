// The health file: its text as a function of plain values, and its writer,
// which the watcher's thread runs (its passes and its jobs). The counts and
// the state are kept under one guard all the same: it costs nothing
// untaken, and a test that runs more than one watcher stays sound.
#include "jobs/health_file.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

#include "base/bounded_text.h"
#include "base/srw_guard.h"
#include "base/unique_handle.h"
#include "jobs/activity_log.h"
#include "jobs/file_edge.h"
#include "jobs/job_paths.h"

constexpr FolderRoleOf kFolderRoles[] = {
    {FolderRole::Working, "working", true},
    {FolderRole::Unlocked, "lock_unusable", true},
    {FolderRole::Standby, "standby", false},
    {FolderRole::HolderSilent, "holder_silent", false},
    {FolderRole::Missing, "folder_missing", false},
    {FolderRole::Conflict, "conflict", false},
    {FolderRole::Waiting, "lock_waiting", false},
    {FolderRole::Lost, "lock_lost", false},
    {FolderRole::HandedOver, "handed_over", false},
};

namespace {

constexpr bool RolesInEnumOrder()
{
    for (size_t i = 0; i < sizeof kFolderRoles / sizeof kFolderRoles[0]; ++i)
        if (static_cast<size_t>(kFolderRoles[i].role) != i) return false;
    return true;
}
static_assert(RolesInEnumOrder(), "kFolderRoles has one row per role, in the enum's order");

// One metric of the file; its samples are made by `write`.
struct Metric {
    const char* name;
    const char* type;
    const char* help;
    void (*write)(std::string& out, const char* name, const std::string& session, const HealthFacts& facts);
};

void Sample(std::string& out, const char* name, const std::string& labels, long long value)
{
    char line[512];
    FormatText(line, sizeof line, "%s{%s} %lld\n", name, labels.c_str(), value);
    out += line;
}

const Metric kMetrics[] = {
    {"drosmel_info", "gauge", "This drosmel: its version, process and watch folder; always 1.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name,
                session + ",version=\"" + EscapeLabelValue(f.version) + "\",process=\"" + std::to_string(f.process) +
                    "\",watch_folder=\"" + EscapeLabelValue(f.watchDir) + "\"",
                1);
     }},
    {"drosmel_start_time_seconds", "gauge", "When this drosmel started, in seconds since 1970 (UTC).",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, f.startTime);
     }},
    {"drosmel_worker", "gauge", "1 while this drosmel works its watch folder, 0 while it works no job.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, RoleFacts(f.role).works ? 1 : 0);
     }},
    {"drosmel_state", "gauge",
     "What this drosmel is to its watch folder: 1 for its state (working, lock_unusable: working without the "
     "lock, standby, holder_silent: the worker not seen for a minute, folder_missing, conflict: the folder is also "
     "an archive or the log folder, lock_waiting: the lock file cannot be used just now, lock_lost: the lock was "
     "found lost, handed_over: the lock given up while the watcher was stuck), 0 for the others.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         for (const FolderRoleOf& role : kFolderRoles)
             Sample(out, name, session + ",state=\"" + role.state + "\"", role.role == f.role ? 1 : 0);
     }},
    {"drosmel_last_pass_timestamp_seconds", "gauge",
     "When the watcher last began a pass or finished a job, in seconds since 1970 (UTC).",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, f.lastPassTime);
     }},
    {"drosmel_jobs_done_total", "counter", "Jobs done since this drosmel started.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, static_cast<long long>(f.jobsDone));
     }},
    {"drosmel_jobs_error_total", "counter", "Jobs with an error since this drosmel started.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, static_cast<long long>(f.jobsError));
     }},
    {"drosmel_starts_failed_total", "counter", "Programs of jobs that could not be started since this drosmel started.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, static_cast<long long>(f.startsFailed));
     }},
    {"drosmel_jobs_waiting", "gauge", "Job files in the watch folder at the last look.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, static_cast<long long>(f.jobsWaiting));
     }},
    {"drosmel_oldest_job_age_seconds", "gauge",
     "Age of the oldest job file in the watch folder at the last look, in seconds; 0 when none waits.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, f.oldestWaitingSeconds);
     }},
    {"drosmel_holder_silent_seconds", "gauge",
     "For a standby: how long the worker's line in the lock file has not changed, in seconds; 0 otherwise.",
     [](std::string& out, const char* name, const std::string& session, const HealthFacts& f) {
         Sample(out, name, session, f.holderSilentSeconds);
     }},
};

SRWLOCK g_healthLock = SRWLOCK_INIT;
// The run's facts, set once at start.
bool g_started = false;
HealthFacts g_facts;
// The pattern of the pass's own settings: the settings file is not read
// again for each write.
std::string g_watchFile;
// The last write that succeeded, by GetTickCount64; 0 before the first.
ULONGLONG g_writtenAt = 0;
ULONGLONG g_nextPassMs = 0;
// A new role is written at the next chance, whenever the last write was.
bool g_roleChanged = false;
// No write before this, after one that found no folder for the file.
ULONGLONG g_retryAt = 0;
// A run of failed writes: since when, and whether a line has told it.
ULONGLONG g_failingSince = 0;
bool g_failureTold = false;

// The watcher's last pass or job, by GetTickCount64: the wall clock is read
// only when the file is written, since the C run-time's time() costs Wine
// some 3 us, forty times the system time's own call, which a pass every
// 300 ms would pay for.
ULONGLONG g_lastPassTick = 0;

ULONGLONG AsNumber(const FILETIME& time)
{
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The text in UTF-8: the format's texts are UTF-8, the program's ANSI.
std::string Utf8Of(const char* ansi)
{
    const int wide = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (wide <= 0) return {};
    std::vector<wchar_t> text(static_cast<size_t>(wide));
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, text.data(), wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return {};
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(bytes - 1));
    return utf8;
}

// The job files waiting in the watch folder, as the watcher would take
// them (its own long name matches the pattern; not a folder, not the lock
// file), and the age of the oldest: the later of its creation and last
// write, since a file renamed in keeps both of its writer's.
void LookAtWaitingJobs(const char* watchDir, const char* watchFile, HealthFacts& facts)
{
    facts.jobsWaiting = 0;
    facts.oldestWaitingSeconds = 0;
    char pattern[kSearchPatternCapacity];
    if (!FormatJoinedPath(pattern, sizeof pattern, watchDir, watchFile)) return;
    WIN32_FIND_DATAA entry;
    UniqueFind search(fileedge::FindFirst(pattern, &entry));
    if (!search) return;
    FILETIME nowTime;
    GetSystemTimeAsFileTime(&nowTime);
    const ULONGLONG now = AsNumber(nowTime);
    ULONGLONG oldest = now;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsOwnFileName(entry.cFileName) ||
            !MatchesWatchPattern(entry.cFileName, watchFile))
            continue;
        ++facts.jobsWaiting;
        const ULONGLONG created = AsNumber(entry.ftCreationTime), written = AsNumber(entry.ftLastWriteTime);
        const ULONGLONG arrived = created > written ? created : written;
        if (arrived < oldest) oldest = arrived;
    } while (FindNextFileA(search.get(), &entry));
    // File times count 100 ns.
    if (facts.jobsWaiting > 0) facts.oldestWaitingSeconds = static_cast<int64_t>((now - oldest) / 10000000);
}

// The bench measures what the file costs against a test build that writes
// none (configured with DROSMEL_WITHOUT_HEALTH_FILE): there the write alone
// does nothing and succeeds, and all that leads to it is kept as it is.
#ifdef DROSMEL_WITHOUT_HEALTH_FILE
constexpr bool kHealthFileWritten = false;
#else
constexpr bool kHealthFileWritten = true;
#endif

// Written under a name of its own, then renamed over the file: a reader
// sees the old file whole or the new one whole. The text is made once the
// file is open (it lists the watch folder). The error when it failed.
DWORD WriteWhole(const char* path, const std::function<std::string()>& text)
{
    if (!kHealthFileWritten) return 0;
    char temporary[MAX_PATH + 8];
    if (!FormatText(temporary, sizeof temporary, "%s.new", path)) return ERROR_FILENAME_EXCED_RANGE;
    {
        // One write of the bytes as they are: the format's lines end in LF
        // alone, and the C run-time's file would cost Wine more calls.
        UniqueFileHandle file(fileedge::CreateAnew(temporary));
        if (!file) return GetLastError() != 0 ? GetLastError() : ERROR_OPEN_FAILED;
        const std::string bytes = text();
        const DWORD size = static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        const bool whole = WriteFile(file.get(), bytes.data(), size, &written, nullptr) && written == size;
        const DWORD error = whole ? 0 : (GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT);
        const bool closed = CloseHandle(file.release()) != 0;
        if (!whole || !closed) {
            fileedge::Delete(temporary);
            return error != 0 ? error : ERROR_WRITE_FAULT;
        }
    }
    // A reader that holds the file without sharing its deletion stands in
    // the rename's way for a moment: the next pass tries again.
    if (!fileedge::Replace(temporary, path)) return GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    return 0;
}

void WriteWhenDue()
{
    if (!g_started) return;
    const ULONGLONG now = GetTickCount64();
    // Early enough that the next chance comes before the file is 10 s old,
    // also when that chance is late or a reader holds the rename up once.
    const bool due = g_writtenAt == 0 || g_roleChanged ||
                     now - g_writtenAt + g_nextPassMs + kHealthFileSlackMs >= kHealthFileEveryMs;
    if (!due || now < g_retryAt) return;
    char path[MAX_PATH + 8];
    DWORD error = ERROR_FILENAME_EXCED_RANGE;
    if (FormatHealthFilePath(path, sizeof path, LogPath(), g_facts.session)) {
        error = WriteWhole(path, [now] {
            LookAtWaitingJobs(g_facts.watchDir.c_str(), g_watchFile.c_str(), g_facts);
            g_facts.lastPassTime =
                static_cast<int64_t>(std::time(nullptr)) - static_cast<int64_t>((now - g_lastPassTick) / 1000);
            HealthFacts facts = g_facts;
            facts.watchDir = Utf8Of(g_facts.watchDir.c_str());
            return FormatHealthText(facts);
        });
    }
    char line[kLogMessageCapacity];
    if (error == 0) {
        g_writtenAt = now;
        g_roleChanged = false;
        g_retryAt = 0;
        g_failingSince = 0;
        if (g_failureTold) {
            g_failureTold = false;
            FormatText(line, sizeof line, "Health file %s is written again", path);
            WriteLog(line);
        }
        return;
    }
    // Without \lum\log there is none, and a line of it would be lost with
    // the log: its folder is looked for again at the next 10 s, not on every
    // pass; anything else (a reader in the rename's way) is tried again on
    // the next pass. Any failure is told once, when it has lasted.
    const bool noFolder = error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND;
    g_retryAt = noFolder ? now + kHealthFileEveryMs : 0;
    if (g_failingSince == 0) g_failingSince = now;
    if (g_failureTold || now - g_failingSince < kHealthFailureTellMs) return;
    g_failureTold = true;
    FormatText(line, sizeof line, "Health file %s could not be written (error %lu); it is tried again", path,
               static_cast<unsigned long>(error));
    WriteLog(line);
}

}  // namespace

const FolderRoleOf& RoleFacts(FolderRole role)
{
    return kFolderRoles[static_cast<size_t>(role)];
}

FolderRole RoleOfPass(bool conflict, LockState lock, ULONGLONG holderSilentMs)
{
    if (conflict) return FolderRole::Conflict;
    switch (lock) {
    case LockState::Held:        return FolderRole::Working;
    case LockState::Unavailable: return FolderRole::Unlocked;
    case LockState::NoFolder:    return FolderRole::Missing;
    case LockState::Waiting:     return FolderRole::Waiting;
    case LockState::Standby:
        return holderSilentMs >= kHolderSilentLimitMs ? FolderRole::HolderSilent : FolderRole::Standby;
    }
    return FolderRole::Missing;
}

std::string EscapeLabelValue(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\') escaped += "\\\\";
        else if (c == '"') escaped += "\\\"";
        else if (c == '\n') escaped += "\\n";
        else escaped += c;
    }
    return escaped;
}

std::string FormatHealthText(const HealthFacts& facts)
{
    const std::string session = "session=\"" + std::to_string(facts.session) + "\"";
    std::string text;
    for (const Metric& metric : kMetrics) {
        text += std::string("# HELP ") + metric.name + " " + metric.help + "\n";
        text += std::string("# TYPE ") + metric.name + " " + metric.type + "\n";
        metric.write(text, metric.name, session, facts);
    }
    return text;
}

bool FormatHealthFilePath(char* out, size_t capacity, const char* logPath, unsigned long session)
{
    const char* slash = strrchr(logPath, '\\');
    const int folder = slash ? static_cast<int>(slash - logPath) : 0;
    return FormatText(out, capacity, "%.*s%sdrosmel-session%lu.prom", folder, logPath, slash ? "\\" : "", session);
}

void StartHealthFile(const char* version, unsigned long session, unsigned long process, int64_t startTime)
{
    SrwGuard guard(g_healthLock);
    g_facts.version = version;
    g_facts.session = session;
    g_facts.process = process;
    g_facts.startTime = startTime;
    g_facts.lastPassTime = startTime;
    g_lastPassTick = GetTickCount64();
    g_started = true;
}

void CountJob(const JobOutcome& outcome)
{
    SrwGuard guard(g_healthLock);
    if (outcome.row.status == JobStatus::Done) ++g_facts.jobsDone;
    else ++g_facts.jobsError;
    if (outcome.startFailed) ++g_facts.startsFailed;
    g_lastPassTick = GetTickCount64();
    WriteWhenDue();
}

void NoteHealthPass(FolderRole role, const char* watchDir, const char* watchFile, ULONGLONG holderSilentMs,
                    ULONGLONG nextPassMs)
{
    SrwGuard guard(g_healthLock);
    if (g_facts.role != role) g_roleChanged = true;
    g_facts.role = role;
    if (g_facts.watchDir != watchDir) g_facts.watchDir = watchDir;
    if (g_watchFile != watchFile) g_watchFile = watchFile;
    const bool standby = role == FolderRole::Standby || role == FolderRole::HolderSilent;
    g_facts.holderSilentSeconds = standby ? static_cast<int64_t>(holderSilentMs / 1000) : 0;
    g_lastPassTick = GetTickCount64();
    g_nextPassMs = nextPassMs;
    // A pass that works the jobs lists them first: the file, which counts
    // the jobs waiting by a listing of its own, waits for the end of that
    // listing or for the first job, so that a backlog's first job is not
    // held up by a second listing of a full folder.
    if (!RoleFacts(role).works) WriteWhenDue();
}

void NoteHealthListingDone()
{
    SrwGuard guard(g_healthLock);
    WriteWhenDue();
}

void NoteHealthRole(FolderRole role)
{
    SrwGuard guard(g_healthLock);
    if (g_facts.role != role) g_roleChanged = true;
    g_facts.role = role;
    g_facts.holderSilentSeconds = 0;
    WriteWhenDue();
}
