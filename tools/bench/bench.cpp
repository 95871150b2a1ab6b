// The benchmark: the real drosmel.exe, window up, against the floor its
// watcher's design sets (a 100 ms pause per job, a 300 ms sleep per pass,
// the WatchTimeout while the notification is armed). Prints one table.
//
// Runs on a drive of its own (tools/bench/run.sh): drosmel.exe and the
// console stand-ins in \bin, a second drosmel.exe in \guibin beside a GUI
// "qro.exe" that is slow to reach its message loop.
//
//   bench.exe                       the whole bench
//   bench.exe --quick               one sample of each, bursts of 50 jobs,
//                                   10 s of idling: a check of the bench itself
//   bench.exe --bursts N            only one alarm and one Qro burst of N
//                                   jobs: a quick look while profiling
//   bench.exe --rounds R            only the bursts and the memory figure,
//                                   R rounds of 500 alarm and 500 Qro jobs
//   bench.exe --reference-loop      scans \lum\start for *.job every 300 ms
//                                   until it is ended
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/test_env.h"

namespace {

const char kWatch[] = "\\lum\\start";
const char kDone[] = "\\lum\\start\\done";
const char kError[] = "\\lum\\start\\error";
const char kStage[] = "\\lum\\stage";
const char kLog[] = "\\lum\\log\\drosmel.log";

constexpr double kPauseMs = 100;
constexpr double kPassSleepMs = 300;
constexpr double kWatchTimeoutMs = 2000;
size_t g_burstJobs = 500;
constexpr int kShowLogfileButton = 1007;

// ---------------------------------------------------------------------------
// Time, files, settings.

double NowMs()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

std::string Path(const std::string& dir, const std::string& name)
{
    return dir + "\\" + name;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "bench: cannot write %s\n", path.c_str());
        return;
    }
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

// A job written where the watcher looks: its last-write change fires an
// armed notification. Returns the time the writer was done.
double WriteInPlace(const std::string& name, const std::string& content)
{
    WriteBytes(Path(kWatch, name), content);
    return NowMs();
}

// A job written elsewhere and renamed in: no last-write change in the watch
// directory, so an armed notification does not fire.
void Stage(const std::string& name, const std::string& content)
{
    WriteBytes(Path(kStage, name), content);
}
double RenameIn(const std::string& name)
{
    MoveFileA(Path(kStage, name).c_str(), Path(kWatch, name).c_str());
    return NowMs();
}

// Polls for a file every millisecond; the time it was seen, or a negative
// number after `limitMs`.
double WaitForFile(const std::string& path, double limitMs)
{
    double deadline = NowMs() + limitMs;
    while (!Exists(path)) {
        if (NowMs() > deadline) return -1;
        Sleep(1);
    }
    return NowMs();
}

size_t CountJobsWaiting()
{
    size_t count = 0;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA("\\lum\\start.\\*.job", &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++count;
    } while (FindNextFileA(search, &data));
    FindClose(search);
    return count;
}

void WriteSettings(int showMaxItems)
{
    testenv::DeleteSettingsFile();
    const char* file = "drosmel.ini";
    WritePrivateProfileStringA("Config", "WatchDir", kWatch, file);
    WritePrivateProfileStringA("Config", "WatchFile", "*.job", file);
    WritePrivateProfileStringA("Config", "DoneDir", kDone, file);
    WritePrivateProfileStringA("Config", "ErrorDir", kError, file);
    WritePrivateProfileStringA("Config", "WatchTimeout", "2", file);
    WritePrivateProfileStringA("Config", "ShowMaxItems", std::to_string(showMaxItems).c_str(), file);
}

void ResetDrive()
{
    testenv::RemoveTree("\\lum");
    for (const char* dir : {kDone, kError, kStage, "\\lum\\log"}) testenv::MakeDirs(dir);
}

// Alarm jobs carry their own reference, so their archive name is known.
struct Job {
    std::string name;
    std::string content;
    std::string archive;
};

Job AlarmJob(int number)
{
    char reference[16];
    snprintf(reference, sizeof reference, "B%07d", number);
    std::string name = "a" + std::to_string(number) + ".job";
    return {name, std::string("[Alarm]\r\nAlarmKey=7001\r\nRefNbr=") + reference + "\r\nMsg=bench\r\n",
            Path(kDone, std::string(reference) + "_" + name)};
}

