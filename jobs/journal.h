// The journal of the job in hand. The worker of a watch folder keeps one
// record in its lock file, behind the holder's line, rewritten in place as
// its job goes on: begun (which job file, by its identity, and which
// drosmel), the alarm's reference as it is tried and once its marker is
// made, started (the start call's result) and finished (the job file has
// left the watch folder). Whoever takes the lock next (this drosmel started
// again, or a standby taking over) reads it before its first job: a job
// whose start had returned is archived without a second start, and one
// begun but not started is worked again under the reference it had, so an
// alarm killed at its marker keeps its reference and leaves no orphan
// hand-off files.
//
// Each write is one write of the whole record at the file's start: a kill
// leaves what was written to the system, so the record is always one of
// the job's states. It is not flushed to the disk: a power cut may lose
// the last record, which costs what it cost before the journal, at most a
// second start of the job in hand.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "base/unique_handle.h"
#include "jobs/job_row.h"

// Where the record lies in the lock file: behind the holder's line and its
// room, before the lock far behind.
constexpr ULONGLONG kJournalOffset = 512;

// What tells one job file from another that took its name: the name, its
// size and last-write time, and the file system's index of the file.
struct JobIdentity {
    std::string name;
    ULONGLONG size = 0;
    ULONGLONG lastWrite = 0;   // the FILETIME as one number
    ULONGLONG index = 0;       // 0 where the file system gives none
    bool operator==(const JobIdentity& o) const
    {
        return name == o.name && size == o.size && lastWrite == o.lastWrite && index == o.index;
    }
};

enum class JournalState { None, Begun, Started, Finished };

struct JournalRecord {
    JournalState state = JournalState::None;
    JobIdentity job;
    std::string host;   // the worker: its computer, session and process
    unsigned long session = 0;
    unsigned long process = 0;
    // An alarm's reference: tried (about to be taken by its marker), and
    // whether its marker was made.
    std::string reference;
    bool markerMade = false;
    // Started: whether the start call started the program, and its process
    // id or its error.
    bool startSucceeded = false;
    unsigned long startResult = 0;
};

// The record's fixed size in the file: every write covers it whole.
constexpr size_t kJournalRecordSize = 1024;

// The record as text of exactly kJournalRecordSize bytes, closed by a
// check sum, so a record damaged or cut short is never taken for one;
// false when it does not fit (which no name the platform gives causes).
bool FormatJournalRecord(const JournalRecord& record, char (&out)[kJournalRecordSize]);
// False for anything but a whole record of this form: an empty file, a
// torn or damaged one, another program's text.
bool ParseJournalRecord(const char* bytes, size_t size, JournalRecord* record);

// How the job file found in the watch folder stands to the record's.
enum class IdentityMatch { Same, Changed, Gone };

enum class Recovery {
    None,                  // nothing was in hand: work as usual
    Clear,                 // the record's job file is gone: the record is cleared
    WorkAsNew,             // another file under the record's name: a new job
    WorkAgain,             // begun, not started: worked again, an alarm under its recorded reference
    ArchiveWithoutStart,   // started: archived and shown as it would have been, not started again
};

struct RecoveryDecision {
    Recovery recovery = Recovery::None;
    // WorkAgain and ArchiveWithoutStart: the one line that says so.
    std::string line;
    // WorkAgain: the reference to keep (an alarm's, once its marker was
    // tried); ArchiveWithoutStart: the reference the alarm was started
    // under. Empty: the job takes its reference as usual.
    std::string reference;
    // ArchiveWithoutStart: the start had failed, so the job is an error.
    bool startFailed = false;
};

// What the next worker does with the job the record names, found as
// `match`. A reference tried but whose marker was not made is kept only
// where no marker of that name is there (`markerExists` false): one that is
// there may be another alarm's.
RecoveryDecision DecideRecovery(const JournalRecord& record, IdentityMatch match, bool markerExists);

// The lines of a recovered job.
std::string StartedBeforeLine(const char* jobPath, const JournalRecord& record);
std::string WorkedAgainLine(const char* jobPath, const JournalRecord& record);

struct JobOutcome;
// The recovered job's outcome: one archived without a second start starts
// nothing and writes no hand-off file, with its line and, when its start
// had failed, an error's status; one worked again says so first, when it
// starts a program.
void ApplyRecovery(const RecoveryDecision& decision, JobOutcome* outcome);

// The journal of the folder this drosmel holds, in the lock file that it
// holds: taken up when the lock is taken, read once for what the last
// worker left, then written as the jobs go on; let go with the lock. It
// writes through a handle of its own on the lock file, opened without
// overlapped calls, which cost Wine three times as much a write: the
// lock's own handle stays free for the watchdog's hand-over.
class JobJournal {
public:
    // Takes up the journal of `lockPath`, the lock file of `watchDir` that
    // `lockFile` holds (a no-op while it is taken up for that handle), and
    // reads what was left there, clearing a record whose job file is gone.
    // Left not taken up when the name no longer gives the held file.
    void Open(HANDLE lockFile, const char* lockPath, const char* watchDir);
    void Close();
    bool IsOpenOn(HANDLE lockFile) const { return m_file.valid() && lockFile != INVALID_HANDLE_VALUE && m_lockFile == lockFile; }
    // The record the last worker left, as it was at Open.
    const JournalRecord& Left() const { return m_left; }
    // What becomes of the job about to begin, by what was left of it (once:
    // the record left is used up by the job it names).
    RecoveryDecision RecoveryFor(const JobIdentity& job, const char* jobPath);

    // The job's states, each one write of the whole record. Begun is
    // written with the job's first effect: with the first reference an
    // alarm tries, or as the outcome's effects begin.
    void Begin(const JobIdentity& job);
    void TryReference(const char* reference);
    void MarkerMade();
    void EffectsBegin();
    void Started(bool succeeded, unsigned long result);
    void Finish();

private:
    void Write();

    UniqueFileHandle m_file;
    HANDLE m_lockFile = INVALID_HANDLE_VALUE;   // the lock's handle it was opened beside
    std::string m_dir;
    JournalRecord m_left;
    JournalRecord m_now;
    bool m_begunUnwritten = false;
};
