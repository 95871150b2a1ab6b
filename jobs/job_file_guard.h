// The job file held open from its probe through its move, so that no other
// program writes it while its job is worked: what the archive holds is what
// was read and worked. A peer that rewrites a job under the same name while
// the first is worked gets its new file in only once the first is archived,
// and that file is a new job.
//
// The guard changes its sharing once, before the move. Through the reads
// and the start it shares reading alone: the profile reads open the file
// again by name, so no program may write it, delete it, rename it or take
// it alone. The move needs delete sharing of every handle open on its file;
// so the file is opened once more, shared for reading and deleting, before
// the first handle is let go: writers stay out throughout.
#pragma once
#include <windows.h>

#include "base/unique_handle.h"
#include "jobs/journal.h"

class JobFileGuard {
public:
    // Opens the job file for its reads, shared for reading only; false, with
    // GetLastError telling why, when it cannot be opened.
    bool Take(const char* jobPath);
    // Whether the open file still has the size and last-write time the
    // listing gave.
    bool SameAsListed(const WIN32_FIND_DATAA& listed) const;
    // The held file's identity (its size, last-write time and the file
    // system's index), under `name`, for the journal.
    JobIdentity Identity(const char* name) const;
    // Before the move: the file held shared for reading and deleting from
    // now on. Where it cannot be opened so, the guard is let go and the move
    // made all the same: the job was worked and must be archived.
    void LetMove(const char* jobPath);
    // Whether the job file is gone: its name names nothing, or another
    // program deleted it while the guard holds it (Windows then keeps it,
    // on its way out, until the last handle is closed).
    bool Gone(const char* jobPath) const;
    void Release() { m_file.reset(); }

private:
    UniqueFileHandle m_file;
};
