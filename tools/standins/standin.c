/* A stand-in for a sibling program (qro.exe, lumque.exe, notepad.exe, and
   behind the batch files): it appends one line to the record file telling
   how it was started, so a test can prove what really ran.

   Record line: "<show mode>\t<command line>\n", where the show mode is the
   one the starter asked for (STARTUPINFO.wShowWindow, -1 when none).
   Started as record-batch.exe by a batch stand-in, it drops its own first
   word and records the rest: the batch file's name and its arguments.
   The record file is %STANDIN_RECORD%, or \standin-calls.txt on the current
   drive. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char *AfterFirstWord(const char *p)
{
    while (*p == ' ' || *p == '\t') p++;
    if (*p == '"') {
        p++;
        while (*p && *p != '"') p++;
        if (*p) p++;
    } else {
        while (*p && *p != ' ' && *p != '\t') p++;
    }
    if (*p == ' ' || *p == '\t') p++;
    return p;
}

static int IsBatchRecorder(void)
{
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, self, sizeof self);
    if (n == 0 || n >= sizeof self) return 0;
    const char *base = strrchr(self, '\\');
    base = base ? base + 1 : self;
    return lstrcmpiA(base, "record-batch.exe") == 0;
}

/* The record file, opened to append and locked against every other
   stand-in. The open is exclusive, which keeps the stand-ins of one Wine
   prefix apart; a second prefix on the same folder (a second machine of a
   test) has a wineserver of its own, which does not see that share mode.
   A byte-range lock is a lock of the host's file and holds across
   prefixes, so the open also locks one byte beyond any record. It is
   needed because Wine appends by writing at the size it finds, not with
   O_APPEND: two unguarded appenders overwrite each other's lines.
   LockFileEx wants read or write access to the data besides append.
   Both are retried until they succeed, since a record given up would look
   exactly like a start that never happened. Every 5 s of waiting is told
   on stderr, and only after 5 minutes does it give up. */
static HANDLE OpenLocked(const char *path, const char *line, DWORD *waited)
{
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD told = 0, pause = 1;
    for (;;) {
        if (file == INVALID_HANDLE_VALUE)
            file = CreateFileA(path, FILE_READ_DATA | FILE_APPEND_DATA, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                               NULL);
        if (file != INVALID_HANDLE_VALUE) {
            OVERLAPPED lockAt;
            memset(&lockAt, 0, sizeof lockAt);
            lockAt.OffsetHigh = 0x40000000;
            if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &lockAt)) return file;
        }
        DWORD error = GetLastError();
        if (*waited - told >= 5000) {
            fprintf(stderr, "standin: %s still cannot be opened and locked after %lu ms (error %lu): %s\n", path,
                    (unsigned long)*waited, (unsigned long)error, line);
            told = *waited;
        }
        if (*waited >= 300000) {
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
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
    if (IsBatchRecorder()) line = AfterFirstWord(line);

    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    int show = (si.dwFlags & STARTF_USESHOWWINDOW) ? (int)si.wShowWindow : -1;

    char path[MAX_PATH] = "\\standin-calls.txt";
    DWORD n = GetEnvironmentVariableA("STANDIN_RECORD", path, sizeof path);
    if (n == 0 || n >= sizeof path) snprintf(path, sizeof path, "%s", "\\standin-calls.txt");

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
    HANDLE file = OpenLocked(path, line, &waited);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "standin: gave up recording %s\n", line);
        return 1;
    }
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, record, (DWORD)length, &written, NULL);
    const DWORD error = GetLastError();
    CloseHandle(file);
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
