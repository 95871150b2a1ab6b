#include "jobs/watch_lock.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/bounded_text.h"
#include "jobs/activity_log.h"
#include "jobs/file_edge.h"

const char kLockFileName[] = "drosmel.lock";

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

bool SameFile(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION ia = {}, ib = {};
    return GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace

bool IsLockFileName(const char* name)
{
    return _stricmp(name, kLockFileName) == 0;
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

LockState WatchFolderLock::Claim(const char* watchDir, const char* lockPath)
{
    if (m_file && (m_dir != watchDir || m_path != lockPath)) Release();
    if (m_held && KeepAlive()) return LockState::Held;
    if (!m_file) {
        m_dir = watchDir;
        m_path = lockPath;
        m_file.reset(fileedge::OpenShared(lockPath));
        if (!m_file) {
            m_error = GetLastError();
            return FolderExists(watchDir) ? LockState::Unavailable : LockState::NoFolder;
        }
        m_holderText.clear();
        m_holderTextSince = GetTickCount64();
    }
    return Take();
}

LockState WatchFolderLock::Take()
{
    OVERLAPPED at = {};
    at.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(m_file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        m_held = true;
        m_error = 0;
        char host[MAX_COMPUTERNAME_LENGTH + 1] = {};
        DWORD size = sizeof host;
        if (!GetComputerNameA(host, &size)) CopyText(host, "?");
        DWORD session = 0;
        ProcessIdToSessionId(GetCurrentProcessId(), &session);
        m_line.host = host;
        m_line.session = session;
        m_line.process = GetCurrentProcessId();
        m_line.since = NowText();
        if (!fileedge::IndexOf(m_file.get(), &m_fileIndex)) m_fileIndex = 0;
        WriteLine();
        return LockState::Held;
    }
    m_error = GetLastError();
    if (m_error != ERROR_LOCK_VIOLATION) return LockState::Unavailable;
    ReadHolderText();
    return LockState::Standby;
}

void WatchFolderLock::Release()
{
    m_file.reset();
    m_held = false;
    m_dir.clear();
    m_path.clear();
    m_holderText.clear();
}

bool WatchFolderLock::KeepAlive()
{
    if (!m_held) return false;
    if (GetTickCount64() - m_lineWrittenAt < kHolderLineEveryMs) return true;
    if (!StillNamesLockedFile()) {
        // Someone deleted or replaced the lock file: whoever opens it now
        // opens another file, which this lock does not cover.
        Release();
        return false;
    }
    WriteLine();
    return true;
}

// The line, written over the old one from the file's start; the lock far
// behind it is not touched.
void WatchFolderLock::WriteLine()
{
    m_lineWrittenAt = GetTickCount64();
    m_line.lastSeen = NowText();
    const std::string text = FormatHolderLine(m_line);
    // The offset goes with the write and the end is set by size: neither
    // asks for the file's position.
    OVERLAPPED at = {};
    DWORD written = 0;
    if (WriteFile(m_file.get(), text.data(), static_cast<DWORD>(text.size()), &written, &at)) {
        FILE_END_OF_FILE_INFO end = {};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(text.size());
        SetFileInformationByHandle(m_file.get(), FileEndOfFileInfo, &end, sizeof end);
    }
}

// The name is opened by the same path as the locked file, so both are on
// one volume and the file index alone tells them apart; the full identity
// is compared only where the file system gives no index.
bool WatchFolderLock::StillNamesLockedFile() const
{
    UniqueFileHandle named(fileedge::OpenShared(m_path.c_str()));
    if (!named) return false;
    ULONGLONG index = 0;
    if (m_fileIndex != 0 && fileedge::IndexOf(named.get(), &index)) return index == m_fileIndex;
    return SameFile(named.get(), m_file.get());
}

void WatchFolderLock::ReadHolderText()
{
    char text[kLineCapacity] = {};
    OVERLAPPED at = {};
    DWORD read = 0;
    if (!ReadFile(m_file.get(), text, sizeof text - 1, &read, &at)) read = 0;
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
