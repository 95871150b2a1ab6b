// Faults and bad input against the watcher, with real files and directories:
// odd job files and names, missing or unwritable directories, archive names
// taken, files that vanish or cannot leave, and settings changed while jobs
// flow. Whatever happens: no crash, no hang, no text past its capacity, and
// every job archived, refused or accounted for by one log line.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "jobs/job_list_window.h"
#include "jobs/watcher.h"
#include "settings/settings_store.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/job_list_window.h"
#include "tests/harness/settings_in_force.h"
#include "tests/harness/test_env.h"

namespace {

using namespace std::chrono;
using testenv::Exists;
using testenv::ListDir;

using testenv::kLum;
using testenv::LogMessages;

const char kAlarmJob[] = "[Alarm]\r\nAlarmKey=7001\r\nMsg=fault\r\n";
const char kQroJob[] = "[Qro]\r\nProgram=qmod\r\n";
const char kInvalidJob[] = "[Nothing]\r\nkey=value\r\n";

std::string Path(const std::string& dir, const std::string& name)
{
    return dir + "\\" + name;
}

std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// Removes a tree whatever its names: some cases leave files whose names
// the ANSI functions cannot reach.
void RemoveTreeW(const std::wstring& path)
{
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileW(path.c_str());
        return;
    }
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..") RemoveTreeW(path + L"\\" + name);
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

class Fault : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::DeleteSettingsFile();
        RemoveTreeW(L"\\lum");
        testenv::MakeDirs("\\lum\\log");
        testenv::MakeDirs(kLum.done);
        testenv::MakeDirs(kLum.error);
        LoadWatchSettings();
        // A time-out of 0: passes follow each other every 300 ms.
        testenv::UseSettings({kLum.watch, "*.job", kLum.done, kLum.error, 0});
        testenv::ClearStandinCalls();
        RecordJobListWindow(m_list.window());
    }
    void TearDown() override { RecordJobListWindow(nullptr); }

    static void Drop(const std::string& name, const std::string& content)
    {
        testenv::DropJob(name, content);
    }
    // Runs `passes` passes on a second thread while this one serves the row sends.
    void RunPasses(JobWatcher& watcher, int passes)
    {
        testenv::RunOnWorkerWhilePumping([&] {
            for (int i = 0; i < passes; ++i) watcher.RunPass();
        });
    }
    // Job files the stand-ins were started for, once each has recorded.
    static size_t WaitForStarts(size_t count)
    {
        testenv::WaitUntil([&] { return testenv::ReadStandinCalls().size() >= count; }, seconds(20));
        return testenv::ReadStandinCalls().size();
    }

    testenv::TestJobListWindow m_list;
};

// ---------------------------------------------------------------------------
// Odd job files and names. Each is dropped alone and three passes run: a job
// is worked at most once, and its log lines are written once, not per pass.

enum class Ends { Done, Error, Stays };

struct BadInputCase {
    const char* label;
    std::wstring name;          // as created, with CreateFileW
    std::string listedName;     // as the ANSI search gives it
    std::function<std::string()> content;
    bool directory;
    Ends ends;
    int rows;
    std::vector<std::string> log;   // regular expressions, in order
    size_t starts;                  // programs started
};

std::string Binary()
{
    std::string bytes;
    uint32_t x = 12345;
    for (int i = 0; i < 4096; ++i) {
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 23);
    }
    return bytes;
}

std::string TenMegabyteAlarm()
{
    return "[Alarm]\r\nAlarmKey=7001\r\nMsg=" + std::string(10 * 1024 * 1024, 'm') + "\r\n";
}

// Every key longer than every capacity (the longest is 2048).
std::string LongAlarm()
{
    std::string job = "[Alarm]\r\nAlarmKey=7001\r\n";
    for (const char* key : {"Msg", "Msg1", "Msg2", "Msg3", "PagMsg", "VoiceFile", "MailMessage", "MailFile", "RefNbr",
                            "StartedBy"})
        job += std::string(key) + "=" + std::string(5000, key[0] == 'M' ? 'm' : 'v') + "\r\n";
    return job;
}

