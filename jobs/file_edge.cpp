#include "jobs/file_edge.h"

#include <io.h>
#include <direct.h>
#include <winternl.h>

namespace fileedge {

namespace {

bool Refused(const char* path)
{
    if (Fits(path)) return false;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return true;
}

}  // namespace

bool Fits(const char* path)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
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
    return CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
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

HANDLE OpenShared(const char* path)
{
    if (Refused(path)) return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IndexOf(HANDLE file, ULONGLONG* index)
{
    IO_STATUS_BLOCK status = {};
    FILE_INTERNAL_INFORMATION info = {};
    if (!NT_SUCCESS(NtQueryInformationFile(file, &status, &info, sizeof info, FileInternalInformation))) return false;
    *index = static_cast<ULONGLONG>(info.IndexNumber.QuadPart);
    return true;
}

HANDLE FindFirst(const char* pattern, WIN32_FIND_DATAA* entry)
{
    return Refused(pattern) ? INVALID_HANDLE_VALUE : FindFirstFileA(pattern, entry);
}

HANDLE WatchLastWrites(const char* directory)
{
    if (Refused(directory)) return INVALID_HANDLE_VALUE;
    return FindFirstChangeNotificationA(directory, FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE);
}

}  // namespace fileedge
