// The health file: what a monitoring agent reads of this drosmel without a
// script of the site's own. One file per drosmel, in \lum\log beside the
// log (each machine has its own), named by the drosmel's Windows session
// ("drosmel-session1.prom"), since several sessions of one machine may each
// run one; in the Prometheus text format, so that windows_exporter's
// textfile collector reads it unchanged and any agent can read its age and
// its lines. The watcher rewrites it at least every 10 s, between its
// passes and jobs, written whole under a name of its own and then renamed
// over the old one, so a reader never sees half of it, and a watcher that
// hangs leaves it to grow old.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "jobs/job_outcome.h"
#include "jobs/watch_lock.h"

// What this drosmel is to its watch folder, in the order of kFolderRoles.
enum class FolderRole {
    Working,        // it holds the folder's lock and works the jobs
    Unlocked,       // it works the jobs without the lock, which cannot be used
    Standby,        // another drosmel holds the lock
    HolderSilent,   // and has not been seen for a minute
    Missing,        // the watch folder is not there
    Conflict,       // the watch folder is also an archive or the log folder
    Waiting,        // the lock file cannot be used just now: standing by
    Lost,           // the lock was found lost: no job until it is held again
    HandedOver,     // the lock given up by the watchdog while the watcher was stuck
    Count
};

struct FolderRoleOf {
    FolderRole role;
    const char* state;   // the health file's "state" label
    bool works;          // the jobs are worked
};
extern const FolderRoleOf kFolderRoles[static_cast<size_t>(FolderRole::Count)];
const FolderRoleOf& RoleFacts(FolderRole role);

// The role a pass found: its watch folder in conflict, the lock's state, and
// for a standby how long the worker's line has not changed.
FolderRole RoleOfPass(bool conflict, LockState lock, ULONGLONG holderSilentMs);

// Everything the file tells, as plain values.
struct HealthFacts {
    std::string version;
    unsigned long session = 0;
    unsigned long process = 0;
    std::string watchDir;   // in UTF-8, as the format wants its texts
    FolderRole role = FolderRole::Working;
    int64_t startTime = 0;      // seconds since 1970, UTC
    int64_t lastPassTime = 0;   // the watcher's last pass or job
    uint64_t jobsDone = 0;
    uint64_t jobsError = 0;
    uint64_t startsFailed = 0;
    uint64_t jobsWaiting = 0;
    int64_t oldestWaitingSeconds = 0;   // 0 while none waits
    int64_t holderSilentSeconds = 0;    // a standby's; 0 otherwise
};

// The file's text: every metric with its HELP and TYPE, each sample
// labelled with the session, lines ending in LF alone.
std::string FormatHealthText(const HealthFacts& facts);

// A label's value as the format writes it: \ as \\, " as \", a line end as \n.
std::string EscapeLabelValue(const std::string& text);

// The file beside the log: "<log folder>\drosmel-session<n>.prom".
bool FormatHealthFilePath(char* out, size_t capacity, const char* logPath, unsigned long session);

// The job counts since start, fed once per job by the watcher; also the
// moment a job was last worked, and a chance for the file when it is due.
void CountJob(const JobOutcome& outcome);

// A pass of the watcher has begun with this role; the file is written when
// it is due, when the last write failed, or at once when the role changed:
// for a role that works the jobs, once the pass's listing has ended
// (NoteHealthListingDone) or its first job is done (CountJob), whichever
// comes first. `nextPassMs` is how long the next pass may take to come, so
// the file is written early enough to be never older than 10 s.
void NoteHealthPass(FolderRole role, const char* watchDir, const char* watchFile, ULONGLONG holderSilentMs,
                    ULONGLONG nextPassMs);
// A working pass's listing has ended: the file, when it is due.
void NoteHealthListingDone();
// The watcher found its lock lost or handed over (Lost, HandedOver) between
// two passes: the role until the next pass's claim, written at once.
void NoteHealthRole(FolderRole role);

// What the file needs from the run: set once at start, before the watcher
// runs. Until then no file is written (a watcher inside a test writes none).
void StartHealthFile(const char* version, unsigned long session, unsigned long process, int64_t startTime);

constexpr ULONGLONG kHealthFileEveryMs = 10000;
// How much earlier than due the file is written, for a pass that comes late.
constexpr ULONGLONG kHealthFileSlackMs = 500;
// A file that cannot be written is tried again (on the next pass, or at the
// next 10 s when its folder is missing); after this long, one line says so,
// and one line again once it is written.
constexpr ULONGLONG kHealthFailureTellMs = 30000;
