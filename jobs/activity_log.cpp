// The activity log writer. A standby drosmel writes into the same log as
// the one that works the folder, on this machine or on another over a
// share, so every line is one write through a handle opened for appending
// only, which on NTFS and over SMB lands at the end the file has at that
// moment. Wine finds that end first and writes there after, so two writers
// could still overwrite each other's lines: each line is also written under
// a byte-range lock of the log, which every process and every machine
// respects, far past the text, where it stands in no reader's way.
#include "jobs/activity_log.h"

#include <windows.h>

#include <atomic>
#include <cstring>

#include "base/bounded_text.h"
#include "base/unique_handle.h"
#include "jobs/event_report.h"
#include "jobs/file_edge.h"
#include "jobs/log_outage.h"
#include "settings/settings_store.h"

namespace {

// The thread that may rotate the log, 0 for none: the watcher's, while this
// drosmel holds the watch folder's lock. A standby, one that works without
// the lock and every other thread leave it to the holder, so there is never
// a second rotator.
std::atomic<DWORD> g_rotator{0};

// A rename of the full log that failed (a viewer holds it without sharing
// its deletion) is told once and tried again at most once a minute, not on
// every line; the log grows on meanwhile. Only the rotating thread touches
// these.
constexpr ULONGLONG kRotationRetryMs = 60000;
ULONGLONG g_rotationRetryAt = 0;
bool g_rotationFailureTold = false;

// The log's size and whether it is empty or its last character ends a
// line: a line left cut short (the disk full) is ended before the next.
struct LogTail {
    ULONGLONG size = 0;
    char last = '\n';
};

LogTail ReadTail(HANDLE file)
{
    LogTail tail;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0) return tail;
    tail.size = static_cast<ULONGLONG>(size.QuadPart);
    // A read at a given offset leaves the appending writes alone.
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(tail.size - 1);
    at.OffsetHigh = static_cast<DWORD>((tail.size - 1) >> 32);
    char last = 0;
    DWORD read = 0;
    if (ReadFile(file, &last, 1, &read, &at) && read == 1) tail.last = last;
    return tail;
}

// What goes before the line so that it begins a line of its own.
const char* LineEndBefore(const LogTail& tail)
{
    if (tail.size == 0 || tail.last == '\n') return "";
    return tail.last == '\r' ? "\n" : "\r\n";
}

// Whether the line would take the log past its limit.
bool PassesLimit(const LogTail& tail, size_t lineLength)
{
    return tail.size > 0 && tail.size + lineLength > kLogFileLimit;
}

// The log's writer lock: one byte at 2^41, taken for one line at a time.
constexpr DWORD kWriterLockOffsetHigh = 0x200;
// How long a line waits for another writer before it is written anyway,
// counted in time, not in tries of a sleep that the system's timer may
// stretch: a writer holds the lock only for one write (or a rename), so
// only a writer that hangs holds it longer, and a line is not dropped or
// held up for it.
constexpr ULONGLONG kWriterLockWaitMs = 50;

class WriterLock {
public:
    explicit WriterLock(HANDLE file) : m_file(file)
    {
        const ULONGLONG until = GetTickCount64() + kWriterLockWaitMs;
        for (;;) {
            OVERLAPPED at = {};
            at.OffsetHigh = kWriterLockOffsetHigh;
            if (LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
                m_held = true;
                return;
            }
            if (GetLastError() != ERROR_LOCK_VIOLATION || GetTickCount64() >= until) return;
            Sleep(1);
        }
    }
    ~WriterLock()
    {
        if (m_held) UnlockFile(m_file, 0, kWriterLockOffsetHigh, 1, 0);
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    HANDLE m_file;
    bool m_held = false;
};

// One write of the whole text; a line is never written in pieces. 0 when
// it was written whole, else why not.
DWORD AppendOnce(HANDLE file, const LogTail& tail, const char* line, size_t length)
{
    char text[kLogLineCapacity + 64];
    if (!FormatText(text, sizeof text, "%s%.*s", LineEndBefore(tail), static_cast<int>(length), line))
        return ERROR_INSUFFICIENT_BUFFER;
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(strlen(text));
    if (!WriteFile(file, text, size, &written, nullptr))
        return GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    return written == size ? 0 : ERROR_DISK_FULL;
}

}  // namespace

