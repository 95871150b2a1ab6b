// The row journal's records, as values: how one row of the job list is
// written into the folder's row journal (jobs/row_journal.h), how a run of
// the file's bytes is read back into whole records, and what a drosmel that
// has read part of the file takes from what it reads next. Nothing here
// touches a file: the journal's edge reads and writes the bytes.
//
// A record is one row: its seven texts, its status, its archive path and
// whether that path is relative to the watch folder, with the row's
// sequence number (1, 2, ... across the file's whole life, carried on by
// each worker) and the file's generation (raised at each rewrite). It
// begins with a mark and its size and ends with a CRC-32 of all before, so
// a record cut short by a kill, or bytes that are no record at all, are
// told from a whole one and skipped, never read half.
//
//   offset  size  what
//   0       4     the mark 1E 'D' 'R' 'W'
//   4       4     the record's size, all of it, little-endian
//   8       8     the sequence number
//   16      4     the generation
//   20      1     the status: 0 done, 1 error
//   21      1     the archive path: 0 as the worker wrote it, 1 relative to the watch folder
//   22      ...   eight texts, each its length (2 bytes) and its characters, no zero:
//                 the seven column texts in column order, then the archive path
//   size-4  4     CRC-32 (IEEE) of bytes 0 to size-5
#pragma once
#include <cstddef>
#include <array>
#include <cstdint>
#include <vector>

#include "jobs/job_row.h"

// The texts of a record: the row's columns and its archive path.
constexpr size_t kRowRecordTexts = kJobRowColumns + 1;
constexpr size_t kRowRecordHeadSize = 22;
constexpr size_t kRowRecordMinSize = kRowRecordHeadSize + 2 * kRowRecordTexts + 4;
// A record of a row whose every text is at its capacity.
constexpr size_t kRowRecordMaxSize =
    kRowRecordMinSize + (sizeof JobRow::dateTime - 1) + (sizeof JobRow::jobFile - 1) + (sizeof JobRow::type - 1) +
    (sizeof JobRow::keyOrModule - 1) + (sizeof JobRow::message - 1) + (sizeof JobRow::voiceFile - 1) +
    (sizeof JobRow::reference - 1) + (sizeof JobRow::archivePath - 1);

// One record read back.
struct RowRecord {
    uint64_t sequence = 0;
    uint32_t generation = 0;
    bool relativePath = false;   // row.archivePath is relative to the watch folder
    JobRow row = {};
};

// The record of `row` into `out`; its size, or 0 when `capacity` is short
// (kRowRecordMaxSize always suffices).
size_t EncodeRowRecord(const JobRow& row, bool relativePath, uint64_t sequence, uint32_t generation, char* out,
                       size_t capacity);
// The whole record of exactly `size` bytes, every field checked: its mark,
// size, CRC, status, texts that fill it exactly and fit their rows, and a
// relative path that stays inside the folder. False for anything else.
bool DecodeRowRecord(const char* data, size_t size, RowRecord* record);
// The record's generation changed in place, with its CRC.
void SetRowRecordGeneration(char* record, size_t size, uint32_t generation);

// A run of the file's bytes, cut into what they hold, in order: whole
// records, and runs of bytes that are no whole record (damaged: up to the
// next whole record or the end). A record that begins whole but runs past
// the end of the bytes is left unread: a later read, with more bytes
// behind it, finds it whole or damaged.
struct RowSpan {
    enum class Kind { Record, Damaged };
    Kind kind;
    uint64_t offset;   // in the file
    uint64_t size;
    uint64_t sequence;     // records only
    uint32_t generation;   // records only
};
struct RowScan {
    std::vector<RowSpan> spans;
    uint64_t end = 0;   // in the file: where the bytes read up to (an unread record begins here)
};
RowScan ScanRowRecords(const char* data, size_t size, uint64_t offset);

// How far a drosmel has read a folder's row journal.
struct RowJournalPlace {
    bool known = false;          // read at least once
    uint64_t end = 0;            // where its next record is due
    uint64_t fileSize = 0;       // the file's size when it was last read
    uint64_t fileIndex = 0;      // and its identity (the file system's index; 0 where it gives none)
    uint64_t lastSequence = 0;   // the newest row read (or written)
    uint32_t generation = 0;     // the file's generation then
    uint64_t records = 0;        // whole records in the file
};

// What one read of the journal gives: the records to show, in the file's
// order, and the damaged runs to tell, or that the whole file must be read
// (the bytes read on from `end` do not follow what was read before: the file
// was rewritten, replaced, or holds a damaged run there).
struct RowRead {
    bool needsWholeFile = false;
    std::vector<RowSpan> rows;
    std::vector<RowSpan> damaged;
    RowJournalPlace place;   // after the read
};
// `data` holds the file's bytes from `offset` to its size `fileSize`
// (`offset` is place.end for a read of what was added, else where a read of
// the whole file began), `fileIndex` its identity. A read of what was added
// stands only when its first record is the next of the same generation in
// the same file; a read of the whole file takes every record newer than the
// newest read (every record, in another file), in the file's order, and
// tells the damaged runs that lie past what was read before (all of them
// when the file is another or was rewritten since).
RowRead ReadRowJournal(const RowJournalPlace& place, uint64_t fileSize, uint64_t fileIndex, const char* data,
                       size_t size, uint64_t offset, bool wholeFile);
// Whether a read at this size must take the whole file (its last `limit`
// bytes): a first read, a file now shorter than what was read, or more
// added than one read takes.
bool ReadsWholeFile(const RowJournalPlace& place, uint64_t fileSize, uint64_t limit);

// An archive path inside the watch folder, relative to it: both given as
// full paths (GetFullPathName), compared without regard to case; false
// when the path does not lie inside the folder.
bool RelativeToFolder(const char* fullPath, const char* fullFolder, char* out, size_t capacity);
// Whether a stored relative path stays inside its folder: not empty, no
// drive, no root, no ".." step, no empty step.
bool StaysInsideFolder(const char* relativePath);
// Whether the full path lies inside the full folder (or is it).
bool LiesInside(const char* fullPath, const char* fullFolder);
