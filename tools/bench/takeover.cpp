// Takeover samples: the holder killed under a peer that stands by.
#include "tools/bench/takeover.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/peer_drosmel.h"
#include "tools/bench/bench_jobs.h"

namespace bench {
namespace {

// Returns false so that a caller can report and leave in one statement.
bool Fail(const char* why)
{
    fprintf(stderr, "bench: a takeover sample failed: %s\n", why);
    return false;
}

// One sample: a holder works a job, the peer is started beside it, and the killer thread ends the
// holder once the standby line shows. Adds to `samples` and returns true only when the peer
// archived the second job.
bool MeasureTakeoverOnce(testenv::PeerDrosmel& peer, std::vector<double>& samples)
{
    testenv::DrosmelProcess holder;
    if (!holder.StartAndWait()) return Fail("drosmel.exe did not show its window");
    // Working: it holds the folder.
    const Job sync = NextAlarmJob();
    WriteInPlace(sync);
    // The archive shows that the holder is working the folder before the peer comes up.
    if (WaitForFile(sync.archive, 15000) < 0) return Fail("the holder did not work its first job");

    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, holder.processId());
    if (!process) return Fail("the holder's process cannot be opened");
    // The kill waits on a thread of its own, so that it follows the
    // standby's line however long the peer's start takes to return.
    const Job job = NextAlarmJob();
    // Written by the killer thread and read here only after the join. It stays -1 when the standby
    // line never came, and then neither the kill nor the drop took place.
    double killedAt = -1;
    LogFollower log;
    std::thread killer([&] {
        if (log.WaitForLine(kStandbyLine, 60000) < 0) return;
        killedAt = NowMs();
        // The job is dropped only after the kill, so that it is left for the peer to work.
        TerminateProcess(process, 1);
        DropRenamed(job);
    });
    const bool started = peer.Start();
    // Joined whether or not the peer started, because the thread uses locals of this function by
    // reference. Without a standby line this can take the full 60 s.
    killer.join();
    // TerminateProcess does not wait for the process to end, so this does, for up to 5 s.
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
    bool measured = false;
    if (!started) {
        Fail("the peer did not show its window");
    } else if (killedAt < 0) {
        Fail("the peer logged no standby line");
    } else {
        const double seen = WaitForFile(job.archive, 20000);
        if (seen < 0) {
            Fail("the peer did not work the job");
        } else {
            // Both times are on the NowMs clock: a kill at 1000 and an archive seen at 1800 give a
            // sample of 800 ms.
            samples.push_back(seen - killedAt);
            measured = true;
        }
    }
    // Both are ended whatever the outcome, so the next sample starts its own pair. The holder may
    // still be running here if the standby line never came.
    peer.Kill();
    holder.Kill();
    return measured;
}

}  // namespace

TakeoverFigures MeasureTakeover(testenv::PeerDrosmel& peer, int samples)
{
    TakeoverFigures f;
    WriteSettings(500);
    ResetDrive();
    // The peer gets the same settings text value, 500, as the holder.
    if (!peer.Ready() || !peer.WriteSettings(SettingsText(500))) {
        Fail("the peer is not ready");
        // No sample is tried, so all of them count as failed and `ms` stays empty.
        f.failed = samples;
        return f;
    }
    for (int i = 0; i < samples; ++i) {
        Progress("takeover sample " + std::to_string(i + 1));
        if (!MeasureTakeoverOnce(peer, f.ms)) ++f.failed;
    }
    return f;
}

}  // namespace bench
