#include "jobs/file_edge.h"

#include <io.h>
#include <direct.h>
#include <winternl.h>

#include "base/unique_handle.h"

namespace fileedge {

namespace {

bool Refused(const char* path)
{
    if (Fits(path)) return false;
    // Set after Fits has returned, since the call made there can change the last error itself.
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return true;
}

}  // namespace

bool Fits(const char* path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    // On success the length leaves out the ending null, but for a buffer too small it is the size
    // needed, null included. So a full path of 259 characters passes, while one of 260 gives 261
    // and is refused; 0 means the call failed.
    return length > 0 && length < sizeof full;
}

bool Move(const char* from, const char* to)
{
    return !Refused(from) && !Refused(to) && MoveFileA(from, to) != 0;
}

bool Replace(const char* from, const char* to)
{
    return !Refused(from) && !Refused(to) && MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Delete(const char* path)
{
    return !Refused(path) && DeleteFileA(path) != 0;
}

bool MakeDir(const char* path)
{
    return !Refused(path) && _mkdir(path) == 0;
}

bool Exists(const char* path)
{
    return !Refused(path) && _access(path, 0) == 0;
}

bool Gone(const char* path)
{
    if (Refused(path) || GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return false;
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool CopyOver(const char* from, const char* to)
{
    return !Refused(from) && !Refused(to) && CopyFileA(from, to, FALSE) != 0;
}

FILE* Open(const char* path, const char* mode)
{
    return Refused(path) ? nullptr : fopen(path, mode);
}

HANDLE CreateNew(const char* path)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    // With share mode 0 nobody else can open the new file until this handle is closed.
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE CreateAnew(const char* path)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenForReading(const char* path)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenSharedForReading(const char* path)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenForMoving(const char* path)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenForAppend(const char* path)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    // FILE_APPEND_DATA without FILE_WRITE_DATA: no write can land anywhere
    // but at the end.
    return CreateFileA(path, FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE OpenLockFile(const char* path, bool forWriting)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, forWriting ? OPEN_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE OpenJournalOf(const char* lockPath)
{
    if (Refused(lockPath)) return INVALID_HANDLE_VALUE;
    return CreateFileA(lockPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE OpenIdentity(const char* path)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

namespace {

// An overlapped call, waited for on an event of its own: the handle may
// have another thread's call under way.
template <class Call>
bool Overlapped(HANDLE file, ULONGLONG offset, Call call, DWORD* transferred = nullptr)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    at.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!at.hEvent) return false;
    UniqueFileHandle event(at.hEvent);
    DWORD done = 0;
    bool ok = call(&at) != 0;
    if (!ok && GetLastError() == ERROR_IO_PENDING) ok = GetOverlappedResult(file, &at, &done, TRUE) != 0;
    else if (ok) ok = GetOverlappedResult(file, &at, &done, TRUE) != 0;
    const DWORD error = GetLastError();
    if (transferred) *transferred = ok ? done : 0;
    event.reset();
    SetLastError(ok ? 0 : error);
    return ok;
}

}  // namespace

bool WriteAt(HANDLE file, const void* data, DWORD size, ULONGLONG offset)
{
    DWORD written = 0;
    const bool ok = Overlapped(
        file, offset, [&](OVERLAPPED* at) { return WriteFile(file, data, size, nullptr, at); }, &written);
    if (ok && written != size) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    return ok;
}

bool ReadAt(HANDLE file, void* data, DWORD size, ULONGLONG offset, DWORD* read)
{
    const bool ok = Overlapped(
        file, offset, [&](OVERLAPPED* at) { return ReadFile(file, data, size, nullptr, at); }, read);
    // Reading at or past the end is no failure: nothing is there.
    if (!ok && GetLastError() == ERROR_HANDLE_EOF) {
        *read = 0;
        return true;
    }
    return ok;
}

bool SetEnd(HANDLE file, ULONGLONG size)
{
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool TryLockByte(HANDLE file, DWORD offsetHigh)
{
    return Overlapped(file, static_cast<ULONGLONG>(offsetHigh) << 32, [&](OVERLAPPED* at) {
        return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, at);
    });
}

bool UnlockByte(HANDLE file, DWORD offsetHigh)
{
    return Overlapped(file, static_cast<ULONGLONG>(offsetHigh) << 32,
                      [&](OVERLAPPED* at) { return UnlockFileEx(file, 0, 1, 0, at); });
}

bool NamesOf(HANDLE file, FileNames* names)
{
    FILE_STANDARD_INFO standard = {};
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) return false;
    names->links = standard.NumberOfLinks;
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) return false;
    names->reparsePoint = (basic.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    const DWORD length = GetFinalPathNameByHandleA(file, names->finalPath, sizeof names->finalPath, 0);
    if (length == 0 || length >= sizeof names->finalPath) names->finalPath[0] = '\0';
    return true;
}

bool IndexOf(HANDLE file, ULONGLONG* index)
{
    IO_STATUS_BLOCK status = {};
    FILE_INTERNAL_INFORMATION info = {};
    const NTSTATUS result = NtQueryInformationFile(file, &status, &info, sizeof info, FileInternalInformation);
    if (!NT_SUCCESS(result)) {
        SetLastError(RtlNtStatusToDosError(result));
        return false;
    }
    *index = static_cast<ULONGLONG>(info.IndexNumber.QuadPart);
    return true;
}

bool NameGives(const char* path, HANDLE file)
{
    ULONGLONG open = 0, named = 0;
    if (!IndexOf(file, &open)) return false;
    UniqueFileHandle name(OpenIdentity(path));
    if (!name || !IndexOf(name.get(), &named)) return false;
    if (open == named) return true;
    SetLastError(ERROR_FILE_INVALID);
    return false;
}

HANDLE FindFirst(const char* pattern, WIN32_FIND_DATAA* entry)
{
    if (Refused(pattern)) return INVALID_HANDLE_VALUE;
    return FindFirstFileExA(pattern, FindExInfoBasic, entry, FindExSearchNameMatch, nullptr,
                            FIND_FIRST_EX_LARGE_FETCH);
}

// The handle is closed with FindCloseChangeNotification, not CloseHandle.
HANDLE WatchLastWrites(const char* directory)
{
    if (Refused(directory)) return INVALID_HANDLE_VALUE;
    return FindFirstChangeNotificationA(directory, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
}

}  // namespace fileedge
