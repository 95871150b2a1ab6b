// The watch loop and the job steps; a job's outcome is computed by its
// kind's work and carried out by CarryOut (jobs/job_outcome.h), and what
// the watcher keeps in mind of the files it lists is jobs/listed_files.h.
//
// The change notification is armed at start and renewed only after a wait
// that runs out. Once it fires it is never re-armed and stays signalled, so
// from the first noticed change on the directory is scanned every pass,
// 300 ms apart, for the life of the process.
//
// A pass works jobs only while this drosmel holds the watch folder's lock
// (jobs/watch_lock.h); while another one holds it, this one stands by and
// tries again on every pass.
#include "jobs/watcher.h"

#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "base/bounded_text.h"
#include "base/resource_text.h"
#include "base/unique_handle.h"
#include "jobs/activity_log.h"
#include "jobs/file_edge.h"
#include "jobs/job_file_guard.h"
#include "jobs/job_list_window.h"
#include "jobs/job_work.h"
#include "jobs/program_run.h"
#include "jobs/watch_lock.h"
#include "res/resource.h"

namespace {

// The wait limit: the setting times 1000 in 32 bits, taken as unsigned, so
// a negative setting waits nearly 50 days unless a change ends the wait.
DWORD WaitLimitMs(int timeoutSeconds)
{
    return static_cast<DWORD>(static_cast<uint32_t>(timeoutSeconds) * 1000u);
}

void FormatRowDateTime(JobRow& row)
{
    std::time_t now = std::time(nullptr);
    FormatDateTime(row.dateTime, sizeof row.dateTime, *std::localtime(&now), " ");
}

}  // namespace

JobWatcher::JobWatcher(JobWork work, ULONGLONG stuckLimitMs) : m_work(work), m_stuckLimitMs(stuckLimitMs)
{
    CreateNotification();
    m_watchdog = std::make_unique<Watchdog>(
        m_progress, [this](const char* step) { HandOverStuck(step); }, stuckLimitMs);
}

JobWatcher::~JobWatcher()
{
    CloseNotification();
}

void JobWatcher::CreateNotification()
{
    char watchDir[kDirSettingCapacity];
    ReadSetting(SettingText::WatchDir, watchDir);
    m_notification.reset(fileedge::WatchLastWrites(watchDir));
    m_armed = m_notification.valid();
}

void JobWatcher::CloseNotification()
{
    m_notification.reset();
    m_armed = false;
}