std::string LongQro()
{
    std::string job = "[Qro]\r\nProgram=" + std::string(5000, 'p') + "\r\n";
    for (int n = 1; n <= 9; ++n) job += "s" + std::to_string(n) + "=" + std::string(5000, 's') + "\r\n";
    return job;
}

const std::string k255 = std::string(251, 'n') + ".job";
// The longest name whose every archive path ("X:\lum\start\error\", a
// reference of eight, "_", the name and a number "(9999)") fits MAX_PATH - 1;
// one more character and the job is passed over, as Windows would refuse
// to archive it.
const std::string k225 = std::string(221, 'n') + ".job";
const std::string k226 = std::string(222, 'n') + ".job";

const BadInputCase kBadInput[] = {
    {"Empty", L"empty.job", "empty.job", [] { return std::string(); }, false, Ends::Error, 1,
     {"No valid job type defined"}, 0},
    {"Binary", L"binary.job", "binary.job", Binary, false, Ends::Error, 1, {"No valid job type defined"}, 0},
    {"TenMegabytes", L"huge.job", "huge.job", TenMegabyteAlarm, false, Ends::Done, 1,
     {"Alarm: 7001, Ref: [0-9a-f]{8}, Job: huge.job, Voice: 0, Msg: m{400,}"}, 1},
    {"ValuesLongerThanEveryCapacity", L"long.job", "long.job", LongAlarm, false, Ends::Done, 1,
     {"The specified email file m{79} does not exist",
      "Alarm: 7001, Ref: [0-9a-f]{8}, Job: long.job, Voice: v{79}, Msg: m{300,}"},
     1},
    {"ParametersLongerThanTheCommand", L"longqro.job", "longqro.job", LongQro, false, Ends::Error, 1,
     {R"(Jobfile \\lum\\start\.\\longqro\.job refused: .*)"}, 0},
    {"Name225", Widen(k225), k225, [] { return std::string(kQroJob); }, false, Ends::Done, 1,
     {"Start command qro.exe qmod 1 "}, 1},
    {"Name226", Widen(k226), k226, [] { return std::string(kQroJob); }, false, Ends::Stays, 0,
     {"Jobfile " + k226 + " is passed over: its path is too long"}, 0},
    {"Name255", Widen(k255), k255, [] { return std::string(kQroJob); }, false, Ends::Stays, 0,
     {"Jobfile " + k255 + " is passed over: its path is too long"}, 0},
    {"NameInTheCodePage", L"caf\u00e9.job", "caf\xe9.job", [] { return std::string(kAlarmJob); }, false, Ends::Done, 1,
     {"Alarm: 7001, Ref: [0-9a-f]{8}, Job: caf\xe9\\.job, Voice: 0, Msg: fault"}, 1},
    {"NameOutsideTheCodePage", L"\u4e2d\u6587.job", "??.job", [] { return std::string(kAlarmJob); }, false, Ends::Stays,
     0, {R"(Jobfile \\lum\\start\.\\\?\?\.job is passed over: it cannot be opened \(error \d+\))"}, 0},
    // The search gives a look-alike ("alb.job") that names no file.
    {"NameWithALookAlike", L"a\u0142b.job", "alb.job", [] { return std::string(kAlarmJob); }, false, Ends::Stays, 0,
     {R"(Jobfile \\lum\\start\.\\alb\.job is passed over: it cannot be opened \(error 2\))"}, 0},
    {"DirectoryNamedLikeAJob", L"folder.job", "folder.job", nullptr, true, Ends::Stays, 0, {}, 0},
};

void PrintTo(const BadInputCase& c, std::ostream* out)
{
    *out << c.label;
}

class BadInput : public Fault, public testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInput, IsWorkedAtMostOnceAndAccountedFor)
{
    const BadInputCase& c = GetParam();
    const std::wstring path = Widen(kLum.watch) + L"\\" + c.name;
    if (c.directory) {
        ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    } else {
        testenv::WriteFileBytesW(path, c.content());
    }

    JobWatcher watcher;
    RunPasses(watcher, 3);