Job QroJob(int number)
{
    std::string stem = "q" + std::to_string(number);
    return {stem + ".job", "[Qro]\r\nProgram=qmod\r\ns1=" + stem + "\r\n", Path(kDone, "_" + stem + ".job")};
}

int g_jobNumber = 1000000;

// ---------------------------------------------------------------------------
// The window's responsiveness: WM_NULL round trips while the watcher works.

class Pinger {
public:
    explicit Pinger(HWND window) : m_window(window), m_thread([this] { Run(); }) {}
    ~Pinger() { Stop(); }
    std::vector<double> Stop()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_roundTrips;
    }

private:
    void Run()
    {
        while (!m_stop) {
            DWORD_PTR result = 0;
            double start = NowMs();
            SendMessageTimeoutA(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
            m_roundTrips.push_back(NowMs() - start);
            Sleep(10);
        }
    }

    HWND m_window;
    std::atomic<bool> m_stop{false};
    std::vector<double> m_roundTrips;
    std::thread m_thread;
};

// A message posted to the job list, which it handles only when its thread
// reads its queue: a column width set by a post, read back by sends.
double PostedRoundTripMs(HWND list)
{
    DWORD_PTR width = 0;
    SendMessageTimeoutA(list, LVM_GETCOLUMNWIDTH, 6, 0, SMTO_NORMAL, 5000, &width);
    const WPARAM newWidth = width + 1;
    double start = NowMs();
    PostMessageA(list, LVM_SETCOLUMNWIDTH, 6, static_cast<LPARAM>(newWidth));
    DWORD_PTR now = width;
    while (now != newWidth && NowMs() - start < 40000) {
        Sleep(1);
        SendMessageTimeoutA(list, LVM_GETCOLUMNWIDTH, 6, 0, SMTO_NORMAL, 5000, &now);
    }
    double elapsed = NowMs() - start;
    PostMessageA(list, LVM_SETCOLUMNWIDTH, 6, static_cast<LPARAM>(width));
    return elapsed;
}

// ---------------------------------------------------------------------------
// The table.

struct Row {
    std::string figure;
    double measured;
    double floor;         // 0: no floor; else the design's floor plus the starts
    std::string unit;
    double target;        // on the ratio, or on the measured value when there is no floor
    std::string targetText;
    bool informational;   // reported, no target
    double starts = 0;    // the part of the floor that is bare program starts
};

// Each figure is told on stderr as it is measured, the table at the end.
class Rows {
public:
    void push_back(const struct Row& row);
    std::vector<struct Row>::const_iterator begin() const { return m_rows.begin(); }
    std::vector<struct Row>::const_iterator end() const { return m_rows.end(); }

private:
    std::vector<struct Row> m_rows;
};
Rows g_rows;
void Rows::push_back(const Row& row)
{
    m_rows.push_back(row);
    fprintf(stderr, "  %s: %.1f %s (floor %.0f, of it starts %.0f)\n", row.figure.c_str(), row.measured,
            row.unit.c_str(), row.floor, row.starts);
    fflush(stderr);
}
std::vector<std::string> g_notes;

void PrintTable()
{
    // The floor is the design's (pauses, sleeps, waits) plus the bare
    // program starts the jobs make, measured in this run; both are shown.
    printf("\n%-66s %12s %12s %10s %12s %7s %9s %s\n", "figure", "measured", "design", "+ starts", "floor", "ratio",
           "target", "result");
    printf("%s\n", std::string(142, '-').c_str());
    bool allMet = true;
    for (const Row& r : g_rows) {
        char measured[32], design[32], starts[32], floor[32], ratio[16];
        snprintf(measured, sizeof measured, "%.0f %s", r.measured, r.unit.c_str());
        if (r.floor > 0) {
            snprintf(design, sizeof design, "%.0f %s", r.floor - r.starts, r.unit.c_str());
            snprintf(starts, sizeof starts, "%.0f %s", r.starts, r.unit.c_str());
            snprintf(floor, sizeof floor, "%.0f %s", r.floor, r.unit.c_str());
            snprintf(ratio, sizeof ratio, "%.3f", r.measured / r.floor);
        } else {
            snprintf(design, sizeof design, "-");
            snprintf(starts, sizeof starts, "-");
            snprintf(floor, sizeof floor, "-");
            snprintf(ratio, sizeof ratio, "-");
        }
        const char* result = "info";
        if (!r.informational) {
            double value = r.floor > 0 ? r.measured / r.floor : r.measured;
            bool met = value <= r.target;
            allMet = allMet && met;
            result = met ? "met" : "MISSED";
        }
        printf("%-66s %12s %12s %10s %12s %7s %9s %s\n", r.figure.c_str(), measured, design, starts, floor, ratio,
               r.targetText.c_str(), result);
    }
    printf("%s\n", std::string(142, '-').c_str());
    for (const std::string& note : g_notes) printf("note: %s\n", note.c_str());
    printf("%s\n", allMet ? "all targets met" : "some targets missed");
    fflush(stdout);
}