WaitOutcome JobWatcher::RunPass()
{
    m_progress.Between();
    DWORD limit = WaitLimitMs(ReadWatchTimeout());
    // The watcher wakes at least as often as the worker's line and the
    // health file are due, whatever the time-out.
    if (limit > kHolderLineEveryMs) limit = static_cast<DWORD>(kHolderLineEveryMs);
    WaitOutcome outcome = WaitOutcome::TimedOut;
    if (!m_notification) {
        // No notification (the directory missing): the wait lasts its full limit.
        Sleep(limit);
    } else if (!m_armed) {
        // Signalled for good and never renewed: a wait would return at once,
        // so the pass spares the platform that call.
        outcome = WaitOutcome::Fired;
    } else if (WaitForSingleObject(m_notification.get(), limit) == WAIT_OBJECT_0) {
        outcome = WaitOutcome::Fired;
    }

    m_progress.Step("the lock file");
    // One reading of the settings serves the pass: a name listed under one
    // watch directory is never joined to another.
    const WatchSettings settings = ReadAllSettings();
    // A watch directory that is also an archive directory would list each
    // job again after its move and work it again and again; one that is the
    // log directory would take the log and the hand-off files for jobs. Such
    // a folder is not worked, so its lock is left to others.
    const bool conflict = m_roles.ConflictOf(settings, true) != nullptr;
    if (conflict) m_lock.Release();
    const LockState lock = conflict ? LockState::NoFolder : ClaimWatchDir(settings.WatchDir);
    // Only the one drosmel that holds the folder rotates the log; one that
    // works without the lock may have others beside it. The journal is kept
    // while the lock is held, and read for what the last worker left when
    // it is taken, before any job.
    AllowLogRotation(lock == LockState::Held);
    const DWORD nextWaitMs = outcome == WaitOutcome::TimedOut ? limit : 0;
    NoteWatchPass({conflict, lock, m_lock.HolderSilentMs(), nextWaitMs + kPassSleepMs}, settings.WatchDir,
                  settings.WatchFile);
    if (kJournalKept && m_lock.JournalFile() != INVALID_HANDLE_VALUE)
        m_journal.Open(m_lock.JournalFile(), m_lock.Path(), settings.WatchDir);
    else
        m_journal.Close();
    // Renewed only now, after the lock's line was written: a notification
    // made before that write would wake at once on this drosmel's own line.
    if (outcome == WaitOutcome::TimedOut) {
        CloseNotification();
        CreateNotification();
    } else {
        m_armed = false;   // signalled for good
    }
    if (conflict) {
        m_progress.Between();
        Sleep(kPassSleepMs);
        return outcome;
    }
    if (lock == LockState::NoFolder || lock == LockState::Standby || lock == LockState::Waiting) {
        NoteFolderState(lock == LockState::NoFolder  ? FolderState::Missing
                        : lock == LockState::Waiting ? FolderState::Waiting
                                                     : StandbyState(),
                        settings.WatchDir);
        if (lock == LockState::Standby) m_rowJournal.ShowAdded(settings.WatchDir, settings.ShowMaxItems);
        m_progress.Between();
        Sleep(kPassSleepMs);
        return outcome;
    }

    // The folder and the pattern of this search: every name it lists is
    // joined with the folder it was listed in.
    WatchListing listing;
    CopyText(listing.watchDir, settings.WatchDir);
    CopyText(listing.watchFile, settings.WatchFile);
    char pattern[kSearchPatternCapacity];
    FormatJoinedPath(pattern, sizeof pattern, listing.watchDir, listing.watchFile);

    m_progress.Step("the listing");
    WIN32_FIND_DATAA entry;
    UniqueFind search(fileedge::FindFirst(pattern, &entry));
    const DWORD searchError = search.valid() ? 0 : GetLastError();
    const bool missing = searchError == ERROR_PATH_NOT_FOUND || searchError == ERROR_DIRECTORY;
    if (missing) m_lock.Release();
    NoteFolderState(missing ? FolderState::Missing
                            : lock == LockState::Unavailable ? FolderState::Unlocked : FolderState::Working,
                    settings.WatchDir);
    // What is remembered of files is forgotten once a listing run to its
    // end no longer shows them. Each entry is worked as the search gives
    // it: the search reads the folder a buffer at a time, and the first job
    // of a full folder starts as soon as its entry is read.
    m_listed.BeginListing();
    bool complete = searchError == ERROR_FILE_NOT_FOUND;   // the folder there, nothing matching
    m_passStopped = false;
    if (search.valid()) {
        do {
            m_listed.Listed(entry, listing.watchDir);
            WorkEntry(entry, listing);
            // A hold found lost covers this drosmel no longer: the rest
            // waits for the next pass's claim. A long pass renews its line.
            if (!m_passStopped && lock == LockState::Held) {
                const Hold hold = m_lock.KeepAlive();
                if (hold != Hold::Kept) NoteLoss(hold, listing.watchDir);
            }
            if (m_passStopped) break;
            m_progress.Step("the listing");
        } while (FindNextFileA(search.get(), &entry));
        complete = !m_passStopped && GetLastError() == ERROR_NO_MORE_FILES;
    }
    m_listed.EndListing(complete);
    NoteHealthListingDone();
    m_progress.Between();
    Sleep(kPassSleepMs);
    return outcome;
}

bool JobWatcher::StillHoldsFolder(const char* watchDir)
{
    if (!m_lock.Held()) return true;   // worked without the lock, or in a test of the steps alone
    const Hold hold = m_lock.ConfirmHold();
    if (hold == Hold::Kept) return true;
    NoteLoss(hold, watchDir);
    return false;
}

bool JobWatcher::Journaling() const
{
    return kJournalKept && m_journal.IsOpenOn(m_lock.JournalFile());
}