    EXPECT_EQ(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES, c.ends == Ends::Stays);
    const std::vector<std::string> done = ListDir(kLum.done);
    const std::vector<std::string> error = ListDir(kLum.error);
    EXPECT_EQ(done.size(), c.ends == Ends::Done ? 1u : 0u);
    EXPECT_EQ(error.size(), c.ends == Ends::Error ? 1u : 0u);
    for (const auto& archived : c.ends == Ends::Done ? done : error) {
        EXPECT_TRUE(archived.size() > c.listedName.size() &&
                    archived.compare(archived.size() - c.listedName.size(), std::string::npos, c.listedName) == 0)
            << archived;
        // Past MAX_PATH the C run-time cannot open the archived file by name.
        if (!c.directory && Path(kLum.done, archived).size() < MAX_PATH) {
            EXPECT_EQ(testenv::ReadFileBytes(Path(c.ends == Ends::Done ? kLum.done : kLum.error, archived)).value_or("?"),
                      c.content());
        }
    }

    ASSERT_EQ(m_list.RowCount(), c.rows);
    if (c.rows == 1) {
        const testenv::ListRow row = m_list.Row(0);
        EXPECT_EQ(row.columns[1], c.listedName);
        EXPECT_EQ(row.image, c.ends == Ends::Done ? 0 : 1);
        const size_t capacities[] = {80, 260, 80, 80, 2048, 80, 80};
        for (size_t i = 0; i < 7; ++i) EXPECT_LT(row.columns[i].size(), capacities[i]) << i;
    }

    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), c.log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_TRUE(std::regex_match(log[i], std::regex(c.log[i]))) << log[i].substr(0, 300);
        EXPECT_LT(log[i].size(), kJobPathCapacity + kArchivePathCapacity + 80u);
    }
    EXPECT_EQ(WaitForStarts(c.starts), c.starts);
}

INSTANTIATE_TEST_SUITE_P(Jobs, BadInput, testing::ValuesIn(kBadInput),
                         [](const testing::TestParamInfo<BadInputCase>& info) { return info.param.label; });

// Capacities hold for the alarm work too: the message file carries the
// message cut to 2047 characters, the command the cut voice file and
// started-by, the row the cut texts.
TEST_F(Fault, ValuesLongerThanEveryCapacityAreCutInEveryOutput)
{
    Drop("long.job", LongAlarm());
    JobWatcher watcher;
    RunPasses(watcher, 1);

    ASSERT_EQ(m_list.RowCount(), 1);
    const testenv::ListRow row = m_list.Row(0);
    EXPECT_EQ(row.columns[4], std::string(2047, 'm'));
    EXPECT_EQ(row.columns[5], std::string(79, 'v'));
    const std::string reference = row.columns[6];
    const std::vector<std::string> msg = testenv::ReadLines("\\lum\\log\\" + reference + ".msg");
    ASSERT_FALSE(msg.empty());
    EXPECT_EQ(msg[0], std::string(2047, 'm'));
    ASSERT_EQ(WaitForStarts(1), 1u);
    const std::string command = testenv::ReadStandinCalls()[0].command;
    EXPECT_NE(command.find(reference + " " + std::string(79, 'v') + " " + std::string(79, 'v') + " alr"),
              std::string::npos)
        << command;
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].size(), kLogMessageCapacity - 1);
}

// ---------------------------------------------------------------------------
// Directories missing or not writable, archive names taken, files that
// cannot leave. Three passes each; the job is worked once.

enum class Where { Done, Error, Deleted, Stays };

struct ArchiveCase {
    const char* label;
    const char* job;
    std::function<void()> setup;
    Where where;
    std::vector<std::string> log;   // regular expressions, in order
};

// A plain file where a directory should be: nothing can be created inside it.
void FileInsteadOf(const std::string& dir)
{
    testenv::RemoveTree(dir);
    testenv::WriteFileBytes(dir, "not a directory");
}

void ReadOnly(const std::string& path)
{
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
}