// The older log beside LogPath: "drosmel.log" gives "drosmel.old.log".
bool FormatOldLogPath(char* out, size_t capacity, const char* logPath)
{
    const char* dot = strrchr(logPath, '.');
    const char* slash = strrchr(logPath, '\\');
    if (!dot || (slash && dot < slash)) return FormatText(out, capacity, "%s.old", logPath);
    return FormatText(out, capacity, "%.*s.old%s", static_cast<int>(dot - logPath), logPath, dot);
}

void FormatDateTime(char* out, size_t capacity, const std::tm& when, const char* between)
{
    FormatText(out, capacity, "%02d.%02d.%d%s%02d:%02d:%02d", when.tm_mday, when.tm_mon + 1, when.tm_year + 1900,
               between, when.tm_hour, when.tm_min, when.tm_sec);
}

void FormatLogPrefix(char* out, size_t capacity, const std::tm& when)
{
    char dateTime[40];
    FormatDateTime(dateTime, sizeof dateTime, when, ", ");
    FormatText(out, capacity, "%s, ", dateTime);
}

void ReplaceControlChars(char* text)
{
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p)
        if (*p < 32 || *p == 127) *p = '?';
}

void AllowLogRotation(bool allowed)
{
    const DWORD thread = allowed ? GetCurrentThreadId() : 0;
    // One that begins to rotate tries a rename at once.
    if (g_rotator.exchange(thread) != thread && allowed) {
        g_rotationRetryAt = 0;
        g_rotationFailureTold = false;
    }
}

namespace {

// Whether the log's name gives another file than the open one, or none: the
// full one was renamed since it was opened. A file system that gives no
// identity tells nothing, and the open file is the log.
bool RenamedAway(HANDLE file)
{
    if (fileedge::NameGives(LogPath(), file)) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_INVALID || error == ERROR_FILE_NOT_FOUND;
}

bool MayRotateNow()
{
    return g_rotator.load() == GetCurrentThreadId() && GetTickCount64() >= g_rotationRetryAt;
}

// The full log, still locked by its writer lock, becomes the old log
// (replacing an older one). True when it did; otherwise `failure` holds the
// line that says so, once.
bool Rotate(const char* prefix, char* failure, size_t capacity)
{
    char oldLog[kLogLineCapacity];
    if (FormatOldLogPath(oldLog, sizeof oldLog, LogPath()) && fileedge::Replace(LogPath(), oldLog)) {
        g_rotationRetryAt = 0;
        g_rotationFailureTold = false;
        return true;
    }
    const unsigned long error = GetLastError();
    g_rotationRetryAt = GetTickCount64() + kRotationRetryMs;
    if (!g_rotationFailureTold) {
        g_rotationFailureTold = true;
        FormatText(failure, capacity, "%sActivity log %s could not be renamed (error %lu); it grows on\r\n", prefix,
                   LogPath(), error);
    }
    return false;
}

}  // namespace

void WriteLog(const char* message)
{
    std::time_t now = std::time(nullptr);
    char prefix[48];
    FormatLogPrefix(prefix, sizeof prefix, *std::localtime(&now));
    char text[kLogLineCapacity];
    CopyText(text, message);
    ReplaceControlChars(text);
    ReportLineEvent(text);
    char line[kLogLineCapacity + sizeof prefix + 2];
    FormatText(line, sizeof line, "%s%s\r\n", prefix, text);
    const size_t length = strlen(line);

    char failure[kLogLineCapacity] = "";
    // A log found full is being rotated, by this drosmel or by the holder
    // of the watch folder: the size is looked at and the rename made under
    // the writer lock, and a writer that then finds the name giving another
    // file writes into that one, the new log. A few turns at most: each
    // finds a newer log.
    DWORD error = 0;
    for (int turn = 0;; ++turn) {
        UniqueFileHandle file(fileedge::OpenForAppend(LogPath()));
        if (!file) {
            error = GetLastError();
            break;
        }
        WriterLock locked(file.get());
        LogTail tail = ReadTail(file.get());
        if (turn < 3 && PassesLimit(tail, length)) {
            // Years of jobs would grow the log without end.
            if (RenamedAway(file.get())) continue;
            if (MayRotateNow() && Rotate(prefix, failure, sizeof failure)) continue;
        }
        if (failure[0] != '\0') {
            AppendOnce(file.get(), tail, failure, strlen(failure));
            tail = ReadTail(file.get());
        }
        error = AppendOnce(file.get(), tail, line, length);
        break;
    }
    // After the writer lock, which other writers wait for: an outage's end
    // is an event.
    NoteLogLine(error);
}