void Progress(const char* format, const std::string& detail = {})
{
    fprintf(stderr, format, detail.c_str());
    fprintf(stderr, "\n");
    fflush(stderr);
}

// ---------------------------------------------------------------------------
// The bare start of a program, as the watcher makes it (CreateProcessA with
// the show mode, no wait for the program), timed here in the same run: each
// job makes one start by design, so it belongs to the floor.

struct BareStarts {
    double alarmMs = 0;   // kbarun.cmd, hidden
    double qroMs = 0;     // qro.exe, minimised
};
BareStarts g_starts;

double StartOnceMs(const std::string& command, WORD showMode)
{
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = showMode;
    PROCESS_INFORMATION process = {};
    const double start = NowMs();
    const BOOL made = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &process);
    const double elapsed = NowMs() - start;
    if (!made) return -1;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return elapsed;
}

void MeasureBareStarts(int samples)
{
    Progress("%sbare program starts", "");
    std::vector<double> alarm, qro;
    for (int i = 0; i < samples; ++i) {
        const double a = StartOnceMs("kbarun.cmd 7001 B" + std::to_string(9000000 + i) + " 0 Alarm-Jobfile alr", 0);
        if (a >= 0) alarm.push_back(a);
        Sleep(100);   // as between two jobs: the last start's program gets going meanwhile
        const double q = StartOnceMs("qro.exe qmod 1  -s1bare" + std::to_string(i) + " ", 6);
        if (q >= 0) qro.push_back(q);
        Sleep(100);
    }
    g_starts.alarmMs = Median(alarm);
    g_starts.qroMs = Median(qro);
    char note[160];
    snprintf(note, sizeof note, "bare starts, median of %zu: kbarun.cmd %.1f ms, qro.exe %.1f ms", alarm.size(),
             g_starts.alarmMs, g_starts.qroMs);
    g_notes.push_back(note);
    Sleep(2000);
}

// ---------------------------------------------------------------------------
// Single-job latency, in both states of the notification, for a job written
// in place and one renamed in. Each sample starts a fresh program, so its
// notification is armed:
//   1. a renamed-in job, to learn where the watcher is: once it is archived
//      the watcher sleeps 300 ms and waits up to WatchTimeout;
//   2. renamed in at once: nothing fires, so it is found after the sleep
//      and the whole wait, and worked after its pause (floor 2400 ms);
//   3. written in place well inside the next wait: the wait ends at once
//      (floor 100 ms); from now on the notification stays signalled;
//   4. written in place, and 5. renamed in, each as the job before is
//      archived: found after the pass sleep (floor 400 ms each).

struct LatencySamples {
    std::vector<double> renamedArmed, writtenArmed, writtenPolling, renamedPolling, qroPolling;
};

enum class Drop { WriteInPlace, RenameIn };

// Drops one job and records the time from the drop to its archived file.
bool MeasureDrop(const Job& job, Drop how, std::vector<double>& samples)
{
    double dropped;
    if (how == Drop::RenameIn) {
        Stage(job.name, job.content);
        dropped = RenameIn(job.name);
    } else {
        dropped = WriteInPlace(job.name, job.content);
    }
    double seen = WaitForFile(job.archive, 10000);
    if (seen < 0) return false;
    samples.push_back(seen - dropped);
    return true;
}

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

    Job sync = AlarmJob(++g_jobNumber);
    Stage(sync.name, sync.content);
    RenameIn(sync.name);
    double seen = WaitForFile(sync.archive, 10000);
    if (seen < 0) return false;

    if (!MeasureDrop(AlarmJob(++g_jobNumber), Drop::RenameIn, s.renamedArmed)) return false;
    Sleep(600);
    if (!MeasureDrop(AlarmJob(++g_jobNumber), Drop::WriteInPlace, s.writtenArmed)) return false;
    if (!MeasureDrop(AlarmJob(++g_jobNumber), Drop::WriteInPlace, s.writtenPolling)) return false;
    if (!MeasureDrop(AlarmJob(++g_jobNumber), Drop::RenameIn, s.renamedPolling)) return false;
    if (!MeasureDrop(QroJob(++g_jobNumber), Drop::WriteInPlace, s.qroPolling)) return false;

    program.Exit();
    return true;
}

