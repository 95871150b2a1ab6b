// One drosmel works a watch folder at a time; any other one that watches
// it (in another session, or on another machine over a share) stands by.
// The file system decides: the worker holds an exclusive byte-range lock on
// the file "drosmel.lock" in the watch folder for as long as it watches that
// folder. NTFS and SMB servers enforce such a lock for every process and
// client and drop it when its holder's process or session ends, so no clock
// of ours decides who works. The lock lies far past the file's text, which
// the worker keeps as one line saying who it is and when it was last seen,
// for the others and for a monitoring tool to read.
//
// Every drosmel opens the lock file without sharing its deletion, so the
// platform refuses to delete or rename it while one has it open. Where that
// promise is not kept (a host or a share that lets the name go anyway), the
// holder finds out before its next job: the name no longer gives the file
// it locked, and it stands by and claims again.
#pragma once
#include <windows.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

#include "base/unique_handle.h"

// The lock file's name in the watch folder; it is never a job.
extern const char kLockFileName[];
bool IsLockFileName(const char* name);
// The row journal's, beside it (jobs/row_journal.h).
extern const char kRowJournalFileName[];
// Whether the name is that of one of the files drosmel keeps in the watch
// folder (the lock file, which holds the journal of the job in hand too,
// and the row journal): none is ever a job, whatever the pattern.
bool IsOwnFileName(const char* name);

// The lock file's line: who holds the lock, since when, and when it was
// last seen (the log's date and time, "dd.mm.yyyy, hh:mm:ss").
struct HolderLine {
    std::string host;
    unsigned long session = 0;
    unsigned long process = 0;
    std::string since;
    std::string lastSeen;
};

// "drosmel on HOST, session 1, process 42, since <time>, last seen <time>"
// and a line end.
std::string FormatHolderLine(const HolderLine& line);
// The fields of such a line (its end, and anything behind it, ignored);
// false when the text is not such a line.
bool ParseHolderLine(const std::string& text, HolderLine* line);
// Who works the folder, as a standby tells it: "drosmel on HOST, session 1,
// since <time>", or "another drosmel" when its line cannot be read.
std::string DescribeHolder(const std::string& lockFileText);

// What the lock file's errors mean, in one table: "cannot" (no lock can
// exist here) is kept apart from "not now", so that no passing error (a
// sharing violation, a network that does not answer, a handle gone bad)
// ever switches the lock off and lets two drosmels work one folder.
enum class LockStep {
    Create,   // making the lock file where there is none
    Open,     // opening the lock file that is there
    Lock,     // taking the byte-range lock
    Write,    // the holder's line: its write, or setting the file's end
    Check,    // the holder's check that the name gives its file and that it holds the lock
};
enum class LockErrorMeaning {
    CannotExist,   // no lock can be set up here: work without it, and say so once
    Passing,       // not now: stand by, and open the lock file anew on the next pass
    Taken,         // another drosmel holds the lock: stand by
    Unwritable,    // the line cannot be written: keep the lock, say so once
    Lost,          // the lock no longer covers this drosmel: give it up, work nothing until held again
};
LockErrorMeaning MeaningOfLockError(LockStep step, DWORD error);

enum class LockState {
    Held,          // this drosmel works the folder
    Standby,       // another one holds the lock
    Waiting,       // the lock file cannot be used just now: stand by and try again
    Unavailable,   // the lock cannot be set up here: work on without it
    NoFolder,      // the folder is not there: nothing to lock, nothing to work
};

// Whether the holder still holds its lock, as a check finds it.
enum class Hold {
    Kept,
    Lost,         // the name gives another file, or none, or the hold could not be proved
    HandedOver,   // given up by the watchdog while the watcher was stuck
};

// The lock on one watch folder's lock file, held for as long as the folder
// is watched; a new folder gives up the old one's lock first.
class WatchFolderLock {
public:
    WatchFolderLock() = default;
    WatchFolderLock(const WatchFolderLock&) = delete;
    WatchFolderLock& operator=(const WatchFolderLock&) = delete;

