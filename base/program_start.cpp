#include "base/program_start.h"

#include <cstring>
#include <string>

#include "base/bounded_text.h"

namespace {

// The first word of a command line: its program.
std::string ProgramOf(const char* commandLine)
{
    const char* end = commandLine;
    while (*end && *end != ' ' && *end != '\t') ++end;
    return std::string(commandLine, end);
}

// The command interpreter's own search for a script named alone: the
// current directory, then the folders of PATH.
bool InterpreterFindsScript(const std::string& name)
{
    std::string folders = ".";
    const DWORD size = GetEnvironmentVariableA("PATH", nullptr, 0);
    if (size > 1) {
        std::string path(size, '\0');
        const DWORD length = GetEnvironmentVariableA("PATH", &path[0], size);
        if (length > 0 && length < size) folders += ";" + path.substr(0, length);
    }
    char found[MAX_PATH];
    return SearchPathA(folders.c_str(), name.c_str(), nullptr, sizeof found, found, nullptr) > 0;
}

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

bool IsScriptNamedAlone(const char* commandLine)
{
    const std::string program = ProgramOf(commandLine);
    if (program.size() < 5 || program.find_first_of("\\/:\"") != std::string::npos) return false;
    const char* extension = program.c_str() + program.size() - 4;
    return _stricmp(extension, ".cmd") == 0 || _stricmp(extension, ".bat") == 0;
}

// Under Wine a start fails now and then with ERROR_INTERNAL_ERROR, when the
// new process ends before its start-up is done; tried again, it succeeds. A
// start that failed started nothing, so nothing runs twice. Any other
// failure is told at once: a retry would only hold the watcher (or the
// window) for an error that does not pass.
bool StartProgram(const char* commandLine, UINT showMode, DWORD* processId)
{
    // A batch script is started by handing its command line, as given, to
    // the command interpreter (cmd.exe /c), which looks for the script
    // again, in the current directory and the folders of PATH only. The
    // start finds it in this program's folder and the system folders too:
    // a script found only there would be started and never run, the
    // interpreter ending at once with 9009 ("not recognized").
    if (IsScriptNamedAlone(commandLine) && !InterpreterFindsScript(ProgramOf(commandLine))) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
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
