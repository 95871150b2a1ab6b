// The row journal's file: its opens, its lock, its reads and writes, and
// the place one drosmel has reached in it. The records themselves and what
// a read makes of them are values (jobs/row_record.h).
#include "jobs/row_journal.h"

#include <cstring>

#include "base/bounded_text.h"
#include "base/unique_handle.h"
#include "jobs/activity_log.h"
#include "jobs/file_edge.h"
#include "jobs/job_list_window.h"
#include "jobs/job_outcome.h"
#include "jobs/job_paths.h"
#include "jobs/watch_lock.h"
#include "settings/settings_store.h"

namespace {

// The journal opened to be written: made when missing, shared with every
// other drosmel and program, and a link of its name opened itself, not
// followed, so that it can be told and left alone. (Its path was checked
// against the platform's limit with its folder: RowJournal::Follow.)
HANDLE OpenForWriting(const char* path)
{
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Opened to be read, in no one's way: the worker can write it and anyone
// can delete or rename it meanwhile.
HANDLE OpenForReading(const char* path)
{
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The size by the path, without an open: a tenth of an open's cost under
// Wine, and as fresh on a local disk.
bool SizeByPath(const char* path, uint64_t* size)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

// A file of one name that is no link: the only kind the worker writes, so
// that whoever may write the watch folder cannot have drosmel append to or
// cut another file through a link.
bool IsPlainFile(HANDLE file)
{
    fileedge::FileNames names;
    if (!fileedge::NamesOf(file, &names)) return true;   // the file system tells nothing: the file is the journal
    if (names.links > 1 || names.reparsePoint) return false;
    // A link the platform followed (a host's under Wine) ends in its target's name.
    if (names.finalPath[0] == '\0') return true;
    const char* slash = strrchr(names.finalPath, '\\');
    return _stricmp(slash ? slash + 1 : names.finalPath, kRowJournalFileName) == 0;
}

bool SizeOf(HANDLE file, uint64_t* size)
{
    LARGE_INTEGER value = {};
    if (!GetFileSizeEx(file, &value)) return false;
    *size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

OVERLAPPED At(uint64_t offset)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

bool ReadRange(HANDLE file, uint64_t offset, size_t size, std::string* out)
{
    out->resize(size);
    size_t done = 0;
    while (done < size) {
        OVERLAPPED at = At(offset + done);
        DWORD read = 0;
        if (!ReadFile(file, &(*out)[done], static_cast<DWORD>(size - done), &read, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return false;
        }
        if (read == 0) break;
        done += read;
    }
    out->resize(done);
    return true;
}

// One write of the whole run at `offset`.
bool WriteRange(HANDLE file, uint64_t offset, const char* data, size_t size)
{
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, &at)) return false;
    if (written == size) return true;
    SetLastError(ERROR_WRITE_FAULT);
    return false;
}

bool SetEndAt(HANDLE file, uint64_t size)
{
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// The journal's lock, taken for one write (exclusive) or one read (shared)
// and waited for at most kRowJournalLockWaitMs, by the clock. Another
// drosmel holds it only for a write or a read of its own. Where the file
// system keeps no locks the file is read and written without.
class JournalLock {
public:
    enum class State { Held, NoLocks, Busy };

    JournalLock(HANDLE file, bool exclusive) : m_file(file)
    {
        const ULONGLONG until = GetTickCount64() + kRowJournalLockWaitMs;
        for (;;) {
            OVERLAPPED at = At(static_cast<uint64_t>(kRowJournalLockOffsetHigh) << 32);
            const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
            if (LockFileEx(m_file, flags, 0, 1, 0, &at)) {
                m_state = State::Held;
                return;
            }
            const DWORD error = GetLastError();
            if (error != ERROR_LOCK_VIOLATION) {
                m_state = State::NoLocks;
                return;
            }
            if (GetTickCount64() >= until) {
                m_state = State::Busy;
                return;
            }
            Sleep(1);
        }
    }
    ~JournalLock() { Release(); }
    JournalLock(const JournalLock&) = delete;
    JournalLock& operator=(const JournalLock&) = delete;

    State state() const { return m_state; }
    void Release()
    {
        if (m_state != State::Held) return;
        OVERLAPPED at = At(static_cast<uint64_t>(kRowJournalLockOffsetHigh) << 32);
        UnlockFileEx(m_file, 0, 1, 0, &at);
        m_state = State::NoLocks;
    }

private:
    HANDLE m_file;
    State m_state = State::NoLocks;
};

bool FullPathOf(const char* path, char (&full)[MAX_PATH])
{
    const DWORD length = GetFullPathNameA(path[0] != '\0' ? path : ".", sizeof full, full, nullptr);
    return length > 0 && length < sizeof full;
}

// The archive path as the journal keeps it: relative to the watch folder
// when it lies inside it, else as the worker wrote it.
bool StoredArchivePath(const char* archivePath, const char* watchDir, char* out, size_t capacity)
{
    char full[MAX_PATH], folder[MAX_PATH];
    if (archivePath[0] != '\0' && FullPathOf(archivePath, full) && FullPathOf(watchDir, folder) &&
        RelativeToFolder(full, folder, out, capacity))
        return true;
    CopyText(out, capacity, archivePath);
    return false;
}

// The archive path a reader opens: a relative one joined with its own
// watch folder; one the worker wrote whole only when it lies inside this
// drosmel's own watch, done or error folder, so that a row written into
// the journal by someone else opens no file elsewhere (another machine's
// share) with a double-click; otherwise none.
void ReadersArchivePath(const RowRecord& record, const char* watchDir, char* out, size_t capacity)
{
    out[0] = '\0';
    const char* stored = record.row.archivePath;
    if (stored[0] == '\0') return;
    if (record.relativePath) {
        if (!FormatJoinedPath(out, capacity, watchDir, stored)) out[0] = '\0';
        return;
    }
    char full[MAX_PATH];
    if (!FullPathOf(stored, full)) return;
    char done[kDirSettingCapacity], error[kDirSettingCapacity];
    ReadSetting(SettingText::DoneDir, done);
    ReadSetting(SettingText::ErrorDir, error);
    for (const char* dir : {watchDir, static_cast<const char*>(done), static_cast<const char*>(error)}) {
        char folder[MAX_PATH];
        if (FullPathOf(dir, folder) && LiesInside(full, folder)) {
            CopyText(out, capacity, stored);
            return;
        }
    }
}

}  // namespace

size_t RowsKeptFor(int showMaxItems)
{
    return showMaxItems > 1 ? static_cast<size_t>(showMaxItems) : 1;
}

bool RewritesBeforeAppend(uint64_t recordsInFile, uint64_t fileSize, size_t recordSize, size_t keptRows)
{
    return recordsInFile >= 2 * static_cast<uint64_t>(keptRows) || fileSize + recordSize > kRowJournalLimit;
}

bool SizeLookOpensTheFile(const char* fullFolder, UINT driveType)
{
    if (_strnicmp(fullFolder, "\\\\?\\UNC\\", 8) == 0) return true;
    if (strncmp(fullFolder, "\\\\?\\", 4) == 0 || strncmp(fullFolder, "\\\\.\\", 4) == 0)
        return driveType == DRIVE_REMOTE;
    if (strncmp(fullFolder, "\\\\", 2) == 0) return true;
    return driveType == DRIVE_REMOTE;
}

// A place read in another folder tells nothing of this one's file. The
// journal's path, whether it fits the platform's limit and how its size is
// looked at are made once for the folder, not on every pass.
void RowJournal::Follow(const char* watchDir)
{
    if (m_folder == watchDir) return;
    m_folder = watchDir;
    m_place = RowJournalPlace{};
    m_holds = false;
    char path[kJobPathCapacity];
    m_pathFits = FormatJoinedPath(path, sizeof path, watchDir, kRowJournalFileName) && fileedge::Fits(path);
    m_path = path;
    char full[MAX_PATH];
    m_lookOpens = false;
    if (FullPathOf(watchDir, full)) {
        char root[MAX_PATH];
        UINT driveType = DRIVE_UNKNOWN;
        if (GetVolumePathNameA(full, root, sizeof root)) driveType = GetDriveTypeA(root);
        m_lookOpens = SizeLookOpensTheFile(full, driveType);
    }
}

void RowJournal::Add(const JobRow& row, const char* watchDir)
{
    Follow(watchDir);
    const char* path = m_path.c_str();
    if (!m_pathFits) {
        NoteWriteFailure(path, ERROR_FILENAME_EXCED_RANGE);
        return;
    }
    JobRow stored = row;
    const bool relative = StoredArchivePath(row.archivePath, watchDir, stored.archivePath, sizeof stored.archivePath);

    Pending others;
    {
        UniqueFileHandle file(OpenForWriting(path));
        if (!file) {
            NoteWriteFailure(path, GetLastError());
            return;
        }
        if (!IsPlainFile(file.get())) {
            if (!m_linkTold) {
                m_linkTold = true;
                char line[kLogMessageCapacity];
                FormatText(line, sizeof line, "Row journal %s is a link or has more than one name; it is not written",
                           path);
                WriteLog(line);
            }
            return;
        }
        m_linkTold = false;
        JournalLock lock(file.get(), true);
        uint64_t size = 0;
        if (!SizeOf(file.get(), &size)) {
            NoteWriteFailure(path, GetLastError());
            return;
        }
        // A first write learns the file's numbering and shows nothing of it:
        // this drosmel's list begins with its own rows. A file not as this
        // drosmel left it holds rows of another (or was cut, or replaced).
        const bool first = !m_place.known;
        if (first || size != m_place.fileSize) {
            if (!ReadAdded(file.get(), size, path, &others)) {
                NoteWriteFailure(path, GetLastError());
                m_place = RowJournalPlace{};
                return;
            }
            if (first) others.rows.clear();
        }

        const size_t keep = RowsKeptFor(ReadShowMaxItems());
        char record[kRowRecordMaxSize];
        const uint64_t sequence = m_place.lastSequence + 1;
        const size_t length = EncodeRowRecord(stored, relative, sequence, m_place.generation, record, sizeof record);
        // The rewrite moves rows a reader may be reading: only under the lock.
        // Should another drosmel's read hold it past the wait, the row is
        // appended and the rewrite comes with the next one.
        if (RewritesBeforeAppend(m_place.records, size, length, keep) && lock.state() != JournalLock::State::Busy) {
            if (!Rewrite(file.get(), size, stored, relative, keep, path)) return;
        } else if (WriteRange(file.get(), size, record, length)) {
            m_place.end = size + length;
            m_place.fileSize = size + length;
            m_place.lastSequence = sequence;
            ++m_place.records;
        } else {
            NoteWriteFailure(path, GetLastError());
            m_place = RowJournalPlace{};
            return;
        }
        m_writeFailureTold = false;
    }
    // Shown once the file is let go: the window may be slow to answer.
    Show(others, watchDir, ReadShowMaxItems());
}

// The rows the file keeps, newest last and each once, renumbered as the
// next generation, with the new row behind them: one write at the file's
// start, then its end set. A kill between the two leaves older rows behind
// the new ones, which every reader passes over by their numbers.
bool RowJournal::Rewrite(HANDLE file, uint64_t fileSize, const JobRow& row, bool relative, size_t keep,
                         const char* path)
{
    const uint64_t from = fileSize > kRowJournalLimit ? fileSize - kRowJournalLimit : 0;
    std::string bytes;
    if (!ReadRange(file, from, static_cast<size_t>(fileSize - from), &bytes)) {
        NoteWriteFailure(path, GetLastError());
        m_place = RowJournalPlace{};
        return false;
    }
    const RowScan scan = ScanRowRecords(bytes.data(), bytes.size(), from);
    std::vector<const RowSpan*> records;
    uint64_t newest = 0;
    uint32_t generation = m_place.generation;
    for (const RowSpan& span : scan.spans) {
        if (span.kind != RowSpan::Kind::Record) continue;
        if (span.generation > generation) generation = span.generation;
        if (span.sequence <= newest) continue;
        newest = span.sequence;
        records.push_back(&span);
    }
    ++generation;
    if (newest < m_place.lastSequence) newest = m_place.lastSequence;
    // The newest rows, as many as it keeps and as fit in half the limit.
    size_t first = records.size();
    uint64_t keptBytes = 0;
    while (first > 0 && records.size() - first < keep &&
           keptBytes + records[first - 1]->size <= kRowJournalLimit / 2) {
        keptBytes += records[first - 1]->size;
        --first;
    }
    std::string rewritten;
    rewritten.reserve(static_cast<size_t>(keptBytes) + kRowRecordMaxSize);
    for (size_t i = first; i < records.size(); ++i) {
        const size_t at = rewritten.size();
        rewritten.append(bytes, static_cast<size_t>(records[i]->offset - from), static_cast<size_t>(records[i]->size));
        SetRowRecordGeneration(&rewritten[at], static_cast<size_t>(records[i]->size), generation);
    }
    char record[kRowRecordMaxSize];
    const uint64_t sequence = newest + 1;
    const size_t length = EncodeRowRecord(row, relative, sequence, generation, record, sizeof record);
    rewritten.append(record, length);
    if (!WriteRange(file, 0, rewritten.data(), rewritten.size()) || !SetEndAt(file, rewritten.size())) {
        NoteWriteFailure(path, GetLastError());
        m_place = RowJournalPlace{};
        return false;
    }
    m_place.known = true;
    m_place.end = rewritten.size();
    m_place.fileSize = rewritten.size();
    m_place.lastSequence = sequence;
    m_place.generation = generation;
    m_place.records = records.size() - first + 1;
    return true;
}

void RowJournal::ShowAdded(const char* watchDir, int showMaxItems)
{
    Follow(watchDir);
    m_holds = false;
    // The bench's build of a standby as it was before it showed the
    // worker's rows (tools/bench) leaves the read out, to weigh what it
    // costs a pass.
#ifndef DROSMEL_STANDBY_READS_NO_ROWS
    ReadAndShow(watchDir, showMaxItems);
#else
    (void)showMaxItems;
#endif
}

void RowJournal::Hold(const char* watchDir)
{
    if (m_holds && m_folder == watchDir) return;
    const bool stoodBy = m_folder == watchDir && m_place.known;
    Follow(watchDir);
    m_holds = true;
    if (stoodBy) ReadAndShow(watchDir, ReadShowMaxItems());
}

// The size compared first, by the path; only when it changed one open, the
// lock, one read of what was added, the lock let go and one close. The rows
// are shown after the close. Over a share, whose client answers a path's
// size from what it was told for some seconds (SMB's file information
// cache), the size is asked through the open, which the server answers.
void RowJournal::ReadAndShow(const char* watchDir, int showMaxItems)
{
    const char* path = m_path.c_str();
    if (!m_pathFits) return;
    const auto absent = [&](DWORD error) {
        // None yet (no row worked), or removed: it comes with the next row.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) NoteReadFailure(path, error);
    };
    uint64_t size = 0;
    if (!m_lookOpens) {
        if (!SizeByPath(path, &size)) {
            absent(GetLastError());
            return;
        }
        if (m_place.known && size == m_place.fileSize) return;
    }
    Pending pending;
    {
        UniqueFileHandle file(OpenForReading(path));
        if (!file) {
            absent(GetLastError());
            return;
        }
        if (!SizeOf(file.get(), &size)) {
            NoteReadFailure(path, GetLastError());
            return;
        }
        if (m_place.known && size == m_place.fileSize) return;
        JournalLock lock(file.get(), false);
        // The worker is writing: what it adds is read whole at the next pass.
        if (lock.state() == JournalLock::State::Busy) return;
        if (!SizeOf(file.get(), &size) || !ReadAdded(file.get(), size, path, &pending)) {
            NoteReadFailure(path, GetLastError());
            return;
        }
        m_readFailureTold = false;
    }
    Show(pending, watchDir, showMaxItems);
}

// What was added since the last read, or the whole file when that does not
// follow on: the place moved on, each damaged run told in one line, the
// records to show left in `pending`.
bool RowJournal::ReadAdded(HANDLE file, uint64_t fileSize, const char* path, Pending* pending)
{
    // Where the file system gives no index, a file made anew is told only
    // by its size.
    uint64_t fileIndex = 0;
    if (!fileedge::IndexOf(file, &fileIndex)) fileIndex = 0;
    bool whole = ReadsWholeFile(m_place, fileSize, kRowJournalLimit);
    for (int turn = 0; turn < 2; ++turn) {
        const uint64_t from = !whole ? m_place.end : fileSize > kRowJournalLimit ? fileSize - kRowJournalLimit : 0;
        if (!ReadRange(file, from, static_cast<size_t>(fileSize - from), &pending->bytes)) return false;
        RowRead read =
            ReadRowJournal(m_place, fileSize, fileIndex, pending->bytes.data(), pending->bytes.size(), from, whole);
        if (read.needsWholeFile) {
            whole = true;
            continue;
        }
        for (const RowSpan& damaged : read.damaged) {
            char line[kLogMessageCapacity];
            FormatText(line, sizeof line, "Row journal %s: %llu bytes at %llu hold no whole row; they are skipped", path,
                       static_cast<unsigned long long>(damaged.size), static_cast<unsigned long long>(damaged.offset));
            WriteLog(line);
        }
        pending->from = from;
        pending->rows = std::move(read.rows);
        m_place = read.place;
        return true;
    }
    return false;
}

// The last `showMaxItems` of the rows read, oldest first, each on top of
// the list as it comes, so the newest ends on top, as in the worker's list.
void RowJournal::Show(const Pending& pending, const char* watchDir, int showMaxItems)
{
    if (showMaxItems <= 0 || pending.rows.empty()) return;
    const size_t count = pending.rows.size();
    const size_t skip = count > static_cast<size_t>(showMaxItems) ? count - static_cast<size_t>(showMaxItems) : 0;
    for (size_t i = skip; i < count; ++i) {
        const RowSpan& span = pending.rows[i];
        RowRecord record;
        if (!DecodeRowRecord(pending.bytes.data() + (span.offset - pending.from), static_cast<size_t>(span.size),
                             &record))
            continue;
        JobRow row = record.row;
        ReadersArchivePath(record, watchDir, row.archivePath, sizeof row.archivePath);
        ShowJobRow(row);
    }
}

void RowJournal::NoteWriteFailure(const char* path, DWORD error)
{
    if (m_writeFailureTold) return;
    m_writeFailureTold = true;
    char line[kLogMessageCapacity];
    FormatText(line, sizeof line,
               "Row journal %s could not be written (error %lu); a drosmel standing by does not show this row",
               path, static_cast<unsigned long>(error));
    WriteLog(line);
}

void RowJournal::NoteReadFailure(const char* path, DWORD error)
{
    if (m_readFailureTold) return;
    m_readFailureTold = true;
    char line[kLogMessageCapacity];
    FormatText(line, sizeof line, "Row journal %s could not be read (error %lu); it is read again at the next pass",
               path, static_cast<unsigned long>(error));
    WriteLog(line);
}
