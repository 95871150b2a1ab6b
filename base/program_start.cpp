#include "base/program_start.h"

#include "base/bounded_text.h"

namespace {

// ERROR_ELEVATION_REQUIRED, which MinGW's headers lack.
constexpr DWORD kElevationRequired = 740;

bool StartOnce(char* writable, UINT showMode)
{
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

}  // namespace

bool StartMayBeRetried(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case kElevationRequired:
    case ERROR_INVALID_PARAMETER:
        return false;
    default:
        return true;
    }
}

// Under Wine a start fails now and then with ERROR_INTERNAL_ERROR, when the
// new process ends before its start-up is done; on Windows a start can fail
// for want of resources or while a scanner holds the program's file. Such a
// start is tried again: a start that failed started nothing, so nothing
// runs twice.
bool StartProgram(const char* commandLine, UINT showMode)
{
    for (int attempt = 1;; ++attempt) {
        // CreateProcessA may write into its command line, so each try gets a
        // fresh copy. The longest one Windows takes; a command that does not
        // fit is never started cut.
        char writable[32768];
        if (!CopyText(writable, commandLine)) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return false;
        }
        if (StartOnce(writable, showMode)) return true;
        const DWORD error = GetLastError();
        if (attempt >= kStartAttempts || !StartMayBeRetried(error)) {
            SetLastError(error);
            return false;
        }
        Sleep(kStartRetryPauseMs);
    }
}
