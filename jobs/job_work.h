// The work of one job by its kind: the job file read and classified, and
// what its work comes to computed as a value (jobs/job_outcome.h), with the
// alarm's marker made as its reference is chosen.
#pragma once
#include <windows.h>

#include <functional>
#include <string>

#include "jobs/job_outcome.h"

// What the watcher tells a job's work beyond its file: the journal's part
// in an alarm's reference, and the reference a recovered alarm keeps.
struct WorkContext {
    // Before each reference's marker is tried, and once one is made.
    std::function<void(const char* reference)> beforeMarker;
    std::function<void()> markerMade;
    // The reference an alarm keeps (worked again, or archived without a
    // second start, after a worker ended while working it); empty: chosen
    // and made unique as usual.
    std::string reference;
    // What becomes of that reference's marker: made anew over whatever is
    // left (the job is worked again), or left as it is (not started again).
    enum class Marker { Claim, MakeAnew, Leave } marker = Marker::Claim;
};

// Reads the job file and what its work must know, and computes its outcome.
JobOutcome WorkJob(const char* jobPath, const char* entryName, const WorkContext& context);

// A marker the work made, taken back (deleted) when its holder goes without
// Keep(): whenever the job does not go on to its effects (its work throws,
// its file changed after its reads and it waits, any return before them),
// so that no marker is left of a job not carried out, and the job's next
// try takes its reference again. Copying the path in throws nothing.
class MadeMarker {
public:
    MadeMarker() = default;
    explicit MadeMarker(const std::string& path) { Hold(path.c_str()); }
    ~MadeMarker();
    MadeMarker(const MadeMarker&) = delete;
    MadeMarker& operator=(const MadeMarker&) = delete;

    void Hold(const char* path);
    // The job goes on: the marker stays.
    void Keep() { m_path[0] = '\0'; }
    const char* path() const { return m_path; }

private:
    char m_path[MAX_PATH] = "";
};