void MeasureLatency(int samples)
{
    LatencySamples s;
    for (int i = 0; i < samples; ++i) {
        Progress("latency sample %s", std::to_string(i + 1));
        if (!MeasureLatencyOnce(s)) g_notes.push_back("a latency sample failed and was left out");
    }
    const std::string n = " (median of " + std::to_string(s.writtenArmed.size()) + ")";
    const double a = g_starts.alarmMs, q = g_starts.qroMs;
    g_rows.push_back({"latency, alarm job written in place, armed" + n, Median(s.writtenArmed), kPauseMs + a, "ms",
                      1.05, "<= 1.05x", false, a});
    g_rows.push_back({"latency, alarm job renamed in, armed (sleep+timeout+pause)" + n, Median(s.renamedArmed),
                      kPassSleepMs + kWatchTimeoutMs + kPauseMs + a, "ms", 1.05, "<= 1.05x", false, a});
    g_rows.push_back({"latency, alarm job written in place, polling" + n, Median(s.writtenPolling),
                      kPassSleepMs + kPauseMs + a, "ms", 1.05, "<= 1.05x", false, a});
    g_rows.push_back({"latency, alarm job renamed in, polling" + n, Median(s.renamedPolling),
                      kPassSleepMs + kPauseMs + a, "ms", 1.05, "<= 1.05x", false, a});
    g_rows.push_back({"latency, Qro job (console stand-in) written in place, polling" + n, Median(s.qroPolling),
                      kPassSleepMs + kPauseMs + q, "ms", 1.05, "<= 1.05x", false, q});
}

// ---------------------------------------------------------------------------
// Bursts of 500 jobs, all renamed in between two listings, in one program
// with ShowMaxItems 500; the window's round trips meanwhile; private bytes
// after every 1,000 jobs, each after a trim: the figure compares the last
// with the first.

struct BurstResult {
    double elapsedMs = 0;
    size_t archived = 0;
    size_t rows = 0;
    size_t logLines = 0;
};

// Private bytes as Wine reports them: PagefileUsage, the commit charge
// (PrivateUsage, its twin on Windows, stays 0 under Wine).
size_t PrivateBytes(DWORD processId)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process) return 0;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    CloseHandle(process);
    return counters.PagefileUsage;
}

// Log lines that name each job of the burst exactly once, in its own form.
size_t CountLogLines(const std::vector<Job>& jobs, bool alarm)
{
    std::set<std::string> expected;
    for (const Job& job : jobs) {
        if (alarm) {
            std::string reference = job.archive.substr(std::strlen(kDone) + 1, 8);
            expected.insert("Alarm: 7001, Ref: " + reference + ", Job: " + job.name + ", Voice: 0, Msg: bench");
        } else {
            expected.insert("Start command qro.exe qmod 1  -s1" + job.name.substr(0, job.name.size() - 4) + " ");
        }
    }
    size_t found = 0;
    std::set<std::string> seen;
    for (const std::string& line : testenv::ReadLines(kLog)) {
        const size_t prefix = sizeof "dd.mm.yyyy, hh:mm:ss, " - 1;
        if (line.size() < prefix) continue;
        std::string message = line.substr(prefix);
        if (expected.count(message) && seen.insert(message).second) ++found;
        else if (expected.count(message)) --found;   // a job logged twice
    }
    return found;
}