// The job's first record, written before its first effect, with what the
// last worker left of this very job: a job it had started is archived
// without a second start (its record stays "started" until its file has
// left); one it had begun is worked again, an alarm under the reference it
// had. Nothing is journaled while the lock is not held.
RecoveryDecision JobWatcher::BeginJob(const char* name, const char* jobPath, const JobFileGuard& guard,
                                      WorkContext* context)
{
    if (!Journaling()) return {};
    const JobIdentity identity = guard.Identity(name);
    const RecoveryDecision recovery = m_journal.RecoveryFor(identity, jobPath);
    const bool archiveOnly = recovery.recovery == Recovery::ArchiveWithoutStart;
    if (!archiveOnly) m_journal.Begin(identity);
    context->reference = recovery.reference;
    context->marker = archiveOnly                  ? WorkContext::Marker::Leave
                      : recovery.reference.empty() ? WorkContext::Marker::Claim
                                                   : WorkContext::Marker::MakeAnew;
    context->beforeMarker = [this](const char* reference) {
        m_journal.TryReference(reference);
        Passed("reference tried");
    };
    context->markerMade = [this] {
        m_journal.MarkerMade();
        Passed("marker made");
    };
    Passed("begun");
    return recovery;
}

// The start's return counts for the next job's pause and, at once, before
// the start's line, in the journal.
StartSteps JobWatcher::JournaledStart()
{
    StartSteps steps;
    steps.beforeEffects = [this] {
        if (Journaling()) m_journal.EffectsBegin();
    };
    steps.beforeStart = [this] { Passed("before the start"); };
    steps.returned = [this](bool started, unsigned long result) {
        m_startReturned = std::chrono::steady_clock::now();
        Passed("start returned");
        if (Journaling()) m_journal.Started(started, result);
        Passed("started");
    };
    return steps;
}

void JobWatcher::NoteLoss(Hold loss, const char* watchDir)
{
    m_lock.TakeLoss();
    m_passStopped = true;
    NoteFolderState(loss == Hold::HandedOver ? FolderState::HandedOver : FolderState::Lost, watchDir);
    NoteHealthRole(loss == Hold::HandedOver ? FolderRole::HandedOver : FolderRole::Lost);
}

// On the watchdog's thread, while the watcher is stuck: the lock is given
// up at once, so that a standby takes the folder over, and said once in the
// log and the frame. The watcher finds it handed over when it comes back,
// and works nothing until it holds the folder again.
void JobWatcher::HandOverStuck(const char* step)
{
    std::string dir;
    if (!m_lock.HandOver(&dir)) return;
    const unsigned long seconds = static_cast<unsigned long>(m_stuckLimitMs / 1000);
    char message[kLogMessageCapacity];
    FormatText(message, sizeof message, "Watcher stuck for %lu s in %s; %s is handed over", seconds, step,
               dir.c_str());
    WriteLog(message);
    char caption[kFrameCaptionCapacity];
    FormatResourceText(caption, IDS_WATCHER_STUCK, seconds, step, dir.c_str());
    ShowFrameCaptionWithoutWaiting(caption, dir.c_str());
}

LockState JobWatcher::ClaimWatchDir(const char* watchDir)
{
    char lockPath[kJobPathCapacity];
    if (!FormatJoinedPath(lockPath, sizeof lockPath, watchDir, kLockFileName)) return LockState::Unavailable;
    const LockState lock = m_lock.Claim(watchDir, lockPath);
    if (lock == LockState::Held) m_rowJournal.Hold(watchDir);
    const Hold loss = m_lock.TakeLoss();
    if (loss != Hold::Kept) NoteLoss(loss, watchDir);
    if (lock == LockState::Standby) m_holderText = m_lock.HolderText();
    return lock;
}

FolderState JobWatcher::StandbyState() const
{
    return m_lock.HolderSilentMs() >= kHolderSilentLimitMs ? FolderState::HolderSilent : FolderState::Standby;
}

void JobWatcher::NoteFolderState(FolderState state, const char* watchDir)
{
    m_folderState.Note(state, watchDir, m_holderText, m_lock.Error());
}

void JobWatcher::WorkEntry(const WIN32_FIND_DATAA& entry)
{
    WatchListing listing;
    ReadSetting(SettingText::WatchDir, listing.watchDir);
    ReadSetting(SettingText::WatchFile, listing.watchFile);
    WorkEntry(entry, listing);
}

