// The growth measures: folders filled on the host, drosmel.exe worked in
// them, and the bare loops that give the platform's part.
#include "tools/bench/growth.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/unique_handle.h"
#include "jobs/file_edge.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/process_objects.h"
#include "tools/bench/round_trips.h"
#include "tools/bench/starts.h"
#include "tools/bench/stats.h"

namespace bench {
namespace {

using testenv::kLum;

// Filled and emptied on the host, where a new name costs no scan of the
// folder: under Wine each one made from inside would (see the notes).
// Every name is apart from the bench's own jobs and references (B...).
const char kFillScript[] = R"(import glob, os, sys
drive, what = sys.argv[1], sys.argv[2]
count = int(sys.argv[3]) if len(sys.argv) > 3 else 0
if what == 'archives':
    # the marker and message files of past alarms, and their archived jobs
    for n in range(count):
        open('%s/lum/log/F%07d.%s' % (drive, n // 2, ('l1', 'msg')[n % 2]), 'w').close()
        open('%s/lum/start/done/F%07d_f%d.job' % (drive, n, n), 'w').close()
elif what == 'backlog':
    for n in range(count):
        with open('%s/lum/start/g%07d.job' % (drive, n), 'w', newline='') as job:
            job.write('[Alarm]\r\nAlarmKey=7001\r\nRefNbr=G%07d\r\nMsg=backlog\r\n' % n)
elif what == 'others':
    for n in range(count):
        open('%s/lum/start/n%07d.txt' % (drive, n), 'w').close()
elif what == 'clean':
    for pattern in ('lum/log/[FGZ]*', 'lum/start/done/[FGZ]*', 'lum/start/g*.job', 'lum/start/n*.txt'):
        for path in glob.glob('%s/%s' % (drive, pattern)):
            os.remove(path)
)";
const char kFillScriptPath[] = "\\bench_fill.py";

bool Fill(const std::string& what, size_t count)
{
    const std::string host = testenv::HostDrive();
    if (host.empty()) return false;
    testenv::WriteFileBytes(kFillScriptPath, kFillScript);
    const int status = testenv::HostShell("python3 '" + testenv::HostPath(kFillScriptPath) + "' '" + host + "' " +
                                              what + " " + std::to_string(count),
                                          std::chrono::seconds(180));
    if (status != 0) fprintf(stderr, "bench: the host could not fill the folders (%s, status %d)\n", what.c_str(), status);
    return status == 0;
}

std::string Thousands(size_t n)
{
    return n % 1000 == 0 ? std::to_string(n / 1000) + "k" : std::to_string(n);
}

// The entries of a folder, "." and ".." aside: its files, looked at without
// a search of the watch folder.
size_t CountEntries(const std::string& folder)
{
    size_t count = 0;
    WIN32_FIND_DATAA entry;
    UniqueFind search(FindFirstFileA((folder + "\\*").c_str(), &entry));
    if (!search) return 0;
    do {
        if (strcmp(entry.cFileName, ".") != 0 && strcmp(entry.cFileName, "..") != 0) ++count;
    } while (FindNextFileA(search.get(), &entry));
    return count;
}

// A bare alarm job, in this prefix and the same folders: a new marker and
// a new message file in \lum\log, the start of kbarun.cmd, a line
// appended to a log there, and a file moved into done under a new name,
// with the paths formed as the watcher forms them, each turn 100 ms after
// the start before it returned. So the
// stand-ins run beside the file calls as they do beside a burst's. The mean
// time of the file calls of `jobs` turns; the files are left for the
// clean-up, as the burst's archives are.
BareJobs BareJobLoop(size_t jobs, int round)
{
    const std::string text = testenv::CrLf("[Alarm]\nAlarmKey=7001\nMsg=bare\n");
    std::vector<std::string> names;
    for (size_t i = 0; i < jobs; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Z%02d%05zu", round, i);
        names.push_back(name);
        testenv::WriteFileBytes(kLum.stage + "\\" + name + ".job", text);
    }
    const size_t recordsBefore = testenv::ReadStandinCalls().size();
    size_t started = 0;
    const std::string body = "bare\r\n[Messages]\r\nMsg1=\r\nMsg2=\r\nMsg3=\r\nPagMsg=\r\n";
    double total = 0;
    double startReturned = 0;
    std::vector<double> startsMs;
    for (const std::string& name : names) {
        while (NowMs() < startReturned + kPauseMs) Sleep(1);
        double begin = NowMs();
        UniqueFileHandle marker(fileedge::CreateNew((kLum.log + "\\" + name + ".l1").c_str()));
        marker.reset();
        if (FILE* message = fileedge::Open((kLum.log + "\\" + name + ".msg").c_str(), "w")) {
            fputs(body.c_str(), message);
            fclose(message);
        }
        total += NowMs() - begin;
        const double startMs = StartAlarmOnceMs();
        begin = NowMs();
        // The alarm's line, as the activity log writes it: the log opened
        // by its name, which the full folder holds, and that name looked at.
        UniqueFileHandle log(fileedge::OpenForAppend((kLum.log + "\\Zbare.log").c_str()));
        if (log) {
            DWORD written = 0;
            WriteFile(log.get(), body.c_str(), 6, &written, nullptr);
            fileedge::NameGives((kLum.log + "\\Zbare.log").c_str(), log.get());
        }
        log.reset();
        total += NowMs() - begin;
        startReturned = NowMs();
        if (startMs >= 0) {
            startsMs.push_back(startMs);
            ++started;
        }
        begin = NowMs();
        fileedge::Move((kLum.stage + "\\" + name + ".job").c_str(),
                       (kLum.done + ".\\" + name + "_" + name + ".job").c_str());
        total += NowMs() - begin;
    }
    // The stand-ins have recorded their starts, so a burst after this
    // counts only its own.
    testenv::WaitUntil([&] { return testenv::ReadStandinCalls().size() >= recordsBefore + started; },
                       std::chrono::seconds(30));
    Sleep(500);
    return {jobs ? total / static_cast<double>(jobs) : 0, Mean(startsMs)};
}

int g_bareRound = 0;

FullFolders MeasureFullFolders(testenv::DrosmelProcess& program, size_t files, const GrowthOptions& options,
                               BareStartSamples& starts)
{
    FullFolders f;
    f.files = files;
    Progress("alarm burst of " + std::to_string(options.burstJobs) + " jobs into done and \\lum\\log holding " +
             Thousands(files) + " files each, beside the bare loop");
    if (!Fill("archives", files)) return f;
    f.bareBefore = BareJobLoop(options.bareJobs, ++g_bareRound);
    std::vector<double> trips;
    f.burst = RunBurst(program, true, options.burstJobs, trips, starts);
    f.bareAfter = BareJobLoop(options.bareJobs, ++g_bareRound);
    f.ran = true;
    Fill("clean", 0);
    return f;
}

// The watcher's search of the watch folder for its pattern, to its first
// entry; the search is closed again.
double FirstEntryMs()
{
    WIN32_FIND_DATAA entry;
    const double start = NowMs();
    UniqueFind search(fileedge::FindFirst((kLum.watch + ".\\*.job").c_str(), &entry));
    return NowMs() - start;
}

const char kBareReady[] = "drosmel-bench-bare-listing-ready";

// The private bytes of a bare listing that has read `entries` entries of
// the watch folder, or all of them; 0 when it could not be read.
size_t BareListingPrivateBytes(size_t entries)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, kBareReady);
    if (!ready) return 0;
    PROCESS_INFORMATION bare = {};
    if (!testenv::Launch("\"" + std::string(self) + "\" --bare-listing " + std::to_string(entries), &bare)) {
        CloseHandle(ready);
        return 0;
    }
    size_t bytes = 0;
    if (WaitForSingleObject(ready, 120000) == WAIT_OBJECT_0) {
        Sleep(500);
        bytes = ReadProcessObjects(bare.dwProcessId).privateBytes;
    }
    CloseHandle(ready);
    TerminateProcess(bare.hProcess, 0);
    WaitForSingleObject(bare.hProcess, 5000);
    CloseHandle(bare.hThread);
    CloseHandle(bare.hProcess);
    return bytes;
}

Backlog MeasureBacklog(size_t files, const GrowthOptions& options)
{
    Backlog b;
    b.files = files;
    Progress("backlog of " + Thousands(files) + " alarm jobs waiting at start");
    WriteSettings(500);
    ResetDrive();
    if (!Fill("backlog", files)) return b;
    std::vector<double> firstEntry;
    for (int i = 0; i < 3; ++i) firstEntry.push_back(FirstEntryMs());
    b.bareFirstEntryMs = Median(firstEntry);
    b.barePrivateBytes = BareListingPrivateBytes(options.backlogJobs);

    testenv::DrosmelProcess program;
    if (!program.StartAndWait()) {
        fprintf(stderr, "bench: drosmel.exe did not show its window\n");
        Fill("clean", 0);
        return b;
    }
    const double shown = NowMs();
    b.started = true;
    const double deadline = shown + kWatchTimeoutMs + 120000;
    while (CountEntries(kLum.done) == 0 && NowMs() < deadline) Sleep(1);
    if (CountEntries(kLum.done) > 0) b.firstArchiveMs = NowMs() - shown;
    const double worked = NowMs() + static_cast<double>(options.backlogJobs) * 1000 + 60000;
    size_t archived = 0;
    while ((archived = CountEntries(kLum.done)) < options.backlogJobs && NowMs() < worked) Sleep(200);
    if (archived >= options.backlogJobs) {
        // After a trim of the rows, as the burst rounds read theirs.
        Trim(program.mainWindow());
        Sleep(500);
        b.privateBytes = ReadProcessObjects(program.processId()).privateBytes;
        b.jobsWhenRead = CountEntries(kLum.done);
    }
    if (!program.Exit()) program.Kill();
    Fill("clean", 0);
    return b;
}

// Both searches run to their end over the watch folder, in turns; the
// ratio of each round's pair is kept, so a slower minute of the machine
// weighs on both alike.
void RaceListings(ListingRace& race, int rounds)
{
    const auto listAll = [](const std::string& pattern, bool basic) {
        WIN32_FIND_DATAA entry;
        const double start = NowMs();
        HANDLE search = basic ? fileedge::FindFirst(pattern.c_str(), &entry) : FindFirstFileA(pattern.c_str(), &entry);
        if (search != INVALID_HANDLE_VALUE) {
            while (FindNextFileA(search, &entry)) {
            }
            FindClose(search);
        }
        return NowMs() - start;
    };
    const std::string all = kLum.watch + ".\\*", jobs = kLum.watch + ".\\*.job";
    for (int round = 0; round < rounds; ++round) {
        // Each round begins with the other call, so neither always comes second.
        const bool basicFirst = round % 2 == 1;
        for (bool basic : {basicFirst, !basicFirst}) {
            (basic ? race.basicAllMs : race.plainAllMs).push_back(listAll(all, basic));
            (basic ? race.basicJobMs : race.plainJobMs).push_back(listAll(jobs, basic));
        }
        race.allRatios.push_back(race.basicAllMs.back() / race.plainAllMs.back());
        race.jobRatios.push_back(race.basicJobMs.back() / race.plainJobMs.back());
    }
}

}  // namespace

