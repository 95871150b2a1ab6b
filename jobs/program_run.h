// What this run of drosmel tells of itself, in the log and so in the event
// log: its start (its version, its working folder, its process and session,
// and what it is to its watch folder: the worker or a standby), told once
// the watcher has first looked at its folder; its end, and by what; and,
// for the health file, every pass of the watcher. The window records the
// start before the watcher runs; a watcher without it (inside a test)
// tells nothing of a run.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "jobs/health_file.h"
#include "jobs/watch_lock.h"

// The run's own facts, recorded at its start.
struct RunFacts {
    std::string version;         // "1.6", from the program's version resource
    std::string workingFolder;   // the current directory, on the drive of \lum
    unsigned long process = 0;
    unsigned long session = 0;
};

// How the program ends, in the order of kEndCauses.
enum class EndCause {
    Exit,               // its Exit button (or Enter)
    CloseOrEscape,      // Escape, or the window's close command
    AskedFromOutside,   // Exit asked by another program: the setup asks so
    SessionEnds,        // log-off or shut-down
    Count
};
struct EndCauseOf {
    EndCause cause;
    const char* text;
};
extern const EndCauseOf kEndCauses[static_cast<size_t>(EndCause::Count)];

// Records the run's facts and starts the health file; the window calls it
// once, before the watcher starts.
void RecordProgramStart();

// What a pass found when it claimed (or not) its watch folder.
struct WatchPass {
    bool conflict;             // the folder is also an archive or the log folder
    LockState lock;
    ULONGLONG holderSilentMs;  // a standby's: since the worker's line changed
    ULONGLONG nextPassMs;      // how long the next pass may take to come: its
                               // wait (none once the notification has fired
                               // for good) and the pass's sleep
};
// The watcher's one note of each pass, before it works a job: the start
// line with the role, at the first; then the health file when it is due.
void NoteWatchPass(const WatchPass& pass, const char* watchDir, const char* watchFile);

// The end line (after the start line, if the watcher had not yet told it).
void TellProgramEnd(EndCause cause);

// "drosmel 1.6 (process 42, session 1) started in C:\; it works \lum\start",
// the role left out when it is not known yet (null).
void FormatStartLine(char* out, size_t capacity, const RunFacts& run, const FolderRole* role, const char* watchDir);
// "drosmel 1.6 (process 42, session 1) ended: Exit".
void FormatEndLine(char* out, size_t capacity, const RunFacts& run, EndCause cause);

// "major.minor", and ".patch" when it is not 0, of a module's version
// resource; false when it has none.
bool FormatModuleVersion(char* out, size_t capacity, HMODULE module);