void JobWatcher::WorkEntry(const WIN32_FIND_DATAA& entry, const WatchListing& listing)
{
    // The moment the search gave the entry, or just after: the search reads
    // the folder lazily, a buffer at a time, so an entry may show the size
    // and time its file had only now.
    const std::chrono::steady_clock::time_point listed = std::chrono::steady_clock::now();
    // "." and "..", the done and error folders and any other directory that
    // matches the pattern are no jobs.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return;
    const char* name = entry.cFileName;
    // The files of the folder's worker (its lock file, its row journal),
    // whatever the pattern.
    if (IsOwnFileName(name)) return;
    // The search also lists a name whose short form alone matches
    // ("call.jobtmp" as CALL~1.JOB): a peer's file on its way in.
    if (!MatchesWatchPattern(name, listing.watchFile)) return;
    const ListedFile key = KeyOf(entry, listing.watchDir);
    // "nul.job" or "com1.job" opens the device, not a file.
    if (IsDeviceName(name)) {
        LogPassedOverOnce(key, name, "its name is that of a device");
        return;
    }
    if (IsStuckUnchanged(key, entry)) return;

    // The archive folders of this job, as they are set now.
    JobDirs dirs;
    ReadSetting(SettingText::DoneDir, dirs.done);
    ReadSetting(SettingText::ErrorDir, dirs.error);
    WatchSettings roles = {};
    CopyText(roles.WatchDir, listing.watchDir);
    CopyText(roles.DoneDir, dirs.done);
    CopyText(roles.ErrorDir, dirs.error);
    if (m_roles.ConflictOf(roles, false)) return;

    char jobPath[kJobPathCapacity];
    if (!FormatJoinedPath(jobPath, sizeof jobPath, listing.watchDir, name) || !fileedge::Fits(jobPath) ||
        !ArchivePathsFit(name, dirs.done, dirs.error)) {
        LogPassedOverOnce(key, name, "its path is too long");
        return;
    }

    m_progress.Step("the pause before a job");
    PauseBeforeJob(listed);
    m_progress.Step("the reads of a job file");
    // A job is read only when no other program holds it open and it has not
    // changed since it was listed, the pause before; until then it waits for
    // a later pass. That catches a writer that holds the file while it
    // writes and one whose gaps between writes are shorter than the pause;
    // one that waits longer between two writes cannot be told from one that
    // is done (a peer writes its job elsewhere and renames it in). The
    // guard then holds the file until it is archived (jobs/job_file_guard.h).
    JobFileGuard guard;
    if (!TakeJobFile(key, entry, jobPath, &guard)) return;
    // The last look before the job's first effect (its marker, its start):
    // a lock file deleted, renamed or replaced since the job before, or a
    // hold that cannot be proved, ends the pass here. So at most the job in
    // hand when the lock went is worked by two drosmels.
    if (!StillHoldsFolder(listing.watchDir)) return;

    WorkContext context;
    const RecoveryDecision recovery = BeginJob(name, jobPath, guard, &context);
    JobOutcome outcome;
    if (!Work(jobPath, name, key, entry, context, &outcome)) return;
    // What was read counts only when the file is still the one the listing
    // gave; otherwise the job waits, nothing done, its marker taken back.
    MadeMarker marker(outcome.madeMarker);
    if (!guard.SameAsListed(entry)) return;
    marker.Keep();
    m_listed.GoesOn(key);

    ApplyRecovery(recovery, &outcome);
    m_progress.Step("the start of a program");
    CarryOut(outcome, jobPath, JournaledStart());
    Passed("after the start's line");
    m_progress.Step("the archive of a job file");
    guard.LetMove(jobPath);
    const bool left = ArchiveJobFile(jobPath, key, entry, dirs, guard, outcome.row);
    guard.Release();
    if (left && Journaling()) m_journal.Finish();
    Passed("moved");
    FormatRowDateTime(outcome.row);
    CopyText(outcome.row.jobFile, name);
    m_progress.Step("the row of a job");
    ShowJobRow(outcome.row);
    m_rowJournal.Add(outcome.row, listing.watchDir);
    CountJob(outcome);
}

