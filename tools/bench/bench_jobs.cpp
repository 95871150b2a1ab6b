// The bench's jobs on \lum: their texts, their drops and the signs that
// they were worked, on the harness's folders and files.
#include "tools/bench/bench_jobs.h"

#include <windows.h>

#include <cstdio>
#include <set>

#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"

namespace bench {

using testenv::kLum;

// Each figure is the difference of two of these readings, so only their distance matters, not the
// value itself.
double NowMs()
{
    // Set up on the first call only: the counter's frequency stays fixed while the system runs.
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // Worked in floating point to keep fractions of a millisecond: 25,000,000 ticks at 10,000,000
    // a second give 2500.0.
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Progress(const std::string& text)
{
    fprintf(stderr, "%s\n", text.c_str());
    fflush(stderr);
}

namespace {

struct Setting {
    const char* key;
    std::string value;
};

// The settings of every drosmel of the bench, this prefix's and a peer's.
std::vector<Setting> BenchSettings(int showMaxItems)
{
    // WatchTimeout goes out in whole seconds: 2000.0 / 1000 is cast to int to give "2", where the
    // double would print as "2.000000".
    return {{"WatchDir", kLum.watch},
            {"WatchFile", "*.job"},
            {"DoneDir", kLum.done},
            {"ErrorDir", kLum.error},
            {"WatchTimeout", std::to_string(static_cast<int>(kWatchTimeoutMs / 1000))},
            {"ShowMaxItems", std::to_string(showMaxItems)}};
}

}  // namespace

void WriteSettings(int showMaxItems)
{
    // The profile call below replaces only the keys it is given, so any other key in an old file
    // would stay in force.
    testenv::DeleteSettingsFile();
    for (const Setting& setting : BenchSettings(showMaxItems))
        WritePrivateProfileStringA("Config", setting.key, setting.value.c_str(), "drosmel.ini");
}

std::string SettingsText(int showMaxItems)
{
    std::string text = "[Config]\r\n";
    for (const Setting& setting : BenchSettings(showMaxItems))
        text += std::string(setting.key) + "=" + setting.value + "\r\n";
    return text;
}

void ResetDrive()
{
    testenv::RemoveTree("\\lum");
    for (const std::string& dir : {kLum.done, kLum.error, kLum.log}) testenv::MakeDirs(dir);
    // A job left staged by a run that failed must not come in with the next.
    testenv::ResetDir(kLum.stage);
}

namespace {

// Shared by both kinds of job and raised before use: the first job gets 1000001. The seven digits
// fill the %07d of a reference.
int g_jobNumber = 1000000;

}  // namespace

// The first call gives a1000001.job with reference B1000001, archived as B1000001_a1000001.job.
// CountLogLines spells out the same key 7001 and message "bench", so a change here needs one
// there.
Job NextAlarmJob()
{
    const int number = ++g_jobNumber;
    char reference[16];
    snprintf(reference, sizeof reference, "B%07d", number);
    const std::string name = "a" + std::to_string(number) + ".job";
    return {name, testenv::CrLf(std::string("[Alarm]\nAlarmKey=7001\nRefNbr=") + reference + "\nMsg=bench\n"),
            kLum.done + "\\" + reference + "_" + name, reference};
}

// With no reference the archive's name starts at the underscore: q1000002.job becomes
// _q1000002.job. The stem also goes into s1, which is how CountLogLines tells one Qro job's line
// from another's.
Job NextQroJob()
{
    const std::string stem = "q" + std::to_string(++g_jobNumber);
    return {stem + ".job", testenv::CrLf("[Qro]\nProgram=qmod\ns1=" + stem + "\n"), kLum.done + "\\_" + stem + ".job",
            {}};
}

double WriteInPlace(const Job& job)
{
    testenv::WriteJobInPlace(job.name, job.content);
    return NowMs();
}

double DropRenamed(const Job& job)
{
    testenv::DropJob(job.name, job.content);
    return NowMs();
}

void Stage(const Job& job)
{
    testenv::StageJob(job.name, job.content);
}

void RenameIn(const Job& job)
{
    // Only the name is passed on, so the same job must have gone through Stage before.
    testenv::RenameJobIn(job.name);
}

double WaitForFile(const std::string& path, double limitMs)
{
    double deadline = NowMs() + limitMs;
    // The file is looked for before the clock, so even a limit of 0 gets one look.
    while (!testenv::Exists(path)) {
        if (NowMs() > deadline) return -1;
        // Looked for without a pause, a file in the watch directory's done
        // folder wakes the watcher's change notification under Wine, which
        // would then measure a polling watcher.
        Sleep(1);
    }
    return NowMs();
}

size_t CountJobsWaiting()
{
    size_t count = 0;
    const std::string extension = ".job";
    // The length test comes first because the subtraction is unsigned and would wrap on a shorter
    // name.
    for (const std::string& name : testenv::ListDir(kLum.watch))
        if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(),
                                                          extension) == 0)
            ++count;
    return count;
}

