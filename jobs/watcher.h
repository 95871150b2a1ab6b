// The job watcher: waits on a change notification for the watch directory,
// lists the entries that match the watch pattern and works each job file.
// The work of a job is computed as a value (jobs/job_outcome.h); the watcher
// alone carries it out, in the design's order: the hand-off files, the
// start, the start's line, then the archive and the row. A job file leaves
// the watch directory only after its program's start call has returned, so
// a kill at any instant leaves the file waiting whole or its program started.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <cstddef>
#include <memory>
#include <string>

#include "base/unique_handle.h"
#include "jobs/folder_state.h"
#include "jobs/job_outcome.h"
#include "jobs/job_paths.h"
#include "jobs/journal.h"
#include "jobs/job_work.h"
#include "jobs/listed_files.h"
#include "jobs/row_journal.h"
#include "jobs/watch_lock.h"
#include "jobs/watchdog.h"
#include "settings/settings_store.h"

class JobFileGuard;

// How the wait at the start of a pass ended.
enum class WaitOutcome { Fired, TimedOut };

// The folder and the pattern of one search: each name it lists is joined
// with the folder it was listed in.
struct WatchListing {
    char watchDir[kDirSettingCapacity];
    char watchFile[kPatternSettingCapacity];
};

// The archive folders of one job, read when its steps begin.
struct JobDirs {
    char done[kDirSettingCapacity];
    char error[kDirSettingCapacity];
};


class JobWatcher {
public:
    using JobWork = JobOutcome (*)(const char* jobPath, const char* entryName, const WorkContext& context);

    // `work` computes a job's outcome; WorkJob unless a test says otherwise.
    // A pass that stays at one step for `stuckLimitMs` hands its folder over.
    explicit JobWatcher(JobWork work = WorkJob, ULONGLONG stuckLimitMs = kWatcherStuckLimitMs);
    ~JobWatcher();
    JobWatcher(const JobWatcher&) = delete;
    JobWatcher& operator=(const JobWatcher&) = delete;

    // One pass of the watch loop: wait, take or keep the watch folder's
    // lock, renew the notification after a wait that ran out, search and
    // work every listed job with the settings of this moment (none while
    // another drosmel holds the lock), sleep 300 ms.
    WaitOutcome RunPass();

    // The job steps for one entry of a listing (pause, classify, work, carry
    // out, archive, show), with the archive folders as they are set when the
    // job begins. Passed over: directories, drosmel's own files and names that
    // match the pattern only by their short form (silently); names of
    // devices and names whose paths would not fit (logged once); a file
    // another program holds open (logged once when it has been held for
    // 10 s); one that cannot be opened at all (gone, or a name outside the
    // ANSI code page; logged once); and a file already worked that could not
    // leave the watch directory and has not changed.
    void WorkEntry(const WIN32_FIND_DATAA& entry, const WatchListing& listing);
    // The same with the watch folder and pattern of this moment.
    void WorkEntry(const WIN32_FIND_DATAA& entry);

    // Whether the change notification is armed (not yet fired); false also
    // while none could be created.
    bool NotificationArmed() const { return m_armed; }

    // For tests: told each point of a job's steps as it is passed ("begun",
    // "marker made", "before the start", "start returned", "started",
    // "after the start's line", "moved"), on the watcher's thread, so a test
    // can end the process there.
    void ObserveSteps(std::function<void(const char* point)> observer) { m_observer = std::move(observer); }

private:
    friend struct WatcherTestAccess;

    void CreateNotification();
    void CloseNotification();
    bool IsStuckUnchanged(const ListedFile& key, const WIN32_FIND_DATAA& entry);
    void LogPassedOverOnce(const ListedFile& key, const char* name, const char* reason);
    LockState ClaimWatchDir(const char* watchDir);
    FolderState StandbyState() const;
    void NoteFolderState(FolderState state, const char* watchDir);
    // Before a job's first effect: false, told once, when this drosmel no
    // longer holds the folder's lock; the pass then ends.
    bool StillHoldsFolder(const char* watchDir);
    void NoteLoss(Hold loss, const char* watchDir);
    // The watchdog's call, on its own thread: the folder given up, said once.
    void HandOverStuck(const char* step);
    void LogUnopenableOnce(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath, DWORD error);
    void NoteHeld(const ListedFile& key, const char* jobPath);

    // The job file opened for its reads, into `guard`; false when it waits.
    bool TakeJobFile(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath,
                     JobFileGuard* guard);
    // The outcome into `outcome`; false when computing it threw.
    bool Work(const char* jobPath, const char* entryName, const ListedFile& key, const WIN32_FIND_DATAA& entry,
              const WorkContext& context, JobOutcome* outcome);
    // The journal of the job in hand, kept while the folder's lock is held:
    // the job begun, with what the last worker left of it and the context
    // its work is given.
    bool Journaling() const;
    RecoveryDecision BeginJob(const char* name, const char* jobPath, const JobFileGuard& guard, WorkContext* context);
    StartSteps JournaledStart();
    void Passed(const char* point) const
    {
        if (m_observer) m_observer(point);
    }
    // Until 100 ms after `listed`, the moment the search gave the entry, and
    // after the previous start returned.
    void PauseBeforeJob(std::chrono::steady_clock::time_point listed);
    // Moves the job file, which `guard` holds, to the archive path of the
    // row's status and reference, which goes into the row (for its
    // double-click); true when the file has left the watch folder (moved,
    // deleted, or gone already), false when it stays.
    bool ArchiveJobFile(const char* jobPath, const ListedFile& key, const WIN32_FIND_DATAA& entry,
                        const JobDirs& dirs, JobFileGuard& guard, JobRow& row);
    void StaysInPlace(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath, char* archivePath,
                      size_t capacity);

    JobWork m_work;
    const ULONGLONG m_stuckLimitMs;
    UniqueChangeNotification m_notification;
    bool m_armed = false;
    ListedFiles m_listed;   // what the watcher keeps in mind of the files it lists
    FolderRoles m_roles;
    // When the last start call returned, which the next job's pause counts
    // from too (PauseBeforeJob).
    std::chrono::steady_clock::time_point m_startReturned;
    WatchFolderLock m_lock;
    JobJournal m_journal;
    std::function<void(const char* point)> m_observer;
    std::string m_holderText;   // the lock file's line as a standby last read it
    FolderStateReport m_folderState;
    bool m_passStopped = false;   // the hold was found lost during the pass
    RowJournal m_rowJournal;      // the rows this drosmel shows to the others, and theirs it shows
    WatcherProgress m_progress;
    // Last, so that its thread ends before anything it reaches goes.
    std::unique_ptr<Watchdog> m_watchdog;
};

// The bench measures what the journal costs against a test build without
// it (configured with DROSMEL_WITHOUT_JOURNAL); the program always keeps it.
#ifdef DROSMEL_WITHOUT_JOURNAL
constexpr bool kJournalKept = false;
#else
constexpr bool kJournalKept = true;
#endif

constexpr DWORD kJobPauseMs = 100;
constexpr DWORD kPassSleepMs = 300;
// How long a file may be held open by another program before a line says so.
constexpr ULONGLONG kHeldFileLogMs = 10000;

// The thread entry: runs passes for the life of the process.
void WatchThreadProc(void* parameter);
