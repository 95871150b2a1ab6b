// One drosmel works a watch folder at a time; any other one that watches
// it (in another session, or on another machine over a share) stands by.
// The file system decides: the worker holds an exclusive byte-range lock on
// the file "drosmel.lock" in the watch folder for as long as it watches that
// folder. NTFS and SMB servers enforce such a lock for every process and
// client and drop it when its holder's process or session ends, so no clock
// of ours decides who works. The lock lies far past the file's text, which
// the worker keeps as one line saying who it is and when it was last seen,
// for the others and for a monitoring tool to read.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "base/unique_handle.h"

// The lock file's name in the watch folder; it is never a job.
extern const char kLockFileName[];
bool IsLockFileName(const char* name);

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

enum class LockState {
    Held,          // this drosmel works the folder
    Standby,       // another one holds the lock
    Unavailable,   // the lock cannot be set up here: work on without it
    NoFolder,      // the folder is not there: nothing to lock, nothing to work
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

    // The holder's line, rewritten every kHolderLineEveryMs. A lock file
    // that no longer names the locked file (deleted or replaced) gives the
    // lock up, to be taken anew by the next claim: false then, and false
    // while no lock is held.
    bool KeepAlive();

    // While the lock is held or waited for, the watcher wakes at least this
    // often, so the line stays fresh and a standby tries again.
    bool Engaged() const { return m_file.valid(); }
    // Why the last claim gave Unavailable.
    DWORD Error() const { return m_error; }

    // A standby's view: the lock file's text as last read, and for how long
    // it has not changed (by this process's own clock, so clocks that differ
    // between machines do not matter).
    const std::string& HolderText() const { return m_holderText; }
    ULONGLONG HolderSilentMs() const;

private:
    LockState Take();
    void WriteLine();
    bool StillNamesLockedFile() const;
    void ReadHolderText();

    UniqueFileHandle m_file;
    std::string m_dir;
    std::string m_path;
    bool m_held = false;
    DWORD m_error = 0;
    HolderLine m_line;
    ULONGLONG m_lineWrittenAt = 0;
    // The locked file's index, read once when the lock is taken; 0 when the
    // file system gave none.
    ULONGLONG m_fileIndex = 0;
    std::string m_holderText;
    ULONGLONG m_holderTextSince = 0;
};

constexpr ULONGLONG kHolderLineEveryMs = 10000;
// A holder whose line has not changed for this long has stopped working
// (hung) while its process still holds the lock: the standby says so.
constexpr ULONGLONG kHolderSilentLimitMs = 60000;
// Where the lock lies: one byte at 2^40, far past any text of the file, so
// others can still read the line.
constexpr DWORD kLockOffsetHigh = 0x100;
