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

    /* Exclusive open, so stand-ins started close together never interleave
       their lines; retried until it succeeds, since a record given up would
       look exactly like a start that never happened. Every 5 s of waiting
       is told on stderr, and only after 5 minutes does it give up. */
    HANDLE file = INVALID_HANDLE_VALUE;
    DWORD waited = 0, told = 0, pause = 1;
    while ((file = CreateFileA(path, FILE_APPEND_DATA, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL)) ==
           INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        if (waited - told >= 5000) {
            fprintf(stderr, "standin: %s still cannot be opened after %lu ms (error %lu): %s\n", path,
                    (unsigned long)waited, (unsigned long)error, line);
            told = waited;
        }
        if (waited >= 300000) {
            fprintf(stderr, "standin: gave up recording %s\n", line);
            return 1;
        }
        Sleep(pause);
        waited += pause;
        if (pause < 20) pause *= 2;
    }
    char head[16];
    int headLen = snprintf(head, sizeof head, "%d\t", show);
    DWORD written;
    WriteFile(file, head, (DWORD)headLen, &written, NULL);
    WriteFile(file, line, (DWORD)strlen(line), &written, NULL);
    WriteFile(file, "\n", 1, &written, NULL);
    CloseHandle(file);
    /* The stand-ins once gave up after 2 s; a record that comes later is
       worth a word, so a slow record file is seen in the test's output. */
    if (waited >= 2000)
        fprintf(stderr, "standin: recorded after %lu ms of waiting for %s: %s\n", (unsigned long)waited, path, line);
    return 0;
}
