// Single-job latency samples, each in a fresh drosmel.exe.
#include "tools/bench/latency.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "tests/harness/drosmel_process.h"
#include "tools/bench/bench_jobs.h"

namespace bench {
namespace {

enum class Drop { WriteInPlace, RenameIn };

// Drops one job and records the time from the drop to its archived file.
bool MeasureDrop(const Job& job, Drop how, std::vector<double>& samples)
{
    // The sample is the difference of the two readings, so both have to come from the same clock.
    // A negative reading means the archive did not appear within the 10 s, and the series then
    // gets no value.
    const double dropped = how == Drop::RenameIn ? DropRenamed(job) : WriteInPlace(job);
    double seen = WaitForFile(job.archive, 10000);
    if (seen < 0) return false;
    samples.push_back(seen - dropped);
    return true;
}

// Samples already taken stay in their series when a later step fails, so the five series can
// differ in length.
bool MeasureLatencyOnce(LatencySamples& s)
{
    WriteSettings(10000);
    ResetDrive();
    testenv::DrosmelProcess program;
    if (!program.StartAndWait()) {
        fprintf(stderr, "bench: drosmel.exe did not show its window\n");
        return false;
    }
    Sleep(500);

    const Job sync = NextAlarmJob();
    DropRenamed(sync);
    if (WaitForFile(sync.archive, 10000) < 0) return false;

    if (!MeasureDrop(NextAlarmJob(), Drop::RenameIn, s.renamedArmed)) return false;
    // The watcher sleeps 300 ms after the archive, so 600 ms later it is about 300 ms into its
    // wait. A drop made at once would fall into that sleep and measure it too, which the floor of
    // the written, armed row leaves out.
    Sleep(600);
    if (!MeasureDrop(NextAlarmJob(), Drop::WriteInPlace, s.writtenArmed)) return false;
    if (!MeasureDrop(NextAlarmJob(), Drop::WriteInPlace, s.writtenPolling)) return false;
    if (!MeasureDrop(NextAlarmJob(), Drop::RenameIn, s.renamedPolling)) return false;
    if (!MeasureDrop(NextQroJob(), Drop::WriteInPlace, s.qroPolling)) return false;

    program.Exit();
    return true;
}

}  // namespace

LatencySamples MeasureLatency(int samples)
{
    LatencySamples s;
    for (int i = 0; i < samples; ++i) {
        Progress("latency sample " + std::to_string(i + 1));
        if (!MeasureLatencyOnce(s)) ++s.failed;
    }
    return s;
}

}  // namespace bench
