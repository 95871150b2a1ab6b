#include "jobs/watch_lock.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/bounded_text.h"
#include "jobs/activity_log.h"
#include "jobs/file_edge.h"
#include "jobs/journal.h"

const char kLockFileName[] = "drosmel.lock";
static_assert(kLineRoom <= kJournalOffset, "the journal lies behind the holder's line");
const char kRowJournalFileName[] = "drosmel.rows";

namespace {

const char kOn[] = "drosmel on ";
const char kSession[] = ", session ";
const char kProcess[] = ", process ";
const char kSince[] = ", since ";
const char kLastSeen[] = ", last seen ";
// The longest line read back: a computer name has at most 15 characters,
// so a line of the form above is far shorter.
constexpr size_t kLineCapacity = 512;

std::string NowText()
{
    std::time_t now = std::time(nullptr);
    char text[40];
    FormatDateTime(text, sizeof text, *std::localtime(&now), ", ");
    return text;
}

bool ParseNumber(const std::string& text, unsigned long* value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 10) return false;
    *value = strtoul(text.c_str(), nullptr, 10);
    return true;
}

bool FolderExists(const char* dir)
{
    const DWORD attributes = GetFileAttributesA(dir[0] != '\0' ? dir : ".");
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsLockFileName(const char* name)
{
    return _stricmp(name, kLockFileName) == 0;
}

bool IsOwnFileName(const char* name)
{
    for (const char* own : {kLockFileName, kRowJournalFileName})
        if (_stricmp(name, own) == 0) return true;
    return false;
}

std::string FormatHolderLine(const HolderLine& line)
{
    char text[kLineCapacity];
    FormatText(text, sizeof text, "%s%s%s%lu%s%lu%s%s%s%s\r\n", kOn, line.host.c_str(), kSession, line.session,
               kProcess, line.process, kSince, line.since.c_str(), kLastSeen, line.lastSeen.c_str());
    return text;
}

bool ParseHolderLine(const std::string& text, HolderLine* line)
{
    const std::string first = text.substr(0, text.find_first_of("\r\n"));
    if (first.compare(0, sizeof kOn - 1, kOn) != 0) return false;
    // From the right: the host name is the one free text of the line.
    const size_t lastSeen = first.rfind(kLastSeen);
    const size_t since = first.rfind(kSince, lastSeen);
    const size_t process = first.rfind(kProcess, since);
    const size_t session = first.rfind(kSession, process);
    if (lastSeen == std::string::npos || since == std::string::npos || process == std::string::npos ||
        session == std::string::npos || session < sizeof kOn - 1)
        return false;
    HolderLine parsed;
    parsed.host = first.substr(sizeof kOn - 1, session - (sizeof kOn - 1));
    const size_t sessionAt = session + sizeof kSession - 1;
    const size_t processAt = process + sizeof kProcess - 1;
    if (!ParseNumber(first.substr(sessionAt, process - sessionAt), &parsed.session) ||
        !ParseNumber(first.substr(processAt, since - processAt), &parsed.process))
        return false;
    const size_t sinceAt = since + sizeof kSince - 1;
    parsed.since = first.substr(sinceAt, lastSeen - sinceAt);
    parsed.lastSeen = first.substr(lastSeen + sizeof kLastSeen - 1);
    if (parsed.host.empty() || parsed.since.empty() || parsed.lastSeen.empty()) return false;
    *line = parsed;
    return true;
}

std::string DescribeHolder(const std::string& lockFileText)
{
    HolderLine line;
    if (!ParseHolderLine(lockFileText, &line)) return "another drosmel";
    char text[kLineCapacity];
    FormatText(text, sizeof text, "%s%s%s%lu%s%s", kOn, line.host.c_str(), kSession, line.session, kSince,
               line.since.c_str());
    return text;
}


// The one table of the lock file's errors. Only an error that says no lock
// can ever be set up here switches the lock off; every other one, however
// unexpected, makes the drosmel stand by and try again, since working a
// folder that another drosmel may also work starts every job twice.
LockErrorMeaning MeaningOfLockError(LockStep step, DWORD error)
{
    // The file system or the server keeps no byte-range locks, or takes no
    // such request.
    const bool unsupported = error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
    switch (step) {
    case LockStep::Create:
        // No lock file is there and none can be made: no rights to create
        // one, a medium that cannot be written, a disk with no room, a path
        // too long for one.
        switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_CANNOT_MAKE:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return LockErrorMeaning::CannotExist;
        default:
            return LockErrorMeaning::Passing;
        }
    case LockStep::Open:
        // A lock file that is there but cannot be opened is someone's (held
        // alone, being deleted, on a share that does not answer).
        return unsupported || error == ERROR_FILENAME_EXCED_RANGE ? LockErrorMeaning::CannotExist
                                                                   : LockErrorMeaning::Passing;
    case LockStep::Lock:
        if (error == ERROR_LOCK_VIOLATION) return LockErrorMeaning::Taken;
        return unsupported ? LockErrorMeaning::CannotExist : LockErrorMeaning::Passing;
    case LockStep::Write:
        // A line refused for want of rights or room leaves the handle and its
        // lock as they were; any other failure (a handle gone bad, a server
        // that restarted) says nothing of the lock, which is then no longer
        // known to be held.
        switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return LockErrorMeaning::Unwritable;
        default:
            return LockErrorMeaning::Lost;
        }
    case LockStep::Check:
        // A file system that gives no identity cannot be checked, which stops
        // nothing; every other failure leaves the hold unproved.
        return unsupported || error == ERROR_INVALID_PARAMETER ? LockErrorMeaning::CannotExist
                                                                : LockErrorMeaning::Lost;
    }
    return LockErrorMeaning::Passing;
}

