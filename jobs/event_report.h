// drosmel's events in the Windows Application log, source "drosmel": the
// lines of the activity log that tell a change of state (a start, an end,
// the watch folder's states, a job file held or stuck, a program that could
// not be started) go to the event log as well, each with its fixed event ID
// and the very text of its line as its insertion string. The lines decide:
// an event comes exactly when its line is written (or would be, were the
// log writable), so the log's own once-rules bound the events too, and a
// job that went well gives none. The message table is built into the
// program (res/events.mc); a source that is not registered reports all the
// same, and a report that fails is passed over.
#pragma once
#include <windows.h>

#include <cstddef>

#include "events.h"

enum class EventLevel { Information, Warning, Error };

// Every event, in the order of kEventKinds.
enum class DrosmelEvent {
    Started,
    Ended,
    StandingBy,
    SettingsChanged,
    LogWrittenAgain,
    WatchFolderMissing,
    WatchFolderBack,
    WatchFolderConflict,
    LockUnusable,
    TookOver,
    HolderSilent,
    JobFileHeld,
    JobFilePassedOver,
    JobFileStuck,
    WatcherStuck,
    LockBusy,
    LockLost,
    LockHeldAgain,
    JobRecovered,
    RowJournalFailed,
    StartFailed,
    HandOffNotWritten,
    LogNotWritten,
    SettingsNotWritten,
    Count
};

// One event: its ID in the message table, its level, and the lines of the
// log that are this event, each a pattern in which '*' stands for one of
// the line's fields (a path, a number, a name); none for an event that has
// no line of the log (told directly).
struct EventKind {
    DrosmelEvent event;
    DWORD id;
    EventLevel level;
    const char* name;   // for the tests and the README's table
    const char* lines[3];
};

// One row per event, in the enum's order; a line is matched against the
// rows in this order and is the first event whose pattern it fits whole.
extern const EventKind kEventKinds[static_cast<size_t>(DrosmelEvent::Count)];

const EventKind& KindOf(DrosmelEvent event);

// The event that a line of the activity log (its message, without the date
// and time) is; null when it is none.
const EventKind* EventOfLine(const char* line);

// Whether `line` fits `pattern` whole, each '*' standing for any text.
bool FitsLinePattern(const char* line, const char* pattern);

// The event log's type for a level (EVENTLOG_INFORMATION_TYPE, ...).
WORD EventLogTypeOf(EventLevel level);

// Reports the event with `text` as its one insertion string.
void ReportDrosmelEvent(DrosmelEvent event, const char* text);

// Reports the event that the log line is, if it is one. WriteLog calls it
// for every line, before the line is written.
void ReportLineEvent(const char* line);

// The event source's name and the log that holds it, as the setup
// registers them.
extern const char kEventSourceName[];   // "drosmel"
