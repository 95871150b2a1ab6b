// The file-system calls of the job path, in one place. Each refuses, as
// Windows' ANSI calls do, a path whose full form has MAX_PATH characters or
// more (GetLastError gives ERROR_FILENAME_EXCED_RANGE); Wine's own calls
// take longer paths, so without this a test under Wine would pass where the
// program fails on Windows.
#pragma once
#include <windows.h>

#include <cstdio>

namespace fileedge {

// Whether the path's full form fits MAX_PATH - 1 characters.
bool Fits(const char* path);

// MoveFileA: never replaces an existing file.
bool Move(const char* from, const char* to);
// MoveFileExA with MOVEFILE_REPLACE_EXISTING: replaces `to`.
bool Replace(const char* from, const char* to);
bool Delete(const char* path);
// Creates that one directory (its parent must exist).
bool MakeDir(const char* path);
// A file or directory of that name exists (_access with mode 0).
bool Exists(const char* path);
// Nothing of that name exists: its lookup says that neither the name nor
// its folder is there. Any other failure (a share that does not answer, a
// path too long to ask about) tells nothing, and gives false.
bool Gone(const char* path);
// CopyFileA, replacing the target.
bool CopyOver(const char* from, const char* to);
// fopen; null when it fails.
FILE* Open(const char* path, const char* mode);
// CreateFileA with CREATE_NEW: an empty file made now, or a failure
// (ERROR_FILE_EXISTS when the name is taken).
HANDLE CreateNew(const char* path);
// CreateFileA for reading, shared for reading only: while it is open, no
// other handle can write the file, delete it or hold it alone.
HANDLE OpenForReading(const char* path);
// CreateFileA for reading, shared for reading and writing: a file another
// program writes can be read, one it holds alone (or a folder) cannot;
// while it is open, no other handle can delete the file or hold it alone.
HANDLE OpenSharedForReading(const char* path);
// CreateFileA for reading, shared for reading and deleting: while it is
// open, no other handle can write the file or hold it alone, but the file
// can be moved (or deleted).
HANDLE OpenForMoving(const char* path);
// CreateFileA for appending only (and reading, to look at the end), shared
// with everyone, created when missing: every write goes to the end the file
// has at that moment, whoever else writes it.
HANDLE OpenForAppend(const char* path);
// CreateFileA for reading and writing, shared with everyone, created when
// missing.
HANDLE OpenShared(const char* path);
// The file system's index of an open file (its NTFS file reference),
// which tells two files of one volume apart. It asks for no volume serial
// number, which GetFileInformationByHandle does and which costs Wine a
// round trip to its mount manager. False when the file system gives none.
bool IndexOf(HANDLE file, ULONGLONG* index);
// FindFirstFileA; INVALID_HANDLE_VALUE when it fails.
HANDLE FindFirst(const char* pattern, WIN32_FIND_DATAA* entry);
// FindFirstChangeNotificationA for last-write changes in the directory alone.
HANDLE WatchLastWrites(const char* directory);

}  // namespace fileedge