const char kMovedFailed[] = R"(Jobfile \\lum\\start\.\\job\.job could not be moved to .*)";
const char kNotDeleted[] =
    R"(Jobfile \\lum\\start\.\\job\.job could not be deleted either; it is not worked again until it changes)";
const char kQroStarted[] = "Start command qro.exe qmod 1 ";
const char kDoneMadeAgain[] = R"(Archive directory \\lum\\start\\done was missing; it is created again)";
const char kErrorMadeAgain[] = R"(Archive directory \\lum\\start\\error was missing; it is created again)";

const ArchiveCase kArchiveCases[] = {
    {"DoneDirectoryMissing", kQroJob, [] { testenv::RemoveTree(kLum.done); }, Where::Done, {kQroStarted, kDoneMadeAgain}},
    {"DoneDirectoryNotWritable", kQroJob, [] { FileInsteadOf(kLum.done); }, Where::Deleted, {kQroStarted, kMovedFailed}},
    // A read-only attribute on a directory does not keep files out of it.
    {"DoneDirectoryReadOnly", kQroJob, [] { ReadOnly(kLum.done); }, Where::Done, {kQroStarted}},
    {"ErrorDirectoryMissing", kInvalidJob, [] { testenv::RemoveTree(kLum.error); }, Where::Error,
     {"No valid job type defined", kErrorMadeAgain}},
    {"ErrorDirectoryReadOnly", kInvalidJob, [] { ReadOnly(kLum.error); }, Where::Error, {"No valid job type defined"}},
    // Without a log directory the alarm is still started and done; its
    // hand-off files cannot be opened and its lines are dropped.
    {"LogDirectoryMissing", kAlarmJob, [] { testenv::RemoveTree("\\lum\\log"); }, Where::Done, {}},
    {"LogDirectoryNotWritable", kQroJob, [] { FileInsteadOf("\\lum\\log"); }, Where::Done, {}},
    {"LogDirectoryReadOnly", kQroJob, [] { ReadOnly("\\lum\\log"); }, Where::Done, {kQroStarted}},
    {"WatchDirectoryReadOnly", kQroJob, [] { ReadOnly(kLum.watch); }, Where::Done, {kQroStarted}},
    // A taken archive name gives a numbered one; the older file stays.
    {"ArchiveNameTaken", kQroJob, [] { testenv::WriteFileBytes(Path(kLum.done, "_job.job"), "older"); }, Where::Done,
     {kQroStarted}},
    {"AlarmArchiveNameTaken", "[Alarm]\r\nAlarmKey=7001\r\nRefNbr=ABCDEFGH\r\n",
     [] { testenv::WriteFileBytes(Path(kLum.done, "ABCDEFGH_job.job"), "older"); }, Where::Done,
     {"Alarm: 7001, Ref: ABCDEFGH, Job: job.job, Voice: 0, Msg: "}},
    // Read-only, and its archive directory cannot be made: it can be neither
    // moved nor deleted.
    {"ReadOnlyJobWhoseMoveFails", kQroJob,
     [] {
         FileInsteadOf(kLum.done);
         ReadOnly("\\lum\\start\\job.job");
     },
     Where::Stays, {kQroStarted, kMovedFailed, kNotDeleted}},
};

void PrintTo(const ArchiveCase& c, std::ostream* out)
{
    *out << c.label;
}

class ArchiveFault : public Fault, public testing::WithParamInterface<ArchiveCase> {};

