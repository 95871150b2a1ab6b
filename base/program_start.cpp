#include "base/program_start.h"

#include "base/bounded_text.h"

namespace {

bool StartOnce(char* writable, UINT showMode, DWORD* processId)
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
    if (processId) *processId = process.dwProcessId;
    return true;
}

}  // namespace

bool StartMayBeRetried(DWORD error)
{
    return error == ERROR_INTERNAL_ERROR;
}

// Under Wine a start fails now and then with ERROR_INTERNAL_ERROR, when the
// new process ends before its start-up is done; tried again, it succeeds. A
// start that failed started nothing, so nothing runs twice. Any other
// failure is told at once: a retry would only hold the watcher (or the
// window) for an error that does not pass.
bool StartProgram(const char* commandLine, UINT showMode, DWORD* processId)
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
        if (StartOnce(writable, showMode, processId)) return true;
        const DWORD error = GetLastError();
        if (attempt >= kStartAttempts || !StartMayBeRetried(error)) {
            SetLastError(error);
            return false;
        }
        Sleep(kStartRetryPauseMs);
    }
}
