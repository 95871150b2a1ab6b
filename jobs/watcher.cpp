// The watch loop and the job steps.
//
// The change notification is armed at start and renewed only after a wait
// that runs out. Once it fires it is never re-armed and stays signalled, so
// from the first noticed change on the directory is scanned every pass,
// 300 ms apart, for the life of the process.
#include "jobs/watcher.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>

#include "framework/bounded_text.h"
#include "framework/resource_text.h"
#include "jobs/activity_log.h"
#include "jobs/alarm_job.h"
#include "jobs/command_text.h"
#include "jobs/job_file.h"
#include "jobs/job_list_window.h"
#include "jobs/module_job.h"
#include "jobs/program_starter.h"
#include "res/resource.h"
#include "settings/settings_store.h"

namespace {

// "%s.\%s" of the longest watch directory (127) and pattern (39).
constexpr size_t kSearchPatternCapacity = 127 + 2 + 39 + 1;

// The wait limit: the setting times 1000 in 32 bits, taken as unsigned, so
// a negative setting waits nearly 50 days unless a change ends the wait.
DWORD WaitLimitMs()
{
    return static_cast<DWORD>(static_cast<uint32_t>(ReadWatchTimeout()) * 1000u);
}

class FindHandle {
public:
    explicit FindHandle(HANDLE handle) : m_handle(handle) {}
    ~FindHandle() { if (valid()) FindClose(m_handle); }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    bool valid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

void FormatRowDateTime(JobRow& row)
{
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    FormatText(row.dateTime, sizeof row.dateTime, "%02d.%02d.%d %02d:%02d:%02d", local.tm_mday,
               local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

void RejectInvalidJob(JobRow& row)
{
    WriteLog("No valid job type defined");
    LoadResourceText(IDS_NO_VALID_ALARMKEY, row.keyOrModule);
    FormatTimeReference(row.reference, CurrentTime32());
    row.status = kStatusError;
}

enum class JobFileAccess { Ready, HeldByWriter, Unopenable };

// Opens the file without sharing. A sharing violation means another process
// still has it open (its writer not yet done). Any other failure means the
// listed name names no file that can be read: it vanished after the listing,
// or its name holds characters of no ANSI code page, which the search gives
// as '?' or as a look-alike letter.
JobFileAccess ProbeJobFile(const char* jobPath, DWORD* error)
{
    HANDLE file = CreateFileA(jobPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return JobFileAccess::Ready;
    }
    *error = GetLastError();
    return *error == ERROR_SHARING_VIOLATION ? JobFileAccess::HeldByWriter : JobFileAccess::Unopenable;
}

// The profile functions and DeleteFileA take a path whose full form has at
// most MAX_PATH - 1 characters; past that a job would read as empty.
bool FitsPlatformPath(const char* path)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    return length > 0 && length < sizeof full;
}

}  // namespace

bool JobWatcher::FileStamp::operator==(const FileStamp& o) const
{
    return sizeHigh == o.sizeHigh && sizeLow == o.sizeLow && lastWrite.dwLowDateTime == o.lastWrite.dwLowDateTime &&
           lastWrite.dwHighDateTime == o.lastWrite.dwHighDateTime;
}

JobWatcher::FileStamp JobWatcher::StampOf(const WIN32_FIND_DATAA& entry)
{
    return {entry.nFileSizeHigh, entry.nFileSizeLow, entry.ftLastWriteTime};
}

JobWatcher::JobWatcher()
{
    CreateNotification();
}

JobWatcher::~JobWatcher()
{
    CloseNotification();
}

void JobWatcher::CreateNotification()
{
    char watchDir[128];
    ReadSetting(SettingText::WatchDir, watchDir);
    m_notification = FindFirstChangeNotificationA(watchDir, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
    m_armed = m_notification != INVALID_HANDLE_VALUE;
}

void JobWatcher::CloseNotification()
{
    if (m_notification != INVALID_HANDLE_VALUE) FindCloseChangeNotification(m_notification);
    m_notification = INVALID_HANDLE_VALUE;
    m_armed = false;
}

WaitOutcome JobWatcher::RunPass()
{
    DWORD limit = WaitLimitMs();
    WaitOutcome outcome = WaitOutcome::TimedOut;
    if (m_notification == INVALID_HANDLE_VALUE) {
        // No notification (the directory missing): the wait lasts its full limit.
        Sleep(limit);
    } else if (WaitForSingleObject(m_notification, limit) == WAIT_OBJECT_0) {
        outcome = WaitOutcome::Fired;
    }
    if (outcome == WaitOutcome::TimedOut) {
        CloseNotification();
        CreateNotification();
    } else {
        m_armed = false;   // signalled for good
    }

    char watchDir[128];
    char watchFile[40];
    ReadSetting(SettingText::WatchDir, watchDir);
    ReadSetting(SettingText::WatchFile, watchFile);
    char pattern[kSearchPatternCapacity];
    FormatText(pattern, sizeof pattern, "%s.\\%s", watchDir, watchFile);

    WIN32_FIND_DATAA entry;
    FindHandle search(FindFirstFileA(pattern, &entry));
    // Names logged as unopenable are forgotten once they are no longer
    // listed; the listing is kept only while there are such names.
    const bool trackListed = !m_unopenableLogged.empty();
    std::set<std::string> listed;
    if (search.valid()) {
        do {
            if (trackListed) listed.insert(entry.cFileName);
            WorkEntry(entry);
        } while (FindNextFileA(search.get(), &entry));
    }
    if (trackListed) {
        for (auto it = m_unopenableLogged.begin(); it != m_unopenableLogged.end();)
            it = listed.count(it->first) ? std::next(it) : m_unopenableLogged.erase(it);
    }
    Sleep(kPassSleepMs);
    return outcome;
}

void JobWatcher::WorkEntry(const WIN32_FIND_DATAA& entry)
{
    // "." and "..", the done and error folders and any other directory that
    // matches the pattern are no jobs.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    const char* name = entry.cFileName;
    if (IsStuckUnchanged(entry)) return;

    char watchDir[128];
    ReadSetting(SettingText::WatchDir, watchDir);
    char jobPath[kJobPathCapacity];
    if (!FormatText(jobPath, sizeof jobPath, "%s.\\%s", watchDir, name) || !FitsPlatformPath(jobPath)) {
        LogUnfitNameOnce(name);
        return;
    }

    Sleep(kJobPauseMs);
    // A job is read only when its writer is done; until then it waits for a
    // later pass, so no alarm is ever raised from half a file.
    DWORD error = 0;
    switch (ProbeJobFile(jobPath, &error)) {
    case JobFileAccess::HeldByWriter:
        return;
    case JobFileAccess::Unopenable:
        LogUnopenableOnce(entry, jobPath, error);
        return;
    case JobFileAccess::Ready:
        m_unopenableLogged.erase(name);
        break;
    }

    // The job's program starts once its row is shown.
    ProgramStartHold startAfterRow;
    // The type is reset too: an invalid job shows no type, never the type
    // of the job before it.
    JobRow row = {};
    JobClass job = ClassifyJob(jobPath);
    switch (job.kind) {
    case JobKind::Alarm:
        RunAlarmJob(jobPath, name, job.alarmKey, row);
        break;
    case JobKind::Qro:
    case JobKind::Lum:
    case JobKind::Php:
        RunModuleJob(job.kind, jobPath, job.program, row);
        break;
    case JobKind::Invalid:
        RejectInvalidJob(row);
        break;
    }

    ArchiveJobFile(jobPath, entry, row);
    FormatRowDateTime(row);
    CopyText(row.jobFile, name);
    ShowJobRow(row);
}

// Moves the job file to its archive name; a file that cannot be moved is
// deleted, so that it is not worked again. One that can be neither moved
// nor deleted is remembered and logged once: working it again would raise
// the same alarm or start the same program on every pass.
void JobWatcher::ArchiveJobFile(const char* jobPath, const WIN32_FIND_DATAA& entry, const JobRow& row)
{
    char archiveDir[128];
    ReadSetting(row.status == kStatusDone ? SettingText::DoneDir : SettingText::ErrorDir, archiveDir);
    char archivePath[kArchivePathCapacity];
    bool fits = FormatText(archivePath, sizeof archivePath, "%s.\\%s_%s", archiveDir, row.reference, entry.cFileName);
    if (fits && MoveFileA(jobPath, archivePath)) return;

    bool deleted = DeleteFileA(jobPath) != 0;
    // Both paths whole: the line may be longer than the other log lines.
    char message[kJobPathCapacity + kArchivePathCapacity + 80];
    FormatText(message, sizeof message, "Jobfile %s could not be moved to %s", jobPath, archivePath);
    WriteLog(message);
    if (deleted) return;

    m_stuckFiles[entry.cFileName] = StampOf(entry);
    FormatText(message, sizeof message, "Jobfile %s could not be deleted either; it is not worked again until it changes",
               jobPath);
    WriteLog(message);
}

bool JobWatcher::IsStuckUnchanged(const WIN32_FIND_DATAA& entry)
{
    auto stuck = m_stuckFiles.find(entry.cFileName);
    if (stuck == m_stuckFiles.end()) return false;
    if (stuck->second == StampOf(entry)) return true;
    m_stuckFiles.erase(stuck);   // changed: a new job under the old name
    return false;
}

// Logged once per name, size and last-write time: such a name is listed
// again on every pass, and a file that changes is worth a new line.
void JobWatcher::LogUnopenableOnce(const WIN32_FIND_DATAA& entry, const char* jobPath, DWORD error)
{
    auto logged = m_unopenableLogged.find(entry.cFileName);
    if (logged != m_unopenableLogged.end() && logged->second == StampOf(entry)) return;
    m_unopenableLogged[entry.cFileName] = StampOf(entry);
    char message[kJobPathCapacity + 80];
    FormatText(message, sizeof message, "Jobfile %s is passed over: it cannot be opened (error %lu)", jobPath,
               static_cast<unsigned long>(error));
    WriteLog(message);
}

void JobWatcher::LogUnfitNameOnce(const char* name)
{
    if (!m_unfitNamesLogged.insert(name).second) return;
    char message[kLogMessageCapacity];
    FormatText(message, sizeof message, "Jobfile %s is passed over: its path is too long", name);
    WriteLog(message);
}

void WatchThreadProc(void* /*parameter*/)
{
    JobWatcher watcher;
    for (;;) {
        // Nothing may escape into the thread start; a failed pass is retried.
        try {
            watcher.RunPass();
        } catch (...) {
            Sleep(kPassSleepMs);
        }
    }
}
