// Starting programs. A start is made as WinExec makes it (the same program
// search on the command line, the show mode in the start-up information)
// but never waits for the started program to become idle: that wait, up to
// 30 s for a GUI program, would hold the watcher or the window.
#pragma once
#include <windows.h>

// Starts the command now; false when it could not be started, GetLastError
// telling why. A start that fails for Wine's passing reason is tried again.
// A batch script named without a folder that the command interpreter would
// not find is not started (ERROR_FILE_NOT_FOUND). The started process's id
// goes into `processId` when given.
bool StartProgram(const char* commandLine, UINT showMode, DWORD* processId = nullptr);

// Whether the command's program is a batch script (.cmd, .bat) named
// without a folder or drive, which the command interpreter looks for anew.
bool IsScriptNamedAlone(const char* commandLine);

// Whether a failed start may succeed when tried again: only Wine's passing
// ERROR_INTERNAL_ERROR.
bool StartMayBeRetried(DWORD error);

// How often a start is tried in all, and the pause between two tries.
constexpr int kStartAttempts = 3;
constexpr DWORD kStartRetryPauseMs = 100;