TEST_P(ArchiveFault, IsWorkedOnceAndAccountedFor)
{
    const ArchiveCase& c = GetParam();
    Drop("job.job", c.job);
    c.setup();
    // What the archive directories held before: left as it was.
    std::map<std::string, std::string> before;
    for (const std::string& dir : {kLum.done, kLum.error}) {
        for (const std::string& name : ListDir(dir))
            before[Path(dir, name)] = testenv::ReadFileBytes(Path(dir, name)).value_or("");
    }

    JobWatcher watcher;
    RunPasses(watcher, 3);

    const std::string job = "\\lum\\start\\job.job";
    EXPECT_EQ(Exists(job), c.where == Where::Stays);
    if (c.where == Where::Stays) {
        EXPECT_EQ(testenv::ReadFileBytes(job).value_or("?"), c.job);
    }
    auto archivedIn = [&](const std::string& dir) {
        size_t found = 0;
        for (const std::string& name : ListDir(dir)) {
            auto older = before.find(Path(dir, name));
            if (older != before.end()) {
                EXPECT_EQ(testenv::ReadFileBytes(older->first).value_or("?"), older->second) << name;
                continue;
            }
            EXPECT_EQ(testenv::ReadFileBytes(Path(dir, name)).value_or("?"), c.job) << name;
            ++found;
        }
        return found;
    };
    EXPECT_EQ(archivedIn(kLum.done), c.where == Where::Done ? 1u : 0u);
    EXPECT_EQ(archivedIn(kLum.error), c.where == Where::Error ? 1u : 0u);
    EXPECT_EQ(m_list.RowCount(), 1);

    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), c.log.size());
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_TRUE(std::regex_match(log[i], std::regex(c.log[i]))) << log[i];
    const size_t starts = std::string(c.job).find("[Nothing]") == 0 ? 0u : 1u;
    EXPECT_EQ(WaitForStarts(starts), starts);
    SetFileAttributesA(job.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Directories, ArchiveFault, testing::ValuesIn(kArchiveCases),
                         [](const testing::TestParamInfo<ArchiveCase>& info) { return info.param.label; });

TEST_F(Fault, AMissingWatchDirectoryOnlyWaits)
{
    testenv::UseSettings({"\\lum\\absent", "*.job", kLum.done, kLum.error, 1});
    JobWatcher watcher;
    auto start = steady_clock::now();
    RunPasses(watcher, 2);
    EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2 * (1000 + 300) - 100);
    EXPECT_FALSE(Exists("\\lum\\absent"));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Watch directory \\lum\\absent not found"});
}

// The directory search listed the file; by the time it is probed another
// process has taken it away.
TEST_F(Fault, AJobDeletedBetweenTheListingAndTheProbeIsPassedOverWithOneLine)
{
    Drop("vanish.job", kAlarmJob);
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("\\lum\\start.\\vanish.job", &entry);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    ASSERT_TRUE(DeleteFileA("\\lum\\start\\vanish.job"));

    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] { watcher.WorkEntry(entry); });

    EXPECT_EQ(m_list.RowCount(), 0);
    EXPECT_TRUE(ListDir(kLum.done).empty());
    EXPECT_TRUE(ListDir(kLum.error).empty());
    EXPECT_EQ(LogMessages(), std::vector<std::string>{
                                 "Jobfile \\lum\\start.\\vanish.job is passed over: it cannot be opened (error 2)"});
    EXPECT_EQ(WaitForStarts(0), 0u);
}

// What another program does to the job file after the probe found it ready
// and before its keys are read: run as the watcher's work begins, between
// the two steps.
std::function<void(const char* jobPath)> g_betweenProbeAndReads;
JobOutcome ActBetweenProbeAndReads(const char* jobPath, const char* entryName, const WorkContext& context)
{
    if (g_betweenProbeAndReads) g_betweenProbeAndReads(jobPath);
    return WorkJob(jobPath, entryName, context);
}

