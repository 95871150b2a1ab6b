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
// CreateFileA with CREATE_ALWAYS: an empty file made now, over one of that
// name.
HANDLE CreateAnew(const char* path);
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
// The watch folder's lock file, for overlapped calls, so that one thread's
// call on it never waits behind another thread's: for reading and writing
// (created when missing) or, where that is refused, for reading alone. It is
// shared for reading and writing but not for deletion, so that no one can
// delete or rename it while it is open, and a link of that name is opened
// itself, not followed.
HANDLE OpenLockFile(const char* path, bool forWriting);
// The lock file once more, by its holder, for the journal behind its line:
// for reading and writing without overlapped calls, shared as the lock's
// own handle is, a link not followed.
HANDLE OpenJournalOf(const char* lockPath);
// The name opened for no more than its attributes and identity, shared with
// everyone, so that it stands in no other handle's way; a link is not
// followed.
HANDLE OpenIdentity(const char* path);
// Overlapped calls on such a handle, each waited for: a write or a read at
// an offset, the file's end set, and one byte locked (never waiting) or
// unlocked. Each gives false with GetLastError set when it fails.
bool WriteAt(HANDLE file, const void* data, DWORD size, ULONGLONG offset);
bool ReadAt(HANDLE file, void* data, DWORD size, ULONGLONG offset, DWORD* read);
bool SetEnd(HANDLE file, ULONGLONG size);
bool TryLockByte(HANDLE file, DWORD offsetHigh);
bool UnlockByte(HANDLE file, DWORD offsetHigh);
// How many names the open file has, whether it is a link (a reparse
// point) and its final name; false when the file system does not say.
struct FileNames {
    unsigned long links = 1;
    bool reparsePoint = false;
    char finalPath[MAX_PATH * 2] = "";
};
bool NamesOf(HANDLE file, FileNames* names);
// The file system's index of an open file (its NTFS file reference),
// which tells two files of one volume apart. It asks for no volume serial
// number, which GetFileInformationByHandle does and which costs Wine a
// round trip to its mount manager. False when the file system gives none.
bool IndexOf(HANDLE file, ULONGLONG* index);
// Whether the name `path` gives the very file `file` is open on (a file
// renamed or deleted since, and one made anew under the name, is not);
// false with GetLastError set when the name gives none or the identity
// cannot be read.
bool NameGives(const char* path, HANDLE file);
// The search of a folder for a pattern, continued with FindNextFileA;
// INVALID_HANDLE_VALUE when it fails. It asks for no short names (the
// entry's cAlternateFileName stays empty: it costs the file system a
// lookup per entry, and no name of a job is its short name), and for large
// fetches, which over a share read a full folder in fewer round trips. A
// name whose short name alone matches the pattern may still be listed.
HANDLE FindFirst(const char* pattern, WIN32_FIND_DATAA* entry);
// FindFirstChangeNotificationA for last-write changes in the directory alone.
HANDLE WatchLastWrites(const char* directory);

}  // namespace fileedge
