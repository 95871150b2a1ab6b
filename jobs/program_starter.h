// Starting programs. A start is made as WinExec makes it (the same program
// search on the command line, the show mode in the start-up information)
// but never waits for the started program to become idle: that wait, up to
// 30 s for a GUI program, would hold the watcher or the window.
#pragma once
#include <windows.h>

// Starts the command now; false when it could not be started, GetLastError
// telling why.
bool StartProgram(const char* commandLine, UINT showMode);