    // Keeps or takes the lock of the folder `watchDir`, whose lock file is
    // `lockPath`. A holder also writes its line when it is due.
    LockState Claim(const char* watchDir, const char* lockPath);
    void Release();

    // The holder's line, rewritten every kHolderLineEveryMs, with the check
    // of the hold. Anything but Kept has given the lock up, to be claimed
    // anew by the next claim; Lost also while no lock is held.
    Hold KeepAlive();
    // The holder's check before each job's first effect: the name still
    // gives the file it locked (and, while its line cannot be written, a
    // second handle is refused the lock). Anything but Kept has given the
    // lock up.
    Hold ConfirmHold();

    // From another thread, the watchdog's: gives the lock up at once while
    // the watcher is stuck (the lock belongs to the handle, not to a
    // thread), with the folder it was for; false when none was held. The
    // watcher's next check finds it handed over.
    bool HandOver(std::string* watchDir);

    // While the lock is held or waited for, the watcher wakes at least this
    // often, so the line stays fresh and a standby tries again.
    bool Engaged() const { return m_file.valid(); }
    bool Held() const { return m_held.load(); }
    // The lock file's path, while one is claimed.
    const char* Path() const { return m_path.c_str(); }
    // The held lock file, for the journal behind its line: only while the
    // lock is held and not handed over, and the file is one that may be
    // written (not a link, not read-only); INVALID_HANDLE_VALUE otherwise.
    HANDLE JournalFile() const
    {
        return m_held.load() && !m_handedOver.load() && m_lineWritable ? m_file.get() : INVALID_HANDLE_VALUE;
    }
    // How the hold was last lost (Kept when it was not, or this was asked
    // since), for the watcher to tell once.
    Hold TakeLoss();
    // The error behind the last claim's Waiting or Unavailable, or behind a
    // lost hold.
    DWORD Error() const { return m_error; }

    // A standby's view: the lock file's text as last read, and for how long
    // it has not changed (by this process's own clock, so clocks that differ
    // between machines do not matter).
    const std::string& HolderText() const { return m_holderText; }
    ULONGLONG HolderSilentMs() const;

private:
    friend struct WatchLockTestAccess;

    LockState Open();
    LockState Take();
    LockState Refused(LockStep step, DWORD error);
    Hold Lose(DWORD error);
    bool WriteLine();
    bool NameGivesLockedFile();
    bool ProveHold();
    void ReadHolderText();
    void NoteLineUnwritable(DWORD error);
    void CloseFile();
    void SetFolder(const std::string& dir, const std::string& path);

    UniqueFileHandle m_file;
    // Guards the handle's life and the folder's name against the watchdog's
    // HandOver, which may come from another thread while the watcher is
    // stuck in any call; the watcher itself reads them without it.
    std::mutex m_fileGuard;
    std::atomic<bool> m_handedOver{false};
    std::string m_dir;
    std::string m_path;
    std::atomic<bool> m_held{false};
    Hold m_loss = Hold::Kept;
    DWORD m_error = 0;
    // The holder's line is written only into a plain lock file of one name,
    // through a handle that may write it; once it could not be, the hold is
    // proved by a second handle instead.
    bool m_lineWritable = true;
    bool m_lineFailureTold = false;
    DWORD m_writeError = 0;   // why the file could only be opened for reading
    bool m_linked = false;
    bool m_linkTold = false;
    bool m_reopened = false;   // Take's one try of the name anew
    bool m_proveByProbe = false;
    HolderLine m_line;
    ULONGLONG m_lineDueAt = 0;
    std::string m_holderText;
    ULONGLONG m_holderTextSince = 0;
};

constexpr ULONGLONG kHolderLineEveryMs = 10000;
// The holder's line's room at the file's start; the journal follows it.
constexpr size_t kLineRoom = 512;
// A holder whose line has not changed for this long has stopped working
// (hung) while its process still holds the lock: the standby says so.
constexpr ULONGLONG kHolderSilentLimitMs = 60000;
// Where the lock lies: one byte at 2^40, far past any text of the file, so
// others can still read the line.
constexpr DWORD kLockOffsetHigh = 0x100;
