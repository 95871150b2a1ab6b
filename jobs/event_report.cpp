// The events: which lines of the log they are, and their report to the
// Application log, the one Win32 edge of this file.
#include "jobs/event_report.h"

#include <cstring>

const char kEventSourceName[] = "drosmel";

namespace {

constexpr DWORD kSeverityShift = 30;

// The severity the message table gives an ID: 1 information, 2 warning, 3 error.
constexpr bool SeverityFits(DWORD id, EventLevel level)
{
    return (id >> kSeverityShift) == (level == EventLevel::Information ? 1u : level == EventLevel::Warning ? 2u : 3u);
}

}  // namespace

// The patterns are the lines' own formats with '*' for each field; each
// line's wording lives where it is written (the watcher, the folder's
// state, the job outcome, the program's run), and a test of every
// condition on the real program holds the two together.
constexpr EventKind kEventKinds[] = {
    {DrosmelEvent::Started, EVT_STARTED, EventLevel::Information, "Started", {"drosmel * started in *", nullptr}},
    {DrosmelEvent::Ended, EVT_ENDED, EventLevel::Information, "Ended", {"drosmel * ended: *", nullptr}},
    {DrosmelEvent::StandingBy, EVT_STANDING_BY, EventLevel::Information, "StandingBy",
     {"Standby: * is worked by *", nullptr}},
    {DrosmelEvent::SettingsChanged, EVT_SETTINGS_CHANGED, EventLevel::Information, "SettingsChanged",
     {"Settings changed in the Settings dialog: *", nullptr}},
    // Told by the log itself when it can write again (jobs/log_outage.h).
    {DrosmelEvent::LogWrittenAgain, EVT_LOG_WRITTEN_AGAIN, EventLevel::Information, "LogWrittenAgain",
     {nullptr}},
    {DrosmelEvent::WatchFolderMissing, EVT_WATCH_FOLDER_MISSING, EventLevel::Warning, "WatchFolderMissing",
     {"Watch directory * not found", nullptr}},
    {DrosmelEvent::WatchFolderBack, EVT_WATCH_FOLDER_BACK, EventLevel::Warning, "WatchFolderBack",
     {"Watch directory * is there again", nullptr}},
    {DrosmelEvent::WatchFolderConflict, EVT_WATCH_FOLDER_CONFLICT, EventLevel::Warning, "WatchFolderConflict",
     {"Watch directory * is also the * directory; no job is worked", nullptr}},
    {DrosmelEvent::LockUnusable, EVT_LOCK_UNUSABLE, EventLevel::Warning, "LockUnusable",
     {"Lock file of * cannot be used (error *); its jobs are worked without it, and another drosmel may work them too",
      nullptr}},
    {DrosmelEvent::TookOver, EVT_TOOK_OVER, EventLevel::Warning, "TookOver", {"Took over * from *", nullptr}},
    // Before StandingBy: both lines begin alike.
    {DrosmelEvent::HolderSilent, EVT_HOLDER_SILENT, EventLevel::Warning, "HolderSilent",
     {"Standby: *, which holds *, has not been seen since *", nullptr}},
    {DrosmelEvent::JobFileHeld, EVT_JOB_FILE_HELD, EventLevel::Warning, "JobFileHeld",
     {"Jobfile * is held open by another program; it waits", nullptr}},
    {DrosmelEvent::JobFilePassedOver, EVT_JOB_FILE_PASSED_OVER, EventLevel::Warning, "JobFilePassedOver",
     {"Jobfile * is passed over: *", nullptr}},
    {DrosmelEvent::JobFileStuck, EVT_JOB_FILE_STUCK, EventLevel::Warning, "JobFileStuck",
     {"Jobfile * could not be deleted either; it is not worked again until it changes",
      "Jobfile * could not be moved to *: every numbered name is taken; it stays and is not worked again until it "
      "changes"}},
    // Said by the watchdog's thread while the watcher is stuck.
    {DrosmelEvent::WatcherStuck, EVT_WATCHER_STUCK, EventLevel::Warning, "WatcherStuck",
     {"Watcher stuck for * s in *; * is handed over", nullptr}},
    {DrosmelEvent::LockBusy, EVT_LOCK_BUSY, EventLevel::Warning, "LockBusy",
     {"Standby: lock file of * cannot be used now (error *); no job is worked until it can", nullptr}},
    {DrosmelEvent::LockLost, EVT_LOCK_LOST, EventLevel::Warning, "LockLost",
     {"Lock of * lost: its lock file was replaced or removed, or the hold could not be proved (error *); no job is "
      "worked until it is held again",
      nullptr}},
    // The lock taken once it could be used again, after it was lost or
    // handed over, or for a folder newly set; a takeover from a holder this
    // drosmel stood by for is TookOver.
    {DrosmelEvent::LockHeldAgain, EVT_LOCK_HELD_AGAIN, EventLevel::Warning, "LockHeldAgain",
     {"Works *", "Holds the lock of * again"}},
    // Once per job, as its line: only a job the last worker had in hand.
    {DrosmelEvent::JobRecovered, EVT_JOB_RECOVERED, EventLevel::Warning, "JobRecovered",
     {"Jobfile * was started by drosmel on * before it ended; it is archived without a second start",
      "Jobfile * is worked again after drosmel on * ended while working it; its program may have been started once "
      "before"}},
    // Each told once until it can be written or read again.
    {DrosmelEvent::RowJournalFailed, EVT_ROW_JOURNAL_FAILED, EventLevel::Warning, "RowJournalFailed",
     {"Row journal * could not be written (error *); a drosmel standing by does not show this row",
      "Row journal * could not be read (error *); it is read again at the next pass",
      "Row journal * is a link or has more than one name; it is not written"}},
    {DrosmelEvent::StartFailed, EVT_START_FAILED, EventLevel::Error, "StartFailed",
     {"Jobfile *: * could not be started (error *)", nullptr}},
    {DrosmelEvent::HandOffNotWritten, EVT_HAND_OFF_NOT_WRITTEN, EventLevel::Error, "HandOffNotWritten",
     {"Alarm file * could not be written", nullptr}},
    // Told by the log itself when it cannot write (jobs/log_outage.h).
    {DrosmelEvent::LogNotWritten, EVT_LOG_NOT_WRITTEN, EventLevel::Error, "LogNotWritten", {nullptr}},
    {DrosmelEvent::SettingsNotWritten, EVT_SETTINGS_NOT_WRITTEN, EventLevel::Error, "SettingsNotWritten",
     {"Settings could not be written to * (error *)", nullptr}},
};