LockState WatchFolderLock::Claim(const char* watchDir, const char* lockPath)
{
    if (m_file && (m_dir != watchDir || m_path != lockPath)) Release();
    if (m_held && KeepAlive() == Hold::Kept) return LockState::Held;
    if (!m_file) {
        SetFolder(watchDir, lockPath);
        return Open();
    }
    return Take();
}

LockState WatchFolderLock::Open()
{
    const char* path = m_path.c_str();
    bool writable = true;
    HANDLE file = fileedge::OpenLockFile(path, true);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD why = GetLastError();
            if (!FolderExists(m_dir.c_str())) return LockState::NoFolder;
            return Refused(why == ERROR_FILE_NOT_FOUND ? LockStep::Create : LockStep::Open, error);
        }
        // A folder (or a link to one) of the lock file's name: no lock file
        // can be made here until someone removes it.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            m_error = error;
            return LockState::Unavailable;
        }
        // A lock file that may only be read (read-only, or its rights
        // changed) still takes the lock; only its line cannot be written.
        file = fileedge::OpenLockFile(path, false);
        if (file == INVALID_HANDLE_VALUE) return Refused(LockStep::Open, GetLastError());
        writable = false;
        m_writeError = error;
    }
    {
        std::lock_guard<std::mutex> guard(m_fileGuard);
        m_file.reset(file);
        m_handedOver = false;
    }
    // A link's line would be written into another file: a hard link's other
    // name, or a symbolic link's target, which the platform may follow.
    fileedge::FileNames names;
    const char* finalName = nullptr;
    if (fileedge::NamesOf(file, &names) && names.finalPath[0] != '\0') {
        const char* slash = strrchr(names.finalPath, '\\');
        finalName = slash ? slash + 1 : names.finalPath;
    }
    m_linked = names.links > 1 || names.reparsePoint || (finalName && !IsLockFileName(finalName));
    if (!m_linked) m_linkTold = false;
    m_lineWritable = writable && !m_linked;
    m_holderText.clear();
    m_holderTextSince = GetTickCount64();
    return Take();
}