size_t CountLogLines(const std::vector<Job>& jobs, bool alarm)
{
    std::set<std::string> expected;
    for (const Job& job : jobs) {
        // Messages are compared whole, so these must match to the character, down to the space
        // that ends the Qro line. Cutting four characters turns q1000002.job into q1000002.
        if (alarm)
            expected.insert("Alarm: 7001, Ref: " + job.reference + ", Job: " + job.name + ", Voice: 0, Msg: bench");
        else
            expected.insert("Start command qro.exe qmod 1  -s1" + job.name.substr(0, job.name.size() - 4) + " ");
    }
    size_t found = 0;
    std::set<std::string> seen;
    for (const std::string& message : testenv::LogMessages()) {
        // A job's first line adds one and a repeat takes one off: 50 jobs with one of them logged
        // twice give 49. Lines of other jobs, such as a burst's sync job, change nothing.
        if (expected.count(message) && seen.insert(message).second) ++found;
        else if (expected.count(message)) --found;
    }
    return found;
}

namespace {

// The log's size now; 0 while there is none.
unsigned long long LogSize()
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(kLum.logFile.c_str(), GetFileExInfoStandard, &data)) return 0;
    // Widened before the shift, as a 32-bit value can't be shifted by 32: high 1 and low 5 make
    // 4294967301.
    return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

}  // namespace

// Make the follower before the step whose line is awaited, as StandBy does before it starts the
// peer; lines already in the log are passed over.
LogFollower::LogFollower() : m_offset(LogSize()) {}

std::vector<std::string> LogFollower::NewLines()
{
    std::vector<std::string> lines;
    const unsigned long long size = LogSize();
    if (size <= m_offset) return lines;
    // Shared as the watcher's own writer shares it, which appends meanwhile.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file =
        CreateFileA(kLum.logFile.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(m_offset);
    std::string bytes(static_cast<size_t>(size - m_offset), '\0');
    DWORD read = 0;
    if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
        ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        // Moves on by the bytes really read, so whatever a short or failed read leaves is picked
        // up at the next look.
        m_offset += read;
        m_partial.append(bytes, 0, read);
    }
    CloseHandle(file);
    // A line caught half written waits in m_partial for its end: "one\ntw" yields "one" and keeps
    // "tw".
    for (size_t end = m_partial.find('\n'); end != std::string::npos; end = m_partial.find('\n')) {
        lines.push_back(m_partial.substr(0, end));
        m_partial.erase(0, end + 1);
    }
    return lines;
}

double LogFollower::WaitForLine(const std::string& text, double limitMs)
{
    const double deadline = NowMs() + limitMs;
    for (;;) {
        // NewLines hands out each line once, so lines that came in the same look as the match are
        // gone for a later wait.
        for (const std::string& line : NewLines())
            if (line.find(text) != std::string::npos) return NowMs();
        if (NowMs() > deadline) return -1;
        Sleep(1);
    }
}

void RemoveWorkedFiles(const std::vector<Job>& jobs)
{
    for (const Job& job : jobs) {
        DeleteFileA(job.archive.c_str());
        // Without a reference the paths below would name no job's files, only bare extensions in
        // the log folder.
        if (job.reference.empty()) continue;
        for (const char* extension : {".l1", ".msg"})
            DeleteFileA((kLum.log + "\\" + job.reference + extension).c_str());
    }
}

}  // namespace bench