namespace {

constexpr bool TableInEnumOrder()
{
    for (size_t i = 0; i < sizeof kEventKinds / sizeof kEventKinds[0]; ++i)
        if (static_cast<size_t>(kEventKinds[i].event) != i) return false;
    return true;
}
static_assert(TableInEnumOrder(), "kEventKinds has one row per event, in the enum's order");

constexpr bool SeveritiesFit()
{
    for (const EventKind& kind : kEventKinds)
        if (!SeverityFits(kind.id, kind.level)) return false;
    return true;
}
static_assert(SeveritiesFit(), "each event's level is the severity its ID has in events.mc");

// The source, registered once for the life of the process and never given
// back; null when it cannot be (the events are then passed over).
HANDLE EventSource()
{
    static const HANDLE source = RegisterEventSourceA(nullptr, kEventSourceName);
    return source;
}

}  // namespace

const EventKind& KindOf(DrosmelEvent event)
{
    return kEventKinds[static_cast<size_t>(event)];
}

// The literal pieces between the stars, in order: the first must begin the
// line, the last end it, and each one between is taken at its first place
// after the one before, which for patterns of stars alone finds a fit
// whenever there is one.
bool FitsLinePattern(const char* line, const char* pattern)
{
    const char* star = strchr(pattern, '*');
    if (!star) return strcmp(line, pattern) == 0;
    const size_t headLength = static_cast<size_t>(star - pattern);
    if (strncmp(line, pattern, headLength) != 0) return false;
    const char* at = line + headLength;
    const char* piece = star + 1;
    for (const char* next = strchr(piece, '*'); next; next = strchr(piece, '*')) {
        const size_t length = static_cast<size_t>(next - piece);
        if (length > 0) {
            while (*at && strncmp(at, piece, length) != 0) ++at;
            if (!*at) return false;
            at += length;
        }
        piece = next + 1;
    }
    const size_t tail = strlen(piece);
    const size_t rest = strlen(at);
    return rest >= tail && strcmp(at + rest - tail, piece) == 0;
}

const EventKind* EventOfLine(const char* line)
{
    for (const EventKind& kind : kEventKinds)
        for (const char* pattern : kind.lines)
            if (pattern && FitsLinePattern(line, pattern)) return &kind;
    return nullptr;
}

WORD EventLogTypeOf(EventLevel level)
{
    switch (level) {
    case EventLevel::Information: return EVENTLOG_INFORMATION_TYPE;
    case EventLevel::Warning:     return EVENTLOG_WARNING_TYPE;
    case EventLevel::Error:       return EVENTLOG_ERROR_TYPE;
    }
    return EVENTLOG_ERROR_TYPE;
}

void ReportDrosmelEvent(DrosmelEvent event, const char* text)
{
    HANDLE source = EventSource();
    if (!source) return;
    const EventKind& kind = KindOf(event);
    // The text goes as an insertion string, never as the message itself.
    const char* strings[] = {text};
    ReportEventA(source, EventLogTypeOf(kind.level), 0, kind.id, nullptr, 1, 0, strings, nullptr);
}

void ReportLineEvent(const char* line)
{
    if (const EventKind* kind = EventOfLine(line)) ReportDrosmelEvent(kind->event, line);
}
