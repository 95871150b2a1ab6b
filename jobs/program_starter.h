// Starting the sibling programs. A start is made as WinExec makes it (the
// same program search on the command line, the show mode in the start-up
// information) but never waits for a started program to become idle: that
// wait, up to 30 s for a GUI program, would hold the watcher or the window.
#pragma once
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

// Starts the command now; false when it could not be started.
bool StartProgram(const char* commandLine, UINT showMode);

// Hands the command to the starter thread and returns at once, so a job
// never waits for its program to start (some 20 ms under Wine). Starts are
// made one at a time, in the order they were queued.
void QueueProgramStart(const char* commandLine, UINT showMode);

// While one lives, the starts its thread queues wait in it, and go to the
// starter thread together when it ends. The watcher holds a job's start
// until the job's row is shown: a program starting meanwhile (the server
// calls of the start and of its first steps) would slow every step of the
// job under Wine, and its row would show later.
class ProgramStartHold {
public:
    ProgramStartHold();
    ~ProgramStartHold();
    ProgramStartHold(const ProgramStartHold&) = delete;
    ProgramStartHold& operator=(const ProgramStartHold&) = delete;

private:
    friend void QueueProgramStart(const char* commandLine, UINT showMode);

    ProgramStartHold* m_outer;
    std::vector<std::pair<std::string, UINT>> m_held;
};

// How long the program, as it ends, waits for starts still queued: a
// start takes some 20 ms, so this is reached only when starts hang.
constexpr DWORD kQueuedStartsExitLimitMs = 5000;

// Waits until every queued start has been made and every hold has ended
// (the watcher ends its job in hand within milliseconds, its sends to a
// window that is gone returning at once), at most limitMs; true when none
// is left. Called before the process ends, so no start is lost. Never from
// a thread that holds starts itself.
bool FinishQueuedStarts(DWORD limitMs);
