/* runin DIR COMMAND...: runs COMMAND with DIR as its current directory and
   exits with its exit code. Wine would otherwise derive the current directory
   from the host's, which lies on drive Z: (the host's root). */
#include <windows.h>
#include <stdio.h>
#include <string.h>

/* The command line after the first two words (program name, directory). */
static const char *SkipWords(const char *p, int count)
{
    while (count-- > 0) {
        while (*p == ' ' || *p == '\t') p++;
        if (*p == '"') {
            p++;
            while (*p && *p != '"') p++;
            if (*p) p++;
        } else {
            while (*p && *p != ' ' && *p != '\t') p++;
        }
    }
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: runin DIR COMMAND...\n");
        return 2;
    }
    if (!SetCurrentDirectoryA(argv[1])) {
        fprintf(stderr, "runin: cannot enter %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    char command[32768];
    snprintf(command, sizeof command, "%s", SkipWords(GetCommandLineA(), 2));

    STARTUPINFOA si;
    PROCESS_INFORMATION pi;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &si, &pi)) {
        fprintf(stderr, "runin: cannot start %s (error %lu)\n", command, GetLastError());
        return 2;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (int)code;
}
