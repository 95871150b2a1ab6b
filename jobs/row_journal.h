// The row journal: the rows of a watch folder's worker, kept in the file
// "drosmel.rows" beside drosmel.lock, so that every drosmel that stands by
// for that folder, in another session or on another machine, shows the
// worker's rows as the worker's own window does.
//
// The worker appends each row as it shows it: one record (jobs/row_record.h)
// in one write at the file's end, under the file's own byte-range lock.
// The file keeps at least the last ShowMaxItems rows and never grows past
// kRowJournalLimit: once it holds twice the rows it must keep (or would
// pass the limit), the worker rewrites it in place with the rows it keeps,
// under the same lock, as the next generation. A standby reads, each pass,
// what was added since its last read: it compares the file's size with the
// last one and, only when it changed, opens the file and reads what was
// added, under the same lock shared; a standby that has just come shows
// the last ShowMaxItems rows already there. So a standby costs the worker
// nothing, and itself one look at a size a pass.
//
// An archive path inside the watch folder is kept relative to it and
// joined with the reader's own WatchDir, so a standby that reaches the
// folder by another path (\\server\share\start) opens the archived file by
// its own path.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jobs/job_row.h"
#include "jobs/row_record.h"

// The most the file grows to, and the most its rewrite keeps: the last
// ShowMaxItems rows, as many of them as fit in half of it.
constexpr uint64_t kRowJournalLimit = 8ull * 1024 * 1024;
// Where its lock lies: one byte at 2^40, far past any record.
constexpr DWORD kRowJournalLockOffsetHigh = 0x100;
// How long a write or a read waits for the lock another drosmel holds for
// its own write or read.
constexpr ULONGLONG kRowJournalLockWaitMs = 50;

// Whether a standby looks at the journal's size through an open rather
// than by its path: for a folder on a share (a UNC path, or a drive of type
// DRIVE_REMOTE), whose client may answer a path's size from its cache.
bool SizeLookOpensTheFile(const char* fullFolder, UINT driveType);
// How many rows a rewrite keeps for the setting ShowMaxItems: at least one.
size_t RowsKeptFor(int showMaxItems);
// Whether the append of a record of `recordSize` bytes rewrites the file:
// it holds twice the rows it keeps, or would pass kRowJournalLimit.
bool RewritesBeforeAppend(uint64_t recordsInFile, uint64_t fileSize, size_t recordSize, size_t keptRows);

// The row journal of the watch folder, as one drosmel writes and reads it:
// what it has read of the file, kept from pass to pass, on the watcher's
// thread.
class RowJournal {
public:
    RowJournal() = default;
    RowJournal(const RowJournal&) = delete;
    RowJournal& operator=(const RowJournal&) = delete;

    // The worker's call, once the row stands in its own list: the row
    // appended. Rows another drosmel added since this one's last read (a
    // holder that lost its lock on the way) are shown first.
    void Add(const JobRow& row, const char* watchDir);
    // A standby's pass: the rows added since its last read put on top of
    // its list, oldest first; at its first read, the last `showMaxItems`.
    void ShowAdded(const char* watchDir, int showMaxItems);
    // At the lock's take, before any job: a drosmel that stood by shows
    // what the holder added after its last read, so its list goes on with
    // no gap; one that did not (it took the lock at its start) shows none.
    void Hold(const char* watchDir);

private:
    // What a read found, kept for its rows to be shown once the file is
    // let go: the bytes read from `from` on, and the records to show.
    struct Pending {
        std::string bytes;
        uint64_t from = 0;
        std::vector<RowSpan> rows;
    };

    void Follow(const char* watchDir);
    void ReadAndShow(const char* watchDir, int showMaxItems);
    bool ReadAdded(HANDLE file, uint64_t fileSize, const char* path, Pending* pending);
    void Show(const Pending& pending, const char* watchDir, int showMaxItems);
    bool Rewrite(HANDLE file, uint64_t fileSize, const JobRow& row, bool relative, size_t keep, const char* path);
    void NoteWriteFailure(const char* path, DWORD error);
    void NoteReadFailure(const char* path, DWORD error);

    std::string m_folder;   // the watch folder the place is of
    std::string m_path;     // its journal
    bool m_pathFits = false;
    bool m_lookOpens = false;   // its size is looked at through an open
    RowJournalPlace m_place;
    bool m_holds = false;   // the last call was the worker's
    bool m_writeFailureTold = false;
    bool m_readFailureTold = false;
    bool m_linkTold = false;
};