BurstResult RunBurst(testenv::DrosmelProcess& program, bool alarm, std::vector<double>& roundTrips)
{
    std::vector<Job> jobs;
    for (size_t i = 0; i < g_burstJobs; ++i) jobs.push_back(alarm ? AlarmJob(++g_jobNumber) : QroJob(++g_jobNumber));
    for (const Job& job : jobs) Stage(job.name, job.content);

    // In step with the watcher: it has just archived a job and now sleeps.
    Job sync = AlarmJob(++g_jobNumber);
    WriteInPlace(sync.name, sync.content);
    double start = WaitForFile(sync.archive, 10000);
    for (const Job& job : jobs) RenameIn(job.name);
    double renamed = NowMs() - start;
    if (renamed > 250) g_notes.push_back("renaming a burst in took " + std::to_string(static_cast<int>(renamed)) + " ms");

    Pinger pinger(program.mainWindow());
    BurstResult result;
    double deadline = start + 3 * static_cast<double>(g_burstJobs) * kPauseMs + 60000;
    // Each look lists the watch directory, so it looks seldom while it is full.
    for (size_t waiting = CountJobsWaiting(); waiting > 0 && NowMs() < deadline; waiting = CountJobsWaiting())
        Sleep(waiting > 10 ? 100 : 2);
    // The last file leaves the watch directory at its move.
    result.elapsedMs = NowMs() - start;
    std::vector<double> trips = pinger.Stop();
    roundTrips.insert(roundTrips.end(), trips.begin(), trips.end());

    for (const Job& job : jobs) result.archived += Exists(job.archive);
    // The row of the last job follows its move. The burst's rows lie on
    // top of the sync job's: the newest row and the 500th are the burst's,
    // the one below them the sync job's, unless the minute timer has just
    // trimmed the list to the burst's 500. (Each row read allocates in the
    // program's address space, so the memory figure is left undisturbed
    // by reading only these.)
    const int burst = static_cast<int>(g_burstJobs);
    program.WaitForRowCount(burst + 1, std::chrono::seconds(10));
    std::set<std::string> names;
    for (const Job& job : jobs) names.insert(job.name);
    const testenv::ListRow newest = program.Row(0), oldest = program.Row(burst - 1), below = program.Row(burst);
    if (newest.columns.size() > 1 && names.count(newest.columns[1]) && oldest.columns.size() > 1 &&
        names.count(oldest.columns[1]) &&
        ((below.columns.size() > 1 && below.columns[1] == sync.name) || program.RowCount() == burst))
        result.rows = g_burstJobs;
    result.logLines = CountLogLines(jobs, alarm);

    // The alarm system takes its hand-off files away, and an archive is
    // cleared now and then; left in place, ten thousand files in one
    // directory make every new name cost a scan under Wine, which matches
    // names without regard to case by reading the directory.
    jobs.push_back(sync);
    for (const Job& job : jobs) {
        DeleteFileA(job.archive.c_str());
        if (job.name[0] != 'a') continue;
        const std::string reference = job.archive.substr(std::strlen(kDone) + 1, 8);
        for (const char* extension : {".l1", ".msg"}) DeleteFileA(("\\lum\\log\\" + reference + extension).c_str());
    }
    return result;
}

void Trim(testenv::DrosmelProcess& program)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(program.mainWindow(), WM_TIMER, 1, 0, SMTO_NORMAL, 10000, &result);
}