// The job file, as the listing gave it, for its reads: opened shared for
// reading only, and kept open while the reads open it again key by key.
// A program that has it open to write it (its writer not yet done) or
// alone keeps it waiting (a sharing violation), and while the guard is
// open no program can write it, delete it or take it alone, so the reads
// never find it taken away and the job is never taken for an invalid one.
// Any other failure means the listed name names no file that can be read:
// it vanished after the listing, or its name holds characters of no ANSI
// code page, which the search gives as '?' or as a look-alike letter. A
// file whose size or last-write time is no longer what the listing gave is
// still being written, by a writer that closes it between its writes.
bool JobWatcher::TakeJobFile(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath,
                             JobFileGuard* guard)
{
    if (!guard->Take(jobPath)) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) NoteHeld(key, jobPath);
        else LogUnopenableOnce(key, entry, jobPath, error);
        return false;
    }
    if (guard->SameAsListed(entry)) return true;
    guard->Release();
    return false;
}

// The pause before a job's reads: each job's own 100 ms, from the moment
// it was listed and from the return of the previous job's start call,
// whichever is later, whatever waited or was worked before it. Every job
// is thus read at least 100 ms after the listing that gave its size and
// time, and starts stay at least 100 ms apart.
//
// Sleep counts whole milliseconds and may wake late or early; it sleeps
// all but the last millisecond, which is waited out by yielding, so the
// pause ends when it is over, never before and not a millisecond or two
// after.
void JobWatcher::PauseBeforeJob(std::chrono::steady_clock::time_point listed)
{
    using std::chrono::steady_clock;
    const steady_clock::time_point over =
        (listed > m_startReturned ? listed : m_startReturned) + std::chrono::milliseconds(kJobPauseMs);
    for (steady_clock::time_point now = steady_clock::now(); now < over; now = steady_clock::now()) {
        const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(over - now).count();
        Sleep(rest > 1 ? static_cast<DWORD>(rest - 1) : 0);
    }
}

// Computing the outcome has no effect (it reads the job and the markers):
// a throw there (out of memory) has done nothing, so the job waits for the
// next pass, with one line for as long as its file stays as it is.
bool JobWatcher::Work(const char* jobPath, const char* entryName, const ListedFile& key,
                      const WIN32_FIND_DATAA& entry, const WorkContext& context, JobOutcome* outcome)
{
    char what[128] = "an unexpected error";
    try {
        *outcome = m_work(jobPath, entryName, context);
        return true;
    } catch (const std::bad_alloc&) {
        CopyText(what, "out of memory");
    } catch (const std::exception& e) {
        CopyText(what, e.what());
    } catch (...) {
    }
    try {
        if (!m_listed.FirstUnworkable(key, StampOf(entry))) return false;
    } catch (...) {
        // Not remembered: the line may come again on the next pass.
    }
    char line[kLogMessageCapacity];
    FormatText(line, sizeof line, "Jobfile %s could not be worked (%s); it waits for the next pass", jobPath, what);
    WriteLog(line);
    return false;
}