GrowthOptions FullGrowth(size_t largest)
{
    GrowthOptions o{{1000, 10000, 100000}, 500, 1000, 200, 100000, 1, 60000, 15};
    if (largest > 0) {
        o.sizes.erase(std::remove_if(o.sizes.begin(), o.sizes.end(), [&](size_t n) { return n > largest; }),
                      o.sizes.end());
        o.idleFiles = std::min(o.idleFiles, largest);
    }
    return o;
}

GrowthOptions QuickGrowth()
{
    return {{1000, 2000}, 50, 100, 20, 2000, 1, 10000, 3};
}

GrowthFigures MeasureGrowth(const GrowthOptions& options)
{
    GrowthFigures g;
    g.burstJobs = options.burstJobs;
    g.backlogJobs = options.backlogJobs;

    // The watch folder full of names that are no jobs: the two searches,
    // then the idle program beside the bare listing loop.
    Progress("the watcher's search against FindFirstFileA in a folder of " + Thousands(options.idleFiles) +
             " names");
    ResetDrive();
    if (Fill("others", options.idleFiles)) {
        g.listing.files = options.idleFiles;
        RaceListings(g.listing, options.listingRounds);
        Fill("clean", 0);
    }
    g.idle = MeasureIdle(options.idleRuns, options.idleMs, [&] { return Fill("others", options.idleFiles); });
    g.idleFiles = options.idleFiles;
    Fill("clean", 0);

    for (size_t files : options.sizes) g.backlogs.push_back(MeasureBacklog(files, options));

    testenv::DrosmelProcess program;
    if (StartForBursts(program)) {
        for (size_t files : options.sizes) g.full.push_back(MeasureFullFolders(program, files, options, g.starts));
        program.Exit();
    }
    // The backlog rows' floor takes the bare starts too.
    MeasureBareStarts(true, 10, g.starts);
    return g;
}

int BareListing(size_t entries)
{
    WIN32_FIND_DATAA entry;
    UniqueFind search(fileedge::FindFirst((kLum.watch + ".\\*.job").c_str(), &entry));
    for (size_t read = 1; search && read < entries; ++read) {
        if (!FindNextFileA(search.get(), &entry)) {
            search.reset();   // came to its end, as the watcher's does
            break;
        }
    }
    if (HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, kBareReady)) {
        SetEvent(ready);
        CloseHandle(ready);
    }
    Sleep(INFINITE);
    return 0;
}

}  // namespace bench
