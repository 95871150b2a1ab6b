/* A stand-in for a sibling program (qro.exe, lumque.exe, notepad.exe): it
   appends one line to the record file telling how it was started, first
   thing, so a test can prove what really ran. The batch stand-ins
   (kbarun.cmd, kbphp.bat) append theirs with the command interpreter's own
   commands, under the same lock.

   Record line: "<show mode>\t<command line>\n", where the show mode is the
   one the starter asked for (STARTUPINFO.wShowWindow, -1 when none; the
   batch stand-ins write -1 and end their line with CR LF).
   The record file is %STANDIN_RECORD%, or \standin-calls.txt on the current
   drive. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The record's lock is a folder beside it, "<record>.lock": made by the one
   writer that gets it, removed once its line is written. A folder is made
   or found there at once on the host, for every process of every Wine
   prefix on the folder (a second prefix is a second machine of a test,
   whose wineserver sees none of this one's share modes), and the batch
   stand-ins make it with mkdir. The lock is needed because Wine appends by
   writing at the size it finds, not with O_APPEND: two unguarded appenders
   overwrite each other's lines. A lock older than 30 s was left by a writer
   that was ended holding it, and is taken over.
   The lock and the open are retried until they succeed, since a record
   given up would look exactly like a start that never happened. Every 5 s
   of waiting is told on stderr, and only after 5 minutes does it give up. */
#define STALE_LOCK_SECONDS 30

static int LockIsStale(const char *lock)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(lock, GetFileExInfoStandard, &data)) return 0;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER made, at;
    made.LowPart = data.ftLastWriteTime.dwLowDateTime;
    made.HighPart = data.ftLastWriteTime.dwHighDateTime;
    at.LowPart = now.dwLowDateTime;
    at.HighPart = now.dwHighDateTime;
    return at.QuadPart > made.QuadPart && at.QuadPart - made.QuadPart > STALE_LOCK_SECONDS * 10000000ULL;
}

static HANDLE OpenLocked(const char *path, const char *lock, const char *line, DWORD *waited)
{
    int locked = 0;
    DWORD told = 0, pause = 1;
    for (;;) {
        if (!locked && CreateDirectoryA(lock, NULL)) locked = 1;
        if (!locked && LockIsStale(lock)) {
            fprintf(stderr, "standin: %s was left by a writer that ended; it is taken over for %s\n", lock, line);
            RemoveDirectoryA(lock);
            continue;
        }
        if (locked) {
            HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, NULL);
            if (file != INVALID_HANDLE_VALUE) return file;
        }
        DWORD error = GetLastError();
        if (*waited - told >= 5000) {
            fprintf(stderr, "standin: %s still cannot be %s after %lu ms (error %lu): %s\n", path,
                    locked ? "opened" : "locked", (unsigned long)*waited, (unsigned long)error, line);
            told = *waited;
        }
        if (*waited >= 300000) {
            if (locked) RemoveDirectoryA(lock);
            return INVALID_HANDLE_VALUE;
        }
        Sleep(pause);
        *waited += pause;
        if (pause < 20) pause *= 2;
    }
}

int main(void)
{
    const char *line = GetCommandLineA();

    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? (int)si.wShowWindow : -1;

    char path[MAX_PATH - 8] = "\\standin-calls.txt";
    DWORD n = GetEnvironmentVariableA("STANDIN_RECORD", path, sizeof path);
    if (n == 0 || n >= sizeof path) snprintf(path, sizeof path, "%s", "\\standin-calls.txt");
    char lock[MAX_PATH];
    snprintf(lock, sizeof lock, "%s.lock", path);

    /* The whole record in one buffer, so it goes out in one write. */
    const size_t capacity = strlen(line) + 16;
    char *record = malloc(capacity);
    if (!record) {
        fprintf(stderr, "standin: no memory for the record of %s\n", line);
        return 1;
    }
    const int length = snprintf(record, capacity, "%d\t%s\n", show, line);
    if (length < 0 || (size_t)length >= capacity) {
        fprintf(stderr, "standin: the record of %s does not fit\n", line);
        return 1;
    }

    DWORD waited = 0;
    HANDLE file = OpenLocked(path, lock, line, &waited);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "standin: gave up recording %s\n", line);
        return 1;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, record, (DWORD)length, &written, NULL);
    const DWORD error = GetLastError();
    CloseHandle(file);
    RemoveDirectoryA(lock);
    free(record);
    if (!wrote || written != (DWORD)length) {
        fprintf(stderr, "standin: the record of %s could not be written (error %lu)\n", line, (unsigned long)error);
        return 1;
    }
    /* The stand-ins once gave up after 2 s; a record that comes later is
       worth a word, so a slow record file is seen in the test's output. */
    if (waited >= 2000)
        fprintf(stderr, "standin: recorded after %lu ms of waiting for %s: %s\n", (unsigned long)waited, path, line);
    return 0;
}