void MeasureBurstsAndMemory(int rounds, testenv::DrosmelProcess& program)
{
    std::vector<double> alarmElapsed, qroElapsed, roundTrips;
    BurstResult worstAlarm{0, g_burstJobs, g_burstJobs, g_burstJobs}, worstQro = worstAlarm;
    size_t bytesAfter1000 = 0, bytesAfterAll = 0;
    std::string series;
    double trimMs = 0;
    size_t jobsDone = 0;
    for (int round = 0; round < rounds; ++round) {
        for (bool alarm : {true, false}) {
            Progress("burst of %s jobs", std::to_string(g_burstJobs) + (alarm ? " alarm" : " Qro"));
            BurstResult r = RunBurst(program, alarm, roundTrips);
            (alarm ? alarmElapsed : qroElapsed).push_back(r.elapsedMs);
            BurstResult& worst = alarm ? worstAlarm : worstQro;
            worst.archived = std::min(worst.archived, r.archived);
            worst.rows = std::min(worst.rows, r.rows);
            worst.logLines = std::min(worst.logLines, r.logLines);
            jobsDone += g_burstJobs;
            const double trimStart = NowMs();
            Trim(program);
            trimMs = std::max(trimMs, NowMs() - trimStart);
            Sleep(500);
            if (jobsDone % (2 * g_burstJobs) == 0) {
                size_t bytes = PrivateBytes(program.processId());
                if (jobsDone == 2 * g_burstJobs) bytesAfter1000 = bytes;
                series += (series.empty() ? "" : ", ") + std::to_string(bytes / 1024) + " KiB after " +
                          std::to_string(jobsDone);
            }
        }
    }
    bytesAfterAll = PrivateBytes(program.processId());
    g_notes.push_back("private bytes (PagefileUsage): " + series + " jobs");
    for (bool alarm : {true, false}) {
        std::string each;
        for (double ms : alarm ? alarmElapsed : qroElapsed)
            each += (each.empty() ? "" : ", ") + std::to_string(static_cast<int>(ms / 100) / 10.0).substr(0, 4);
        g_notes.push_back(std::string(alarm ? "alarm" : "Qro") + " bursts, each in s: " + each);
    }

    const double jobs = static_cast<double>(g_burstJobs);
    const double alarmStarts = jobs * g_starts.alarmMs, qroStarts = jobs * g_starts.qroMs;
    const double designFloor = jobs * kPauseMs + kPassSleepMs;
    auto label = [&](const char* kind, const BurstResult& w, size_t runs) {
        return "burst of " + std::to_string(g_burstJobs) + " " + kind + " jobs: " + std::to_string(w.archived) +
               " archived, " +
               std::to_string(w.rows) + " rows, " + std::to_string(w.logLines) + " lines (median of " +
               std::to_string(runs) + ")";
    };
    auto complete = [](const BurstResult& w) {
        return w.archived == g_burstJobs && w.rows == g_burstJobs && w.logLines == g_burstJobs;
    };
    g_rows.push_back({label("alarm", worstAlarm, alarmElapsed.size()), Median(alarmElapsed), designFloor + alarmStarts,
                      "ms", complete(worstAlarm) ? 1.05 : 0.0, "<= 1.05x", false, alarmStarts});
    g_rows.push_back({label("Qro", worstQro, qroElapsed.size()), Median(qroElapsed), designFloor + qroStarts, "ms",
                      complete(worstQro) ? 1.05 : 0.0, "<= 1.05x", false, qroStarts});
    g_rows.push_back({"window WM_NULL round trip during the bursts, p99 (" + std::to_string(roundTrips.size()) +
                          " sends)",
                      Percentile(roundTrips, 0.99), 0, "ms", 16, "<= 16 ms", false});
    g_rows.push_back({"window WM_NULL round trip during the bursts, max", Percentile(roundTrips, 1.0), 0, "ms", 0, "-",
                      true});
    g_rows.push_back({"window busy in the minute trim of the burst's rows to 500, max", trimMs, 0, "ms", 0, "-",
                      true});
    g_rows.push_back({"private KiB after " + std::to_string(jobsDone) + " jobs vs after " +
                          std::to_string(2 * g_burstJobs) + " (ShowMaxItems 500)",
                      static_cast<double>(bytesAfterAll) / 1024, static_cast<double>(bytesAfter1000) / 1024, "KiB",
                      1.01, "<= 1.01x", false});
}

// ---------------------------------------------------------------------------
// Idle polling: the program's CPU time over 60 s in the polling state,
// beside a process that only scans the directory every 300 ms.
//
// Wine answers GetProcessTimes for another process with the caller's own
// times, so both are read from the host's /proc through drive Z:: the Wine
// process of this drive whose command line holds the image.

