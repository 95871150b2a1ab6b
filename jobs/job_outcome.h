// What working one job comes to, as a value: the row, the hand-off files
// to write, the lines to log, the program to start and, through the row's
// status, the archive directory. The alarm, module and invalid paths compute
// it from the job's values and touch no file and no window; CarryOut alone
// carries it out, in the design's order. Refusals live here too: a job whose
// values must not reach a command line starts nothing, logs one line and
// goes to the error directory under a time reference.
#pragma once
#include <windows.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jobs/job_row.h"

// The log message of the watcher and the alarm work.
constexpr size_t kLogMessageCapacity = 512;

// One step before the start, in order: a line for the activity log, or a
// hand-off file to write.
struct JobEffect {
    enum class Kind {
        Log,         // `text` is the line
        WriteText,   // `path` gets `text` in text mode ("\n" becomes CR LF)
        CopyFile,    // `source` copied over `path`, looked for at this step
    };
    Kind kind = Kind::Log;
    std::string path;
    std::string text;
    std::string source;
    // Logged when the file cannot be opened at all (its folder missing, say):
    // the work goes on and the job's status stays. Empty: passed over.
    std::string openFailureLine;
    // Logged when the file was opened but not written whole (a write or the
    // close failing, a copy failing: the disk full); the row shows the error.
    std::string writeFailureLine;
    // CopyFile: logged instead of the copy when `source` does not exist.
    std::string missingSourceLine;
    // CopyFile: logged instead of the copy when `source` exists but cannot
    // be read (a folder of that name, a file another program holds alone):
    // it is passed over as a missing one is.
    std::string unreadableSourceLine;
};

struct JobOutcome {
    JobRow row = {};                  // type, key or module, message, voice file, reference, status
    std::vector<JobEffect> effects;   // before the start
    std::string command;              // empty: nothing is started
    UINT showMode = 0;
    // Logged once the start call has returned: the alarm or "Start command"
    // line, or the failure line when the start failed.
    std::string afterStartLine;
    bool startFailed = false;   // the start call was made and failed
    // The one file the work made before the outcome stood: an alarm's
    // marker, which took its reference (empty: none). Should the job not go
    // on to its effects, it is taken back (jobs/job_work.h).
    std::string madeMarker;
    bool starts() const { return !command.empty(); }
};

// The invalid job: "No valid job type defined", key or module "No valid
// alarmkey", the time reference, status error.
JobOutcome InvalidJobOutcome(uint32_t now);

// Refuses the job the outcome is for: its effects and start are dropped,
// one line "Jobfile <job path> refused: <reason>" is logged, the reference
// becomes "%x" of `now` and the status error. The row's other texts stay.
void RefuseJob(JobOutcome& outcome, const char* jobPath, const char* reason, uint32_t now);

// The reason for a value with a character the command interpreter treats
// specially, naming the key (the value itself is not quoted: it may hold
// line ends or Ctrl-Z).
std::string SpecialCharReason(const char* key);

// The start call failed: "Jobfile <job path>: <command> could not be
// started (error <n>)" replaces the line that follows the start, and the
// status becomes error (and startFailed true). The row's texts stay as
// they are.
void StartFailed(JobOutcome& outcome, const char* jobPath, unsigned long error);

// True when the text holds a character that the command interpreter treats
// specially: & | < > ^ % " and the control characters 1 to 31 (cmd reads
// Ctrl-Z as a line end, so a control character can start a second command).
bool HoldsCommandSpecialChar(const char* text);

// The time reference: seconds since 1970 as a 32-bit count, "%x".
void FormatTimeReference(char* out, size_t capacity, uint32_t seconds);
template <size_t N>
inline void FormatTimeReference(char (&out)[N], uint32_t seconds) { FormatTimeReference(out, N, seconds); }

// The current time as a 32-bit count of seconds since 1970.
uint32_t CurrentTime32();

// What the watcher is told as an outcome is carried out: its first effect
// comes next; the hand-off files are written and the start comes next; the
// start call has returned
// (whether it started the program, and its process id or its error).
struct StartSteps {
    std::function<void()> beforeEffects;
    std::function<void()> beforeStart;
    std::function<void(bool started, unsigned long result)> returned;
};

// Carries the outcome out, in the design's order: the effects (hand-off
// files and their lines), the start, then the start's line. A hand-off file
// that cannot be opened is passed over with its line; one not written whole,
// a start that fails and work cut short (out of memory) make the row's
// status an error. The job file is still in the watch directory throughout;
// its archive follows. `steps` hears of the start, when there is one, before
// and as soon as its call has returned, before the start's line.
void CarryOut(JobOutcome& outcome, const char* jobPath, const StartSteps& steps);