// A second reader or a scanner that takes the file for itself, a program
// that deletes it or one that writes it, at that moment, would leave the
// reads nothing: the job would be archived as invalid, or a false row and
// lines would follow. The watcher keeps the file open for reading from the
// probe through the reads, so none of them gets in, and the job is worked
// whole.
TEST_F(Fault, NothingDoneToTheJobFileBetweenTheProbeAndTheReadsLosesTheJob)
{
    struct Act {
        const char* label;
        std::function<bool(const std::string& path)> tryIt;   // true when it got through
    };
    const Act acts[] = {
        {"held alone", [](const std::string& path) {
             HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
             if (file == INVALID_HANDLE_VALUE) return false;
             // Held through the reads, as a scan would.
             Sleep(50);
             CloseHandle(file);
             return true;
         }},
        {"deleted", [](const std::string& path) { return DeleteFileA(path.c_str()) != 0; }},
        {"written", [](const std::string& path) {
             HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
             if (file == INVALID_HANDLE_VALUE) return false;
             CloseHandle(file);
             return true;
         }},
    };
    for (const Act& act : acts) {
        SCOPED_TRACE(act.label);
        testenv::ClearStandinCalls();
        const std::string name = std::string("race_") + act.label[0] + ".job";
        Drop(name, kAlarmJob);
        bool gotThrough = true;
        g_betweenProbeAndReads = [&](const char* jobPath) { gotThrough = act.tryIt(jobPath); };
        JobWatcher watcher(ActBetweenProbeAndReads);
        RunPasses(watcher, 1);
        g_betweenProbeAndReads = nullptr;
        EXPECT_FALSE(gotThrough);
        EXPECT_FALSE(Exists(Path(kLum.watch, name)));
        EXPECT_EQ(WaitForStarts(1), 1u);
    }
    EXPECT_EQ(ListDir(kLum.done).size(), 3u);
    EXPECT_TRUE(ListDir(kLum.error).empty());
    for (const std::string& line : LogMessages()) EXPECT_EQ(line.rfind("Alarm: 7001, Ref: ", 0), 0u) << line;
    EXPECT_EQ(m_list.RowCount(), 3);
}

// A job file another program takes away after its reads, which no guard
// can keep out (here the host's delete; on a share, another machine's):
// the job, already worked, gets one line that its file was gone, no delete
// is tried, and nothing of the file is remembered, so an identical file
// later (its very times included) is a new job.
bool g_deleteAfterReads = false;
JobOutcome DeletedAfterItsReads(const char* jobPath, const char* entryName, const WorkContext& context)
{
    JobOutcome outcome = WorkJob(jobPath, entryName, context);
    if (g_deleteAfterReads) {
        g_deleteAfterReads = false;
        const std::string path = Path(kLum.watch, entryName);
        EXPECT_TRUE(testenv::RunOnHost("Z:\\bin\\rm -f \"" + testenv::HostPath(path) + "\"",
                                       [&path] { return !Exists(path); }));
    }
    return outcome;
}

TEST_F(Fault, AJobFileGoneBeforeItsMoveGetsOneLineAndIsNotRemembered)
{
    ASSERT_FALSE(testenv::HostDrive().empty());
    Drop("gone.job", kQroJob);
    const std::string path = Path(kLum.watch, "gone.job");
    FILETIME created = {}, written = {};
    {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        GetFileTime(file, &created, nullptr, &written);
        CloseHandle(file);
    }
    g_deleteAfterReads = true;
    JobWatcher watcher(DeletedAfterItsReads);
    RunPasses(watcher, 1);
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(ListDir(kLum.done).empty());
    ASSERT_EQ(m_list.RowCount(), 1);
    EXPECT_EQ(m_list.Row(0).image, 0);   // its program was started
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                                 kQroStarted, "Jobfile \\lum\\start.\\gone.job was gone before it could be archived"}));

    // The same file again, with the very times of the first.
    testenv::WriteFileBytes(path, kQroJob);
    HANDLE copy = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(copy, INVALID_HANDLE_VALUE);
    SetFileTime(copy, &created, nullptr, &written);
    CloseHandle(copy);
    RunPasses(watcher, 1);
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_gone.job"});
    EXPECT_EQ(WaitForStarts(2), 2u);
    EXPECT_EQ(m_list.RowCount(), 2);
}