std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    fclose(file);
    return bytes;
}

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// The host process id of the newest Wine process of this drive whose
// command line holds `image`; 0 when none.
long FindHostProcess(const std::string& image)
{
    char record[MAX_PATH] = {};
    GetEnvironmentVariableA("STANDIN_RECORD", record, sizeof record);
    const std::string mark = std::string("STANDIN_RECORD=") + record;
    long found = 0;
    unsigned long long newest = 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
        const std::string dir = std::string("Z:\\proc\\") + entry.cFileName;
        std::string command = ReadWholeFile(dir + "\\cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (Lower(command).find(Lower(image)) == std::string::npos) continue;
        std::string environment = ReadWholeFile(dir + "\\environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        if ((environment + "\n").find(mark + "\n") == std::string::npos) continue;
        std::string stat = ReadWholeFile(dir + "\\stat");
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        // Field 22, the start time, is the 20th after the name.
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < stat.size()) {
            size_t end = stat.find(' ', at);
            if (end == std::string::npos) end = stat.size();
            fields.push_back(stat.substr(at, end - at));
            at = end + 1;
        }
        if (fields.size() < 20) continue;
        unsigned long long started = std::strtoull(fields[19].c_str(), nullptr, 10);
        if (started >= newest) {
            newest = started;
            found = std::strtol(entry.cFileName, nullptr, 10);
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

// CPU time of a host process: the sum over its threads of the first field
// of their schedstat, nanoseconds on a CPU.
double HostCpuMs(long pid)
{
    const std::string tasks = "Z:\\proc\\" + std::to_string(pid) + "\\task";
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((tasks + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return -1;
    double ns = 0;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
        ns += std::strtod(ReadWholeFile(tasks + "\\" + entry.cFileName + "\\schedstat").c_str(), nullptr);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return ns / 1e6;
}

int ReferenceLoop()
{
    for (;;) {
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA("\\lum\\start.\\*.job", &data);
        if (search != INVALID_HANDLE_VALUE) {
            while (FindNextFileA(search, &data)) {
            }
            FindClose(search);
        }
        Sleep(300);
    }
}

void MeasureIdle(int runs, DWORD durationMs)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::vector<double> programMs, referenceMs;
    for (int run = 0; run < runs; ++run) {
        Progress("idle polling for %s ms", std::to_string(durationMs));
        // A fresh program, brought into the polling state by one job.
        WriteSettings(500);
        ResetDrive();
        testenv::DrosmelProcess program;
        if (!program.StartAndWait()) continue;
        Job job = AlarmJob(++g_jobNumber);
        WriteInPlace(job.name, job.content);
        WaitForFile(job.archive, 10000);
        Sleep(1000);

        std::string command = "\"" + std::string(self) + "\" --reference-loop";
        std::vector<char> line(command.begin(), command.end());
        line.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION reference = {};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &reference))
            continue;
        Sleep(1000);
        long programPid = FindHostProcess("\\bin\\drosmel.exe");
        long referencePid = FindHostProcess("--reference-loop");
        double programBefore = HostCpuMs(programPid), referenceBefore = HostCpuMs(referencePid);
        Sleep(durationMs);
        double programAfter = HostCpuMs(programPid), referenceAfter = HostCpuMs(referencePid);
        TerminateProcess(reference.hProcess, 0);
        WaitForSingleObject(reference.hProcess, 5000);
        CloseHandle(reference.hThread);
        CloseHandle(reference.hProcess);
        program.Exit();
        if (programPid == 0 || referencePid == 0 || programBefore < 0 || referenceBefore < 0) {
            g_notes.push_back("an idle run could not find its processes in /proc");
            continue;
        }
        programMs.push_back(programAfter - programBefore);
        referenceMs.push_back(referenceAfter - referenceBefore);
    }
    g_rows.push_back({"idle polling CPU over " + std::to_string(durationMs / 1000) +
                          " s vs a loop that scans every 300 ms (median of " + std::to_string(programMs.size()) + ")",
                      Median(programMs), Median(referenceMs), "ms", 1.10, "<= 1.10x", false});
}

// ---------------------------------------------------------------------------
// WinExec waits until a started GUI program is idle. The drosmel.exe in
// \guibin finds the slow GUI "qro.exe" beside it first.

void MeasureSlowGui()
{
    Progress("%sQro jobs with a GUI program slow to reach its message loop", "");
    WriteSettings(10000);
    ResetDrive();
    testenv::DrosmelProcess program;
    if (!program.StartAndWait(testenv::Drive() + "\\guibin\\drosmel.exe")) {
        g_notes.push_back("the GUI stand-in run could not start drosmel.exe");
        return;
    }
    Job sync = AlarmJob(++g_jobNumber);
    WriteInPlace(sync.name, sync.content);
    if (WaitForFile(sync.archive, 10000) < 0) return;

    std::vector<double> latency, roundTrips;
    for (int i = 0; i < 3; ++i) {
        Pinger pinger(program.mainWindow());
        Job qro = QroJob(++g_jobNumber);
        double dropped = WriteInPlace(qro.name, qro.content);
        double seen = WaitForFile(qro.archive, 40000);
        // The job behind it waits for the start too.
        Job next = AlarmJob(++g_jobNumber);
        WriteInPlace(next.name, next.content);
        WaitForFile(next.archive, 40000);
        std::vector<double> trips = pinger.Stop();
        roundTrips.insert(roundTrips.end(), trips.begin(), trips.end());
        if (seen > 0) latency.push_back(seen - dropped);
    }
    g_rows.push_back({"latency, Qro job whose GUI program idles after 3 s, polling (median of " +
                          std::to_string(latency.size()) + ")",
                      Median(latency), kPassSleepMs + kPauseMs, "ms", 0, "-", true});
    g_rows.push_back({"window WM_NULL round trip meanwhile, p99", Percentile(roundTrips, 0.99), 0, "ms", 50,
                      "<= 50 ms", false});

    // The window starts Notepad itself: Show Logfile, with a Notepad that
    // idles only after 3 s. Wine's wait for the idle serves sent messages,
    // so WM_NULL comes back at once; a posted message shows the stall.
    Pinger pinger(program.mainWindow());
    Sleep(200);
    testenv::PressButton(program.mainWindow(), kShowLogfileButton);
    Sleep(100);
    const double posted = PostedRoundTripMs(program.jobList());
    Sleep(1000);
    roundTrips = pinger.Stop();
    g_rows.push_back({"window WM_NULL round trip, Show Logfile with a Notepad that idles after 3 s, max",
                      Percentile(roundTrips, 1.0), 0, "ms", 0, "-", true});
    g_rows.push_back({"window posted-message round trip meanwhile (input, paint)", posted, 0, "ms", 0, "-", true});
    program.Exit();
}

// The program of the bursts: ShowMaxItems 500 on a fresh \lum.
bool StartForBursts(testenv::DrosmelProcess& program)
{
    WriteSettings(500);
    ResetDrive();
    if (program.StartAndWait()) return true;
    fprintf(stderr, "bench: drosmel.exe did not show its window\n");
    return false;
}

int RunBurstsOnly(size_t jobs)
{
    g_burstJobs = jobs;
    testenv::DrosmelProcess program;
    if (!StartForBursts(program)) return 1;
    MeasureBareStarts(10);
    std::vector<double> roundTrips;
    for (bool alarm : {true, false}) {
        BurstResult r = RunBurst(program, alarm, roundTrips);
        const double floor = static_cast<double>(jobs) * (kPauseMs + (alarm ? g_starts.alarmMs : g_starts.qroMs)) +
                             kPassSleepMs;
        printf("burst of %zu %s jobs: %.0f ms, floor %.0f ms, ratio %.3f; %zu archived, %zu rows, %zu lines\n", jobs,
               alarm ? "alarm" : "Qro", r.elapsedMs, floor, r.elapsedMs / floor, r.archived, r.rows, r.logLines);
    }
    printf("WM_NULL round trip p99 %.0f ms, max %.0f ms (%zu sends)\n", Percentile(roundTrips, 0.99),
           Percentile(roundTrips, 1.0), roundTrips.size());
    program.Exit();
    return 0;
}

int RunRoundsOnly(int rounds)
{
    testenv::DrosmelProcess program;
    if (!StartForBursts(program)) return 1;
    MeasureBareStarts(20);
    MeasureBurstsAndMemory(rounds, program);
    program.Exit();
    PrintTable();
    return 0;
}

int RunBench(bool quick)
{
    if (quick) g_burstJobs = 50;
    double start = NowMs();
    printf("drosmel bench: the real drosmel.exe under Wine, window up; floors from the watcher's design\n");
    fflush(stdout);
    ResetDrive();
    MeasureBareStarts(quick ? 5 : 20);
    MeasureLatency(quick ? 1 : 5);
    {
        testenv::DrosmelProcess program;
        if (StartForBursts(program)) {
            // Ten rounds of an alarm and a Qro burst: 10,000 jobs.
            MeasureBurstsAndMemory(quick ? 1 : 10, program);
            program.Exit();
        } else {
            g_notes.push_back("drosmel.exe did not show its window for the bursts");
        }
    }
    MeasureIdle(quick ? 1 : 3, quick ? 10000 : 60000);
    MeasureSlowGui();
    g_notes.push_back("each burst's archives and hand-off files are removed after it (with them left in place, "
                      "the alarm bursts slow down as \\lum\\log and the done directory fill up: Wine looks up a "
                      "new name by reading the whole directory)");
    g_notes.push_back("the trim is the window's own WM_TIMER handler, sent by the bench after each burst instead "
                      "of waiting for the minute timer");
    g_notes.push_back("CPU times are read from the host's /proc (schedstat of every thread; Wine gives no other "
                      "process's times)");
    char total[64];
    snprintf(total, sizeof total, "the bench took %.0f s", (NowMs() - start) / 1000);
    g_notes.push_back(total);
    PrintTable();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--reference-loop") == 0) return ReferenceLoop();
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof dir, dir);
    if ((dir[0] == 'Z' || dir[0] == 'z') && dir[1] == ':') {
        fprintf(stderr, "bench: refusing to run with the current directory %s on drive Z:\n", dir);
        return 2;
    }
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) return RunRoundsOnly(std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--bursts") == 0) return RunBurstsOnly(std::strtoul(argv[2], nullptr, 10));
    return RunBench(argc == 2 && std::strcmp(argv[1], "--quick") == 0);
}
