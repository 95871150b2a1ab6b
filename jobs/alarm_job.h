// Alarm jobs: the hand-off files in \lum\log (marker, message, mail) and one
// hidden start of kbarun.cmd, named after the alarm reference. The work is
// a function of the job's values and of what it must know of the world (the
// time) and of the marker it claims for its reference; the watcher reads
// those and carries the outcome out.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "jobs/job_outcome.h"
#include "jobs/job_paths.h"

constexpr size_t kAlarmReferenceCapacity = kReferenceCapacity;
constexpr size_t kHandOffPathCapacity = 80;

// The Alarm section's values as the job file holds them, defaults not yet
// applied.
struct AlarmJob {
    int key = 0;
    char msg[2048] = {};
    char msg1[80] = {};
    char msg2[80] = {};
    char msg3[80] = {};
    char pagMsg[80] = {};
    char voiceFile[80] = {};
    char mailMessage[512] = {};
    char mailFile[80] = {};
    char refNbr[80] = {};
    char startedBy[80] = {};
};

// What became of the try to make a reference's marker file, which takes the
// reference: made now, taken already, or not made at all (no \lum\log).
enum class MarkerClaim { Made, Taken, NotMade };

// What the alarm work must know of the world besides the job's values, and
// the one thing it does there: making the marker, "\lum\log\<reference>.l1",
// in the same step as the test of whether the reference is taken, so that no
// other process can take the same reference between the two. Past the
// first few tries, the walk back from the time looks for a free reference
// by whether markers exist (`markerExists`, anything of that name), and
// claims only the one it finds; without it, every try is a claim.
struct AlarmFacts {
    uint32_t now = 0;                                                  // seconds since 1970
    // A reference the alarm keeps, chosen by an earlier work of the same
    // job; empty: chosen from the job's RefNbr or the time.
    const char* knownReference = "";
    std::function<MarkerClaim(const char* reference)> claimMarker;
    std::function<bool(const char* reference)> markerExists;
};

// The tries, each a claim, of t itself and the seconds just before it, made
// one after another before the walk looks further by the markers alone.
constexpr uint32_t kReferenceTriesOneByOne = 8;

// Reads the Alarm section of the job file; `key` is the one ClassifyJob read.
AlarmJob ReadAlarmJob(const char* jobPath, int key);

// The alarm work: reference, hand-off files, the kbarun.cmd start, the
// alarm line and the row. A job whose values for the command line hold a
// character the interpreter treats specially is refused.
JobOutcome RunAlarmJob(const AlarmJob& job, const char* jobPath, const char* entryName, const AlarmFacts& facts);

// The job's own RefNbr when it is exactly eight characters long, holds no
// character a file name cannot hold and is no device's name ("nul.1234",
// whose hand-off files would be the device); otherwise "%x" of `seconds`.
void ChooseAlarmReference(char (&out)[kAlarmReferenceCapacity], const char* refNbr, uint32_t seconds);

enum class HandOffFile { Marker, Message, Mail };

// "\lum\log\<reference>.l1", ".msg" or ".eml". False when it does not fit,
// which a reference of eight characters never causes.
bool FormatHandOffPath(char (&out)[kHandOffPathCapacity], HandOffFile file, const char* reference);

// True when the text holds a character that a file name cannot hold:
// \ / : * ? " < > | and the control characters 1 to 31.
bool HoldsFileNameForbiddenChar(const char* text);

// The StartedBy of a job that names none; it goes on kbarun.cmd's command line.
extern const char kDefaultStartedBy[];