LockState WatchFolderLock::Take()
{
    if (fileedge::TryLockByte(m_file.get(), kLockOffsetHigh)) {
        // A standby's handle may be on a lock file that lost its name (the
        // host or a share let it go while a holder had it); its lock, free
        // once that holder found out, covers nothing. The name is opened
        // anew.
        if (!NameGivesLockedFile()) {
            const DWORD error = m_error;
            fileedge::UnlockByte(m_file.get(), kLockOffsetHigh);
            CloseFile();
            if (m_reopened) {
                m_reopened = false;
                m_error = error;
                return LockState::Waiting;
            }
            m_reopened = true;
            const LockState again = Open();
            m_reopened = false;
            return again;
        }
        m_held = true;
        m_error = 0;
        m_proveByProbe = !m_lineWritable;
        char host[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = sizeof host;
        if (!GetComputerNameA(host, &size)) CopyText(host, "?");
        DWORD session = 0;
        ProcessIdToSessionId(GetCurrentProcessId(), &session);
        m_line.host = host;
        m_line.session = session;
        m_line.process = GetCurrentProcessId();
        m_line.since = NowText();
        m_lineDueAt = GetTickCount64() + kHolderLineEveryMs;
        // What keeps the line from being written is told by the holder, once.
        if (m_linked && !m_linkTold) {
            m_linkTold = true;
            char message[kLineCapacity];
            FormatText(message, sizeof message,
                       "Lock file %s has more than one name (a link); its line is not written", m_path.c_str());
            WriteLog(message);
        } else if (!m_lineWritable) {
            NoteLineUnwritable(m_writeError);
        }
        if (m_lineWritable && !WriteLine()) {
            const DWORD error = GetLastError();
            if (MeaningOfLockError(LockStep::Write, error) != LockErrorMeaning::Unwritable) {
                Lose(error);
                m_error = error;
                return LockState::Waiting;
            }
            NoteLineUnwritable(error);
            m_proveByProbe = true;
        }
        return LockState::Held;
    }
    return Refused(LockStep::Lock, GetLastError());
}

LockState WatchFolderLock::Refused(LockStep step, DWORD error)
{
    m_error = error;
    switch (MeaningOfLockError(step, error)) {
    case LockErrorMeaning::Taken:
        ReadHolderText();
        return LockState::Standby;
    case LockErrorMeaning::CannotExist:
        return LockState::Unavailable;
    default:
        // Not now: the handle is opened anew on the next pass, so that one
        // gone bad is never used again.
        CloseFile();
        return LockState::Waiting;
    }
}

void WatchFolderLock::CloseFile()
{
    std::lock_guard<std::mutex> guard(m_fileGuard);
    m_file.reset();
    m_held = false;
}

void WatchFolderLock::SetFolder(const std::string& dir, const std::string& path)
{
    std::lock_guard<std::mutex> guard(m_fileGuard);
    m_dir = dir;
    m_path = path;
}

void WatchFolderLock::Release()
{
    CloseFile();
    m_handedOver = false;
    SetFolder({}, {});
    m_holderText.clear();
}

Hold WatchFolderLock::TakeLoss()
{
    const Hold loss = m_loss;
    m_loss = Hold::Kept;
    return loss;
}

Hold WatchFolderLock::Lose(DWORD error)
{
    m_error = error;
    m_loss = Hold::Lost;
    // The folder stays the one claimed: the next claim opens its lock file anew.
    CloseFile();
    m_handedOver = false;
    m_holderText.clear();
    return Hold::Lost;
}

bool WatchFolderLock::HandOver(std::string* watchDir)
{
    std::lock_guard<std::mutex> guard(m_fileGuard);
    if (!m_held || !m_file || m_handedOver) return false;
    m_handedOver = true;
    *watchDir = m_dir;
    fileedge::UnlockByte(m_file.get(), kLockOffsetHigh);
    return true;
}

Hold WatchFolderLock::ConfirmHold()
{
    if (!m_held) return Hold::Lost;
    if (m_handedOver) {
        Lose(0);
        m_loss = Hold::HandedOver;
        return Hold::HandedOver;
    }
    if (!NameGivesLockedFile()) return Lose(m_error);
    if (m_proveByProbe && !ProveHold()) return Lose(m_error);
    return Hold::Kept;
}

Hold WatchFolderLock::KeepAlive()
{
    if (!m_held) return Hold::Lost;
    if (!m_handedOver && GetTickCount64() < m_lineDueAt) return Hold::Kept;
    const Hold hold = ConfirmHold();
    if (hold != Hold::Kept) return hold;
    m_lineDueAt = GetTickCount64() + kHolderLineEveryMs;
    if (!m_lineWritable) return Hold::Kept;
    if (WriteLine()) {
        m_lineFailureTold = false;
        return Hold::Kept;
    }
    const DWORD error = GetLastError();
    if (MeaningOfLockError(LockStep::Write, error) != LockErrorMeaning::Unwritable) return Lose(error);
    // The handle still works, only the file refuses the line: the lock is
    // kept, and from now on proved by a second handle before each job.
    NoteLineUnwritable(error);
    m_proveByProbe = true;
    return ProveHold() ? Hold::Kept : Lose(m_error);
}

// The line, written over the old one from the file's start in a room of
// its own, blanks after it to the room's end, so that no longer line of an
// earlier holder shows behind it and the journal behind the room stays; the
// lock far behind is not touched.
bool WatchFolderLock::WriteLine()
{
    m_line.lastSeen = NowText();
    std::string text = FormatHolderLine(m_line);
    if (text.size() < kLineRoom) text.append(kLineRoom - 2 - text.size(), ' ').append("\r\n");
    return fileedge::WriteAt(m_file.get(), text.data(), static_cast<DWORD>(text.size()), 0);
}

// The name, opened for its identity alone, must give the very file this
// handle locked: a lock file deleted or renamed where the platform let it
// go, and one made anew under the name, are other files.
bool WatchFolderLock::NameGivesLockedFile()
{
    ULONGLONG locked = 0, named = 0;
    if (!fileedge::IndexOf(m_file.get(), &locked)) {
        m_error = GetLastError();
        return MeaningOfLockError(LockStep::Check, m_error) == LockErrorMeaning::CannotExist;
    }
    UniqueFileHandle name(fileedge::OpenIdentity(m_path.c_str()));
    if (!name || !fileedge::IndexOf(name.get(), &named)) {
        m_error = GetLastError();
        return false;
    }
    if (locked == named) return true;
    m_error = ERROR_FILE_INVALID;
    return false;
}

// Locking the same byte through a second handle of the same file must be
// refused while the lock is held; granted, it shows that the lock is gone
// (a server that lost it), and is given back at once.
bool WatchFolderLock::ProveHold()
{
    UniqueFileHandle probe(fileedge::OpenLockFile(m_path.c_str(), false));
    if (!probe) {
        m_error = GetLastError();
        return false;
    }
    if (fileedge::TryLockByte(probe.get(), kLockOffsetHigh)) {
        fileedge::UnlockByte(probe.get(), kLockOffsetHigh);
        m_error = ERROR_NOT_LOCKED;
        return false;
    }
    m_error = GetLastError();
    return m_error == ERROR_LOCK_VIOLATION;
}

void WatchFolderLock::NoteLineUnwritable(DWORD error)
{
    if (m_lineFailureTold) return;
    m_lineFailureTold = true;
    char message[kLineCapacity];
    FormatText(message, sizeof message,
               "Lock file %s cannot be written (error %lu); the lock is kept, but its line is not renewed",
               m_path.c_str(), static_cast<unsigned long>(error));
    WriteLog(message);
}

void WatchFolderLock::ReadHolderText()
{
    char text[kLineCapacity] = {};
    DWORD read = 0;
    if (!fileedge::ReadAt(m_file.get(), text, sizeof text - 1, 0, &read)) read = 0;
    text[read] = '\0';
    if (m_holderText != text) {
        m_holderText = text;
        m_holderTextSince = GetTickCount64();
    }
}

ULONGLONG WatchFolderLock::HolderSilentMs() const
{
    return GetTickCount64() - m_holderTextSince;
}
