// The job drive as the tests, the bench and the release check see it: the
// sibling family's folders, job files dropped as other programs drop them,
// the activity log and the stand-ins' record read back.
#pragma once
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testenv {

// The folders of one setting of the watcher.
struct JobFolders {
    std::string watch, done, error, log, logFile, stage;
};

// The defaults: \lum\start with its done and error folders, \lum\log with
// drosmel.log, and \stage for jobs written before they are dropped.
extern const JobFolders kLum;

// The drive as a first start finds it: no settings file, \lum holding only
// its empty log folder, an empty staging folder and no stand-in record.
void ResetJobDrive();

// The small drive the fault suite's run is given ("X:"), and the job
// drive's folders on it; false with the reason when the run has none.
bool SmallDriveFolders(std::string* drive, JobFolders* folders, std::string* whyNot);

// Text given with "\n" line ends, as CR LF, as other programs write it.
std::string CrLf(const std::string& lines);

// Drops a job as a careful peer does: written whole in the staging folder,
// then renamed into the watch folder, so it is never read half-written.
void DropJob(const std::string& name, const std::string& bytes, const JobFolders& folders = kLum);
// Its two halves, for a burst of jobs renamed in all at once.
void StageJob(const std::string& name, const std::string& bytes, const JobFolders& folders = kLum);
void RenameJobIn(const std::string& name, const JobFolders& folders = kLum);

// Writes a job straight into the watch folder, as a peer that does not
// rename. The watcher's change notification wakes on last-write changes; a
// rename changes no last-write time, so the tests of that wake-up write in
// place.
void WriteJobInPlace(const std::string& name, const std::string& bytes, const JobFolders& folders = kLum);

// The activity log's messages, without their date and time. Every line must
// have the log's form and end in CR LF; a line that does not fails the test.
// The lines with which every run of the program begins and ends
// ("drosmel 1.6 (process 42, session 1) started in ...", "... ended: ...")
// are left out.
std::vector<std::string> LogMessages(const JobFolders& folders = kLum);
// Every message, those of the run's start and end too.
std::vector<std::string> AllLogMessages(const JobFolders& folders = kLum);
// Whether a message is a run's start or end line.
bool IsRunLine(const std::string& message);

// The health file that a drosmel of this Windows session writes beside the
// log: "drosmel-session<n>.prom".
std::string HealthFileName();

// The job files archived in `dir` (the done folder by default), by the job's
// own name behind its reference, with how often each was archived.
std::map<std::string, int> ArchivedJobs(const std::string& dir = kLum.done);

// How often the stand-ins recorded each command line that begins with
// `prefix` ("kbarun.cmd ").
std::map<std::string, int> StartCounts(const std::string& prefix);

// The command lines the stand-ins recorded, in start order.
std::vector<std::string> Commands();
// Waits until a stand-in recorded `command` (with `showMode`, unless -2).
bool WaitForCommand(const std::string& command, int showMode = -2,
                    std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace testenv