// Moves the job file to its archive name. A taken name gives the lowest
// free numbered name, a missing archive directory is created again (its
// parent existing) and the move tried once more. Only when the file still
// cannot be moved is it deleted, so that it is not worked again; one that
// can be neither moved nor deleted is remembered and logged once: working it
// again would raise the same alarm or start the same program on every pass.
// Nor is a file ever deleted because its name is taken: when every numbered
// name is, it stays, remembered in the same way. A file another program
// took away after its reads (a delete from outside, which no guard keeps
// out) leaves nothing to move, delete or remember: one line says so.
bool JobWatcher::ArchiveJobFile(const char* jobPath, const ListedFile& key, const WIN32_FIND_DATAA& entry,
                                const JobDirs& dirs, JobFileGuard& guard, JobRow& row)
{
    const char* directory = row.status == JobStatus::Done ? dirs.done : dirs.error;
    const char* reference = row.reference;
    char* archivePath = row.archivePath;
    const size_t capacity = sizeof row.archivePath;
    const char* name = entry.cFileName;
    int number = 1;
    bool fits = FormatArchivePath(archivePath, capacity, directory, reference, name, number);
    bool recreated = false;
    // Both paths whole: the line may be longer than the other log lines.
    char message[kJobPathCapacity + kArchivePathCapacity + 120];
    while (fits) {
        if (fileedge::Move(jobPath, archivePath)) return true;
        const DWORD error = GetLastError();
        if (guard.Gone(jobPath)) {
            FormatText(message, sizeof message, "Jobfile %s was gone before it could be archived", jobPath);
            WriteLog(message);
            return true;
        }
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            number = LowestFreeArchiveNumber(directory, reference, name, number + 1);
            if (number == 0) {
                FormatText(message, sizeof message,
                           "Jobfile %s could not be moved to %s: every numbered name is taken; it stays and is not "
                           "worked again until it changes",
                           jobPath, archivePath);
                WriteLog(message);
                StaysInPlace(key, entry, jobPath, archivePath, capacity);
                return false;
            }
            fits = FormatArchivePath(archivePath, capacity, directory, reference, name, number);
            continue;
        }
        if (error == ERROR_PATH_NOT_FOUND && !recreated) {
            recreated = true;
            if (fileedge::MakeDir(directory)) {
                char line[kLogMessageCapacity];
                FormatText(line, sizeof line, "Archive directory %s was missing; it is created again", directory);
                WriteLog(line);
                continue;
            }
        }
        break;
    }

    // A delete can report success and leave the file (under Wine, in a
    // folder or of a file that cannot be changed): only a file that is gone
    // counts as deleted. The delete is made while the guard holds the file,
    // so it deletes the file that was worked; the platform removes a file
    // held open once its last handle is closed, so the guard is let go
    // before the look.
    const bool deleteReported = fileedge::Delete(jobPath);
    guard.Release();
    const bool deleted = deleteReported && !fileedge::Exists(jobPath);
    FormatText(message, sizeof message, "Jobfile %s could not be moved to %s", jobPath, archivePath);
    WriteLog(message);
    if (deleted) return true;

    FormatText(message, sizeof message, "Jobfile %s could not be deleted either; it is not worked again until it changes",
               jobPath);
    WriteLog(message);
    StaysInPlace(key, entry, jobPath, archivePath, capacity);
    return false;
}

// A worked file that stays in the watch directory is remembered until it
// changes or goes; the row's double-click finds it where it is.
void JobWatcher::StaysInPlace(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath,
                              char* archivePath, size_t capacity)
{
    try {
        m_listed.Stuck(key, StampOf(entry));
    } catch (...) {
        // Not remembered: it is worked again on the next pass.
    }
    CopyText(archivePath, capacity, jobPath);
}

bool JobWatcher::IsStuckUnchanged(const ListedFile& key, const WIN32_FIND_DATAA& entry)
{
    return m_listed.StuckUnchanged(key, StampOf(entry));
}

// Logged once per listed file and stamp: such a file is listed again on
// every pass, and a file that changes is worth a new line.
void JobWatcher::LogUnopenableOnce(const ListedFile& key, const WIN32_FIND_DATAA& entry, const char* jobPath,
                                   DWORD error)
{
    if (!m_listed.FirstUnopenable(key, StampOf(entry))) return;
    char message[kJobPathCapacity + 80];
    FormatText(message, sizeof message, "Jobfile %s is passed over: it cannot be opened (error %lu)", jobPath,
               static_cast<unsigned long>(error));
    WriteLog(message);
}

void JobWatcher::LogPassedOverOnce(const ListedFile& key, const char* name, const char* reason)
{
    if (!m_listed.FirstPassedOver(key)) return;
    char message[kLogMessageCapacity];
    FormatText(message, sizeof message, "Jobfile %s is passed over: %s", name, reason);
    WriteLog(message);
}


void JobWatcher::NoteHeld(const ListedFile& key, const char* jobPath)
{
    const ULONGLONG now = GetTickCount64();
    HeldFile& held = m_listed.Held(key, now);
    if (held.logged || now - held.since < kHeldFileLogMs) return;
    held.logged = true;
    char message[kJobPathCapacity + 80];
    FormatText(message, sizeof message, "Jobfile %s is held open by another program; it waits", jobPath);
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
