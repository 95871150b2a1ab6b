#include "jobs/program_starter.h"

#include "framework/bounded_text.h"

bool StartProgram(const char* commandLine, UINT showMode)
{
    // CreateProcessA may write into its command line. The longest one
    // Windows takes; a command that does not fit is never started cut.
    char writable[32768];
    if (!CopyText(writable, commandLine)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, writable, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
