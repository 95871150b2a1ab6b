// The job watcher: waits on a change notification for the watch directory,
// lists the entries that match the watch pattern and works each job file:
// classify, run, archive, show.
#pragma once
#include <windows.h>
#include <map>
#include <set>
#include <string>
#include "jobs/job_row.h"

// How the wait at the start of a pass ended.
enum class WaitOutcome { Fired, TimedOut };

class JobWatcher {
public:
    JobWatcher();
    ~JobWatcher();
    JobWatcher(const JobWatcher&) = delete;
    JobWatcher& operator=(const JobWatcher&) = delete;

    // One pass of the watch loop: wait, renew the notification after a wait
    // that ran out, search and work every listed job, sleep 300 ms.
    WaitOutcome RunPass();

    // The job steps for one listed entry (pause, classify, work, archive,
    // show). Passed over: directories, names whose paths cannot fit, a file
    // that another process still holds open, one that cannot be opened at
    // all (gone, or a name outside the ANSI code page; logged once), and a
    // file already worked that could be neither moved nor deleted and has
    // not changed since.
    void WorkEntry(const WIN32_FIND_DATAA& entry);

    // Whether the change notification is armed (not yet fired); false also
    // while none could be created.
    bool NotificationArmed() const { return m_armed; }

private:
    void CreateNotification();
    void CloseNotification();
    void LogUnfitNameOnce(const char* name);
    void LogUnopenableOnce(const WIN32_FIND_DATAA& entry, const char* jobPath, DWORD error);
    bool IsStuckUnchanged(const WIN32_FIND_DATAA& entry);
    void ArchiveJobFile(const char* jobPath, const WIN32_FIND_DATAA& entry, const JobRow& row);

    // What identifies an unchanged file: its size and last-write time.
    struct FileStamp {
        DWORD sizeHigh, sizeLow;
        FILETIME lastWrite;
        bool operator==(const FileStamp& o) const;
    };
    static FileStamp StampOf(const WIN32_FIND_DATAA& entry);

    HANDLE m_notification = INVALID_HANDLE_VALUE;
    bool m_armed = false;
    std::set<std::string> m_unfitNamesLogged;
    // Files worked once that stayed in the watch directory, by name.
    std::map<std::string, FileStamp> m_stuckFiles;
    // Listed files that could not be opened, logged once each, by name.
    std::map<std::string, FileStamp> m_unopenableLogged;
};

// Capacities of the watcher's working paths. Sized so that every name the
// directory search returns (up to 259 characters) fits behind the longest
// directory setting (127) and reference (79).
constexpr size_t kJobPathCapacity = 127 + 2 + 259 + 1;
constexpr size_t kArchivePathCapacity = 127 + 2 + 79 + 1 + 259 + 1;
constexpr size_t kLogMessageCapacity = 512;
constexpr DWORD kJobPauseMs = 100;
constexpr DWORD kPassSleepMs = 300;

// The thread entry: runs passes for the life of the process.
void WatchThreadProc(void* parameter);