// A name whose path is too long for Windows is passed over with one line;
// once it is gone from a listing that ran to its end, it is forgotten like
// every other name, although its path cannot be asked about: the same name
// made again (its very times included) is told again.
TEST_F(Fault, ANameWhosePathIsTooLongIsForgottenOnceGoneAndToldAgain)
{
    const std::wstring path = Widen(kLum.watch) + L"\\" + Widen(k255);
    const std::wstring longForm = L"\\\\?\\" + Widen(testenv::Drive()) + path;
    testenv::WriteFileBytesW(path, kQroJob);
    FILETIME created = {}, written = {};
    {
        HANDLE file = CreateFileW(longForm.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        GetFileTime(file, &created, nullptr, &written);
        CloseHandle(file);
    }
    const std::string told = "Jobfile " + k255 + " is passed over: its path is too long";
    JobWatcher watcher;
    RunPasses(watcher, 2);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{told});

    ASSERT_TRUE(DeleteFileW(longForm.c_str()));
    RunPasses(watcher, 1);
    testenv::WriteFileBytesW(path, kQroJob);
    HANDLE copy = CreateFileW(longForm.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(copy, INVALID_HANDLE_VALUE);
    SetFileTime(copy, &created, nullptr, &written);
    CloseHandle(copy);
    RunPasses(watcher, 2);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{told, told}));
    EXPECT_EQ(m_list.RowCount(), 0);
    DeleteFileW(longForm.c_str());
}

// ---------------------------------------------------------------------------
// The Settings dialog puts new values into force from the user-interface
// thread while the watcher works 500 jobs. Every job ends in one of the
// archive directories in force at its pass's start, whole; none is lost to
// a torn path.

TEST_F(Fault, SettingsChangedWhile500JobsFlowLoseNoJob)
{
    struct Values {
        const char *watchFile, *done, *error;
        int timeout, rows;
    };
    const Values sets[] = {
        {"*.job", "\\lum\\done_a", "\\lum\\error_a", 0, 500},
        {"*.*", "\\lum\\start\\done_b_under_a_much_longer_name", "\\lum\\e", 1, 400},
    };
    for (const Values& v : sets) {
        testenv::MakeDirs(v.done);
        testenv::MakeDirs(v.error);
    }
    const int kJobs = 500;
    for (int i = 0; i < kJobs; ++i) Drop("j" + std::to_string(1000 + i) + ".job", i % 2 ? kQroJob : kInvalidJob);

    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread dialog([&] {
        while (!stop) {
            const Values& v = sets[changes % 2];
            testenv::UseSettings({kLum.watch, v.watchFile, v.done, v.error, v.timeout, v.rows});
            ++changes;
            std::this_thread::sleep_for(milliseconds(7));
        }
    });
    JobWatcher watcher;
    auto start = steady_clock::now();
    testenv::RunOnWorkerWhilePumping([&] {
        while (steady_clock::now() - start < seconds(400)) {
            watcher.RunPass();
            std::vector<std::string> left = ListDir(kLum.watch);
            if (left.size() <= 4) break;   // done, error, done_b_..., drosmel.lock
        }
    });
    stop = true;
    dialog.join();
    EXPECT_GT(changes.load(), 100);

    // Each job is archived in a folder in force as its steps began, those
    // before the first change included, and only ever in its kind's.
    const Values inForce[] = {sets[0], sets[1], {"*.job", kLum.done.c_str(), kLum.error.c_str(), 0, 500}};
    std::map<std::string, int> seen;
    for (const Values& v : inForce) {
        for (const char* dir : {v.done, v.error}) {
            for (const std::string& archived : ListDir(dir)) {
                ASSERT_EQ(archived.size(), 1u + 5 + 4 + (dir == v.done ? 0 : 8)) << archived;
                const std::string name = archived.substr(archived.size() - 9);
                const int index = std::stoi(name.substr(1, 4)) - 1000;
                EXPECT_EQ(dir == v.done, index % 2 == 1) << archived;
                EXPECT_EQ(testenv::ReadFileBytes(Path(dir, archived)).value_or("?"),
                          index % 2 ? kQroJob : kInvalidJob);
                ++seen[name];
            }
        }
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kJobs));
    for (const auto& [name, count] : seen) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(m_list.RowCount(), kJobs);

    size_t invalidLines = 0, startLines = 0;
    for (const std::string& line : LogMessages()) {
        if (line == "No valid job type defined") ++invalidLines;
        else if (line == kQroStarted) ++startLines;
        else ADD_FAILURE() << line;
    }
    EXPECT_EQ(invalidLines, kJobs / 2u);
    EXPECT_EQ(startLines, kJobs / 2u);
}

}  // namespace
