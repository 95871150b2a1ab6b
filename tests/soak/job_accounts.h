// Every job of a soak accounted for. After drosmel was killed again and
// again while it worked, the drive tells what became of each job: its
// archive, the lines of its program's start in the log, and the start as
// the stand-in recorded it from the program itself. The design's order
// (hand-off files, the start, its line, the move) makes these hold, kill
// or no kill:
//   - every job is archived exactly once, in done;
//   - every archived job has the start line of the work it was archived
//     by, and that start's record;
//   - every start line has its record (its start call returned, so its
//     program ran).
// What a kill may leave besides is counted, not a fault: a start repeated
// (a kill between a start and its move), a record without its line (a
// kill between the start call and the line), a marker whose alarm was
// worked again under another reference (a kill between the marker and the
// start).
//
// The rules are a function of what was read off the drive, so a table
// test covers them without Wine processes.
#pragma once
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace soak {

enum class JobKind { Alarm, Qro };

// A job of the soak. The name's stem is the alarm's RefNbr or the Qro
// job's s1, so every command line names its job.
struct Job {
    JobKind kind = JobKind::Alarm;
    std::string stem;   // "a0000123" or "q0000123"
    std::string name() const { return stem + ".job"; }
    std::string content() const;
    // The start line and the command of the job's first work; an alarm
    // worked again has another reference.
    std::string command(const std::string& reference) const;
};
Job MakeJob(JobKind kind, int number);

// A kill of the soak: how and when it came, and what the log held then,
// so each line can be told by the run it came from.
struct Kill {
    std::string how;          // the kill instant's kind, and by what it was made
    bool waited = false;      // for an instant (the marker, the line, the move)
    std::string seen;         // what it saw of that instant; empty: not seen
    double afterWindowMs = 0;
    size_t logLines = 0;      // lines in the log once the killed drosmel had gone
    // The lock file, with the journal of the job in hand behind its line,
    // as the kill left it.
    std::optional<std::string> journal;
};

// What the drive held once every job had left the watch folder.
struct DriveState {
    std::vector<std::string> log;       // the log's messages, in order
    std::vector<std::string> done;      // archive names in done
    std::vector<std::string> error;     // archive names in error
    std::vector<std::string> waiting;   // job files still in the watch folder
    std::vector<std::string> records;   // the stand-ins' command lines
    // \lum\log's hand-off files by reference: the message file's first line
    // (an alarm's Msg, which names its job), and the markers.
    std::map<std::string, std::string> messages;
    std::set<std::string> markers;
};

struct Figures {
    size_t jobs = 0, kills = 0;
    size_t archived = 0, startLines = 0, records = 0, failedStarts = 0;
    size_t repeatedStarts = 0;       // records beyond the first of a job
    size_t recordsWithoutLine = 0;   // starts whose line a kill cut off
    size_t orphanMarkers = 0;        // markers of a reference never started
    size_t journalsRead = 0;         // kills after which a journal's record was there
    size_t journalStarted = 0;       // of them, records saying their job was started
    // The kills by how they came, and how many of those that waited for an
    // instant saw it.
    std::map<std::string, std::pair<size_t, size_t>> killsByHow;
    // Each job that does not add up, with what the drive shows of it.
    std::vector<std::string> faults;
};

// The accounting of `jobs` against the drive, and of the kills.
Figures Account(const std::vector<Job>& jobs, const DriveState& drive, const std::vector<Kill>& kills);

// The figures as lines for the test's output.
std::string Describe(const Figures& figures);

}  // namespace soak
