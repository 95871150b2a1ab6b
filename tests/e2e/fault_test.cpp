// Faults against the real drosmel.exe. Ended by force in the middle of a
// burst and started again: every job file is handled exactly once or still
// waits, whole, and the next run works what was left; killed at random
// instants, again and again, no job is ever archived without its program's
// start. Then hostile settings, names and writers, one table: each fault
// with its reproduction, the sound behaviour, and a normal job afterwards.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/folder_alias.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

struct Job {
    std::string name;
    std::string content;
};

// Alarm and Qro jobs by turns, each with contents of its own.
std::vector<Job> MakeBurst(int count)
{
    std::vector<Job> jobs;
    for (int i = 0; i < count; ++i) {
        const std::string stem = "k" + std::to_string(100 + i);
        if (i % 2 == 0) {
            jobs.push_back({stem + ".job", "[Alarm]\r\nAlarmKey=7001\r\nRefNbr=C00001" + std::to_string(10 + i % 90) +
                                               "\r\nMsg=burst " + stem + "\r\n"});
        } else {
            jobs.push_back({stem + ".job", "[Qro]\r\nProgram=qmod\r\ns1=" + stem + "\r\n"});
        }
    }
    return jobs;
}

// Where each job is now: the watch directory or the done directory, under
// the archive name that ends in "_<name>". Names not found are left out.
struct Whereabouts {
    std::map<std::string, int> waiting, archived;
};

Whereabouts Locate(const std::vector<Job>& jobs)
{
    Whereabouts w;
    std::map<std::string, const Job*> byName;
    for (const Job& job : jobs) byName[job.name] = &job;
    for (const std::string& name : ListDir(kLum.watch)) {
        auto job = byName.find(name);
        if (job == byName.end()) continue;
        ++w.waiting[name];
        EXPECT_EQ(ReadFileBytes(kLum.watch + "\\" + name).value_or("?"), job->second->content) << name;
    }
    for (const std::string& archived : ListDir(kLum.done)) {
        const size_t underscore = archived.find('_');
        auto job = byName.find(underscore == std::string::npos ? "" : archived.substr(underscore + 1));
        if (job == byName.end()) continue;
        ++w.archived[job->first];
        EXPECT_EQ(ReadFileBytes(kLum.done + "\\" + archived).value_or("?"), job->second->content) << archived;
    }
    return w;
}

// Counts by name only: reading a job's contents while the program works
// would stand in its way.
size_t CountIn(const std::string& dir, const std::vector<Job>& jobs)
{
    size_t count = 0;
    for (const std::string& name : ListDir(dir)) {
        for (const Job& job : jobs) {
            if (name == job.name || (name.size() > job.name.size() &&
                                     name.compare(name.size() - job.name.size() - 1, std::string::npos, "_" + job.name) == 0)) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// How often the log tells of each job's work.
std::map<std::string, int> WorkLines(const std::vector<Job>& jobs)
{
    std::map<std::string, int> lines;
    for (const std::string& message : LogMessages()) {
        for (const Job& job : jobs) {
            const std::string stem = job.name.substr(0, job.name.size() - 4);
            if (message.find("Job: " + job.name + ",") != std::string::npos ||
                message.find("Start command qro.exe qmod 1  -s1" + stem + " ") != std::string::npos)
                ++lines[job.name];
        }
    }
    return lines;
}

class KilledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetJobDrive();
    }
};

TEST_F(KilledProgram, InMidBurstLeavesEveryJobHandledOnceOrWaitingAndTheRestartWorksTheRest)
{
    const std::vector<Job> jobs = MakeBurst(60);
    DrosmelProcess first;
    ASSERT_NE(first.StartAndWait(), nullptr);
    for (const Job& job : jobs) DropJob(job.name, job.content);
    ASSERT_FALSE(HasFailure()) << "a job could not be dropped";

    ASSERT_TRUE(WaitUntil([&] { return CountIn(kLum.done, jobs) >= 20; }, 30s));
    first.Kill();
    ASSERT_FALSE(first.Running());

    // Handled exactly once, or still waiting; never both, never lost.
    const Whereabouts afterKill = Locate(jobs);
    std::map<std::string, int> lines = WorkLines(jobs);
    int workedButWaiting = 0;
    for (const Job& job : jobs) {
        const int waiting = afterKill.waiting.count(job.name) ? afterKill.waiting.at(job.name) : 0;
        const int archived = afterKill.archived.count(job.name) ? afterKill.archived.at(job.name) : 0;
        EXPECT_EQ(waiting + archived, 1) << job.name;
        const int worked = lines.count(job.name) ? lines.at(job.name) : 0;
        EXPECT_EQ(worked, archived == 1 ? 1 : worked) << job.name;
        EXPECT_LE(worked, 1) << job.name;
        if (waiting == 1 && worked == 1) ++workedButWaiting;
    }
    // Only the job in hand at the kill can have been worked and not yet moved.
    EXPECT_LE(workedButWaiting, 1);
    ASSERT_FALSE(afterKill.waiting.empty()) << "the burst ended before the kill";

    DrosmelProcess second;
    ASSERT_NE(second.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return CountIn(kLum.watch, jobs) == 0; }, 60s));
    ASSERT_TRUE(second.WaitForRowCount(static_cast<int>(afterKill.waiting.size()), 10s));
    EXPECT_EQ(second.RowCount(), static_cast<int>(afterKill.waiting.size()));

    const Whereabouts afterRestart = Locate(jobs);
    lines = WorkLines(jobs);
    int workedTwice = 0;
    for (const Job& job : jobs) {
        EXPECT_EQ(afterRestart.archived.count(job.name) ? afterRestart.archived.at(job.name) : 0, 1) << job.name;
        const int worked = lines.count(job.name) ? lines.at(job.name) : 0;
        EXPECT_GE(worked, 1) << job.name;
        EXPECT_LE(worked, 2) << job.name;
        if (worked == 2) ++workedTwice;
    }
    EXPECT_EQ(workedTwice, workedButWaiting);
    EXPECT_TRUE(second.Exit());
}

// The kbarun.cmd start of each archived alarm, by the reference its
// archive name begins with (a job worked twice, when a kill fell between
// its start and its move, is archived under the second reference).
std::map<std::string, std::string> ArchivedStarts()
{
    std::map<std::string, std::string> commands;
    for (const std::string& archived : ListDir(kLum.done)) {
        const size_t underscore = archived.find('_');
        if (underscore == std::string::npos) continue;
        commands[archived.substr(underscore + 1)] = "kbarun.cmd 7001 " + archived.substr(0, underscore) +
                                                    " 0 Alarm-Jobfile alr";
    }
    return commands;
}

TEST_F(KilledProgram, AtRandomInstantsNeverLeavesAJobArchivedWithoutItsStart)
{
    // Alarms only, each with a reference of its own.
    std::vector<Job> jobs;
    for (int i = 0; i < 150; ++i) {
        const std::string name = "r" + std::to_string(1000 + i) + ".job";
        const std::string reference = "k" + std::to_string(1000000 + i);
        jobs.push_back({name, CrLf("[Alarm]\nAlarmKey=7001\nRefNbr=" + reference + "\nMsg=kill " + name + "\n")});
    }
    WriteFileBytes(SettingsFilePath(), CrLf("[Config]\nWatchTimeout=1\n"));
    MakeDirs(kLum.done);
    for (const Job& job : jobs) DropJob(job.name, job.content);
    ASSERT_FALSE(HasFailure()) << "a job could not be dropped";

    const unsigned seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::printf("kill instants from seed %u\n", seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> afterWindowMs(0, 2500);
    int kills = 0;
    for (; kills < 20; ++kills) {
        DrosmelProcess app;
        ASSERT_NE(app.StartAndWait(), nullptr) << "run " << kills;
        Sleep(static_cast<DWORD>(afterWindowMs(random)));
        app.Kill();
        ASSERT_FALSE(app.Running());

        // Every job waits whole or is archived whole, never both; every
        // archived one has its start recorded (the programs started go on
        // after the kill, so their records may come a moment later).
        const Whereabouts w = Locate(jobs);
        for (const Job& job : jobs) {
            const int waiting = w.waiting.count(job.name) ? w.waiting.at(job.name) : 0;
            const int archived = w.archived.count(job.name) ? w.archived.at(job.name) : 0;
            EXPECT_EQ(waiting + archived, 1) << job.name << " after kill " << kills;
        }
        std::set<std::string> wanted;
        for (const auto& archived : ArchivedStarts()) wanted.insert(archived.second);
        WaitUntil(
            [&] {
                std::set<std::string> seen;
                for (const std::string& command : Commands()) seen.insert(command);
                for (const std::string& command : wanted)
                    if (!seen.count(command)) return false;
                return true;
            },
            30s);
        std::set<std::string> seen;
        for (const std::string& command : Commands()) seen.insert(command);
        for (const std::string& command : wanted) EXPECT_EQ(seen.count(command), 1u) << command << " after kill " << kills;
        if (HasFailure()) break;
        if (w.waiting.empty()) break;
    }
    EXPECT_GE(kills, 20) << "the burst was worked before 20 kills";

    // A last run works what is left; every job is archived once and was
    // started once, or twice when a kill fell between its start and its move.
    DrosmelProcess last;
    ASSERT_NE(last.StartAndWait(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return CountIn(kLum.watch, jobs) == 0; }, 120s));
    EXPECT_TRUE(last.Exit());
    const Whereabouts w = Locate(jobs);
    const std::map<std::string, std::string> archivedStarts = ArchivedStarts();
    std::map<std::string, int> starts;
    for (const std::string& command : Commands()) ++starts[command];
    int repeated = 0;
    for (const Job& job : jobs) {
        EXPECT_EQ(w.archived.count(job.name) ? w.archived.at(job.name) : 0, 1) << job.name;
        ASSERT_EQ(archivedStarts.count(job.name), 1u) << job.name;
        EXPECT_EQ(starts[archivedStarts.at(job.name)], 1) << job.name;
        if (archivedStarts.at(job.name).find(" k1") == std::string::npos) ++repeated;
    }
    // Only a kill between a start and its move repeats a job.
    EXPECT_LE(repeated, kills);
}

// ---------------------------------------------------------------------------
// Hostile settings, names and writers.

std::wstring LongForm(const std::string& path)
{
    const std::string full = "\\\\?\\" + Drive() + path;
    return std::wstring(full.begin(), full.end());
}

// A writer that appends its job in chunks and closes the file between them,
// `gapMs` apart; an open that meets the watcher's look is tried again.
void WriteInChunks(const std::string& path, const std::vector<std::string>& chunks, DWORD gapMs)
{
    for (const std::string& chunk : chunks) {
        HANDLE file = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 500 && file == INVALID_HANDLE_VALUE; ++attempt) {
            file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) Sleep(1);
        }
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
        CloseHandle(file);
        Sleep(gapMs);
    }
}

const char kDefaults[] = "[Config]\nWatchTimeout=1\n";

// Other names of a folder that a case makes, kept until the case ends.
std::unique_ptr<FolderLink> g_link;
std::unique_ptr<SecondDriveLetter> g_secondLetter;

std::string SecondLetter()
{
    g_secondLetter = std::make_unique<SecondDriveLetter>();
    EXPECT_FALSE(g_secondLetter->letter().empty()) << "no drive letter could be mapped";
    return g_secondLetter->letter();
}
const char kQuoteLine[] = " holds a control character or one of & \\| < > \\^ % \"";

struct HostileCase {
    const char* label;
    std::string settings;                          // the settings file, "\n" line ends
    std::function<void()> before;                  // before drosmel starts
    std::function<void(DrosmelProcess&)> meanwhile;   // while it runs
    std::vector<std::string> log;                  // the log's messages, as regular expressions
    bool anyOrder;                                 // the lines in the order of the directory search
    std::vector<std::string> commands;             // exactly these started
    std::function<void()> check;                   // what else must hold
    bool noJobUntilTheSettingsChange;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.label;
}

const HostileCase kHostile[] = {
    // An archive directory that is the watch directory would list each job
    // again after its move: no job is worked, and one line says why.
    {"DoneDirectoryIsTheWatchDirectory", "[Config]\nWatchTimeout=1\nDoneDir=\\lum\\start\n",
     [] { DropJob("loop.job", CrLf("[Qro]\nProgram=loop\n")); }, nullptr,
     {R"(Watch directory \\lum\\start is also the done directory; no job is worked)"}, false, {},
     [] { EXPECT_TRUE(Exists(kLum.watch + "\\loop.job")); }, true},
    {"DoneDirectoryIsTheWatchDirectoryWithABackslash", "[Config]\nWatchTimeout=1\nDoneDir=\\lum\\start\\\n",
     [] { DropJob("loop.job", CrLf("[Alarm]\nAlarmKey=7001\n")); }, nullptr,
     {R"(Watch directory \\lum\\start is also the done directory; no job is worked)"}, false, {},
     [] { EXPECT_TRUE(Exists(kLum.watch + "\\loop.job")); }, true},
    {"ErrorDirectoryIsTheWatchDirectoryThroughDotDot", "[Config]\nWatchTimeout=1\nErrorDir=\\lum\\start\\done\\..\n",
     [] { DropJob("loop.job", CrLf("[Nothing]\n")); }, nullptr,
     {R"(Watch directory \\lum\\start is also the error directory; no job is worked)"}, false, {},
     [] { EXPECT_TRUE(Exists(kLum.watch + "\\loop.job")); }, true},
    {"WatchDirectoryIsTheLogDirectory", "[Config]\nWatchTimeout=1\nWatchDir=\\lum\\log\nWatchFile=*.*\n", nullptr,
     nullptr, {R"(Watch directory \\lum\\log is also the log directory; no job is worked)"}, false, {},
     [] { EXPECT_EQ(ListDir(kLum.log), (std::vector<std::string>{HealthFileName(), "drosmel.log"})); }, true},
    // Other names of the watch directory: its 8.3 short name, a symbolic
    // link to it, a second drive letter for its drive (as subst or a share
    // mapped to it gives one), and the log directory by that letter.
    {"DoneDirectoryIsTheWatchDirectorysShortName", kDefaults,
     [] {
         MakeDirs("\\lum\\startlongname");
         const std::string shortName = ShortPath("\\lum\\startlongname");
         if (shortName.empty()) GTEST_SKIP() << "no 8.3 short name for \\lum\\startlongname";
         WriteFileBytes(SettingsFilePath(),
                        CrLf("[Config]\nWatchTimeout=1\nWatchDir=\\lum\\startlongname\nDoneDir=" + shortName + "\n"));
         JobFolders folders = kLum;
         folders.watch = "\\lum\\startlongname";
         DropJob("loop.job", CrLf("[Qro]\nProgram=loop\n"), folders);
     },
     nullptr, {R"(Watch directory \\lum\\startlongname is also the done directory; no job is worked)"}, false, {},
     [] { EXPECT_TRUE(Exists("\\lum\\startlongname\\loop.job")); }, true},
    {"DoneDirectoryIsASymbolicLinkToTheWatchDirectory", "[Config]\nWatchTimeout=1\nDoneDir=\\lum\\link\n",
     [] {
         g_link = std::make_unique<FolderLink>("\\lum\\link", kLum.watch);
         ASSERT_TRUE(g_link->made()) << "the host made no link";
         DropJob("loop.job", CrLf("[Qro]\nProgram=loop\n"));
     },
     nullptr, {R"(Watch directory \\lum\\start is also the done directory; no job is worked)"}, false, {},
     [] { EXPECT_TRUE(Exists(kLum.watch + "\\loop.job")); }, true},
    {"ErrorDirectoryIsTheWatchDirectoryByASecondDriveLetter", kDefaults,
     [] {
         WriteFileBytes(SettingsFilePath(),
                        CrLf("[Config]\nWatchTimeout=1\nErrorDir=" + SecondLetter() + "\\lum\\start\n"));
         DropJob("loop.job", CrLf("[Nothing]\n"));
     },
     nullptr, {R"(Watch directory \\lum\\start is also the error directory; no job is worked)"}, false, {},
     [] { EXPECT_TRUE(Exists(kLum.watch + "\\loop.job")); }, true},
    {"WatchDirectoryIsTheLogDirectoryByASecondDriveLetter", kDefaults,
     [] {
         WriteFileBytes(SettingsFilePath(),
                        CrLf("[Config]\nWatchTimeout=1\nWatchFile=*.*\nWatchDir=" + SecondLetter() + "\\lum\\log\n"));
         WriteFileBytes(kLum.log + "\\c0ffee01.msg", "a peer's hand-off file\r\n");
     },
     nullptr, {R"(Watch directory [A-Za-z]:\\lum\\log is also the log directory; no job is worked)"}, false, {},
     [] {
         EXPECT_EQ(ListDir(kLum.log), (std::vector<std::string>{"c0ffee01.msg", HealthFileName(), "drosmel.log"}));
     },
     true},
    // A UNC name of a local folder is one more; Wine gives it none.
    {"DoneDirectoryIsTheWatchDirectoryByItsUncName", kDefaults,
     [] {
         const std::string unc = "\\\\localhost\\" + Drive().substr(0, 1) + "$\\lum\\start";
         if (!IsDirectory(unc)) GTEST_SKIP() << unc << " does not open: no UNC name for a local folder here";
         WriteFileBytes(SettingsFilePath(), CrLf("[Config]\nWatchTimeout=1\nDoneDir=" + unc + "\n"));
         DropJob("loop.job", CrLf("[Qro]\nProgram=loop\n"));
     },
     nullptr, {R"(Watch directory \\lum\\start is also the done directory; no job is worked)"}, false, {},
     [] { EXPECT_TRUE(Exists(kLum.watch + "\\loop.job")); }, true},
    // A done directory that is a link to a watch directory made only later:
    // the directories are compared again once both can be opened.
    {"DoneDirectoryIsALinkToAWatchDirectoryMadeLater",
     "[Config]\nWatchTimeout=1\nWatchDir=\\lum\\later\\start\nDoneDir=\\lum\\link\n",
     [] {
         MakeDirs("\\lum\\later\\start");
         g_link = std::make_unique<FolderLink>("\\lum\\link", "\\lum\\later\\start");
         ASSERT_TRUE(g_link->made()) << "the host made no link";
         RemoveTree("\\lum\\later");
     },
     [](DrosmelProcess&) {
         ASSERT_TRUE(WaitUntil([] { return !LogMessages().empty(); }, 15s));
         JobFolders folders = kLum;
         folders.watch = "\\lum\\later\\start";
         MakeDirs(folders.watch);
         DropJob("loop.job", CrLf("[Qro]\nProgram=loop\n"), folders);
     },
     {R"(Watch directory \\lum\\later\\start not found)",
      R"(Watch directory \\lum\\later\\start is also the done directory; no job is worked)"},
     false, {}, [] { EXPECT_TRUE(Exists("\\lum\\later\\start\\loop.job")); }, true},
    // A folder written with blanks at its end, quoted so that the file's
    // reading keeps them, is the folder without them.
    {"DoneDirectoryQuotedWithTrailingBlanks", "[Config]\nWatchTimeout=1\nDoneDir=\"\\lum\\start\\done  \"\n",
     [] { DropJob("x.job", CrLf("[Qro]\nProgram=qmod\n")); }, nullptr, {"Start command qro.exe qmod 1 "}, false,
     {"qro.exe qmod 1 "}, [] { EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_x.job"}); }, false},
    // A directory setting ending in a full stop names the directory itself.
    {"DoneDirectoryEndingInAFullStop", "[Config]\nWatchTimeout=1\nDoneDir=\\lum\\log\\.\n",
     [] { DropJob("x.job", CrLf("[Qro]\nProgram=qmod\n")); }, nullptr, {"Start command qro.exe qmod 1 "}, false,
     {"qro.exe qmod 1 "},
     [] {
         EXPECT_TRUE(Exists("\\lum\\log\\_x.job"));
         EXPECT_FALSE(Exists("\\lum\\_x.job"));
     },
     false},
    // A folder text ending in a blank and a full stop names the folder
    // without them, as the platform reads that text alone: the job is
    // archived there, not started and then deleted because "done .\name"
    // named a folder "done " that is not there.
    {"DoneDirectoryEndingInABlankAndAFullStop", "[Config]\nWatchTimeout=1\nDoneDir=\\lum\\start\\done .\n",
     [] { DropJob("x.job", CrLf("[Qro]\nProgram=qmod\n")); }, nullptr, {"Start command qro.exe qmod 1 "}, false,
     {"qro.exe qmod 1 "}, [] { EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_x.job"}); }, false},
    // A blank at its beginning, kept by the quotes, goes as one at its end.
    {"DoneDirectoryQuotedWithALeadingBlank", "[Config]\nWatchTimeout=1\nDoneDir=\" \\lum\\start\\done\"\n",
     [] { DropJob("x.job", CrLf("[Qro]\nProgram=qmod\n")); }, nullptr, {"Start command qro.exe qmod 1 "}, false,
     {"qro.exe qmod 1 "}, [] { EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_x.job"}); }, false},
    {"DoneDirectoryInsideTheWatchDirectoryEndingInAFullStop",
     "[Config]\nWatchTimeout=1\nDoneDir=\\lum\\start\\done\\.\n", [] { DropJob("x.job", CrLf("[Qro]\nProgram=qmod\n")); },
     nullptr, {"Start command qro.exe qmod 1 "}, false, {"qro.exe qmod 1 "},
     [] { EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_x.job"}); }, false},
    // Two names that map to one ANSI name: one line for each file, once.
    {"TwoFilesOfOneAnsiName", kDefaults,
     [] {
         WriteFileBytesW(LongForm(kLum.watch + "\\") + L"\u4e2d\u6587.job", CrLf("[Alarm]\nAlarmKey=7001\n"));
         WriteFileBytesW(LongForm(kLum.watch + "\\") + L"\u65e5\u672c.job", CrLf("[Alarm]\nAlarmKey=7001\n"));
     },
     nullptr,
     {R"(Jobfile \\lum\\start\.\\\?\?\.job is passed over: it cannot be opened \(error \d+\))",
      R"(Jobfile \\lum\\start\.\\\?\?\.job is passed over: it cannot be opened \(error \d+\))"},
     false, {},
     [] {
         DeleteFileW((LongForm(kLum.watch + "\\") + L"\u4e2d\u6587.job").c_str());
         DeleteFileW((LongForm(kLum.watch + "\\") + L"\u65e5\u672c.job").c_str());
     },
     false},
    // A name with a line feed, as another system can write it: one line.
    {"ALineFeedInAName", kDefaults,
     [] {
         ASSERT_TRUE(RunOnHost("Z:\\usr\\bin\\python3 -c \"open('" + HostDrive() +
                                   "/lum/start/forged\\n19.12.2026, 00 00 00, Alarm 1.job', 'w').close()\"",
                               [] {
                                   for (const std::string& name : ListDir(kLum.watch))
                                       if (name.rfind("forged", 0) == 0) return true;
                                   return false;
                               }))
             << "the host made no file";
     },
     nullptr,
     {R"(Jobfile \\lum\\start\.\\forged\?19\.12\.2026, 00 00 00, Alarm 1\.job is passed over: it cannot be opened \(error \d+\))"},
     false, {},
     nullptr, false},
    // A writer that appends in chunks, closing the file between them: the
    // job is read whole, and the whole one is refused.
    {"AJobWrittenInChunks", kDefaults, nullptr,
     [](DrosmelProcess&) {
         DropJob("sync.job", CrLf("[Qro]\nProgram=sync\n"));
         WaitForCommand("qro.exe sync 1 ");
         WriteInChunks(kLum.watch + "\\half.job",
                       {"[Alarm]\r\n", "AlarmKey=7001\r\n", "RefNbr=halfread\r\n", "Msg=whole\r\n", "VoiceFile=v.wav\r\n",
                        "StartedBy=a&b\r\n"},
                       50);
     },
     {"Start command qro.exe sync 1 ", std::string(R"(Jobfile \\lum\\start\.\\half\.job refused: StartedBy)") + kQuoteLine},
     false, {"qro.exe sync 1 "},
     [] {
         EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_sync.job"});
         const std::vector<std::string> error = ListDir(kLum.error);
         ASSERT_EQ(error.size(), 1u);
         EXPECT_EQ(ReadFileBytes(kLum.error + "\\" + error[0]),
                   "[Alarm]\r\nAlarmKey=7001\r\nRefNbr=halfread\r\nMsg=whole\r\nVoiceFile=v.wav\r\nStartedBy=a&b\r\n");
         EXPECT_FALSE(Exists("\\lum\\log\\halfread.l1"));
     },
     false},
    // qro.exe and lumque.exe are started directly: a double quote would
    // shift their arguments.
    {"ADoubleQuoteInAQroValue", kDefaults,
     [] { DropJob("q.job", CrLf("[Qro]\nProgram=qmod\ns1=a\" -s2evil \"x\n")); }, nullptr,
     {std::string(R"(Jobfile \\lum\\start\.\\q\.job refused: s1)") + kQuoteLine}, false, {},
     [] { EXPECT_EQ(ListDir(kLum.error).size(), 1u); }, false},
    // Names of devices: opened as a name they are the device.
    {"NamesOfDevices", kDefaults,
     [] {
         for (const char* name : {"nul.job", "aux.job", "com1.job"})
             WriteFileBytesW(LongForm(kLum.watch + "\\" + name), CrLf("[Alarm]\nAlarmKey=7001\n"));
     },
     nullptr,
     {R"(Jobfile aux\.job is passed over: its name is that of a device)",
      R"(Jobfile com1\.job is passed over: its name is that of a device)",
      R"(Jobfile nul\.job is passed over: its name is that of a device)"},
     true, {},
     [] {
         for (const char* name : {"nul.job", "aux.job", "com1.job"}) {
             EXPECT_TRUE(DeleteFileW(LongForm(kLum.watch + "\\" + name).c_str())) << name << " was not left alone";
         }
     },
     false},
};

// Names Windows cannot remove (a line feed, a device's name) are removed
// from the host's side before each case.
class HostileInput : public KilledProgram, public testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override
    {
        if (!HostDrive().empty() && Exists("\\lum")) RunOnHost("Z:\\bin\\rm -rf \"" + HostDrive() + "/lum\"", [] { return !Exists("\\lum"); });
        KilledProgram::SetUp();
    }
    void TearDown() override
    {
        g_link.reset();
        g_secondLetter.reset();
    }
};

TEST_P(HostileInput, IsHandledSoundlyAndANormalJobAfterwardsIsWorked)
{
    const HostileCase& c = GetParam();
    MakeDirs(kLum.watch);
    WriteFileBytes(SettingsFilePath(), CrLf(c.settings));
    if (c.before) c.before();
    if (HasFatalFailure() || IsSkipped()) return;
    DrosmelProcess app;
    ASSERT_NE(app.StartAndWait(), nullptr);
    if (c.meanwhile) c.meanwhile(app);

    // The lines come within a few passes (counted as lines only: the one
    // being written may not be whole yet); then as many passes again, to see
    // that none is repeated.
    WaitUntil([&] { return ReadLines(kLum.logFile).size() >= c.log.size(); }, 15s);
    Sleep(3000);
    std::vector<std::string> log = LogMessages();
    std::vector<std::string> expected = c.log;
    if (c.anyOrder) std::sort(log.begin(), log.end());
    ASSERT_EQ(log.size(), expected.size()) << (log.empty() ? "" : log.back());
    for (size_t i = 0; i < log.size(); ++i) EXPECT_TRUE(std::regex_match(log[i], std::regex(expected[i]))) << log[i];
    EXPECT_EQ(Commands(), c.commands);
    if (c.check) c.check();

    // A normal job afterwards is handled (once the settings are sound again).
    if (c.noJobUntilTheSettingsChange) {
        EXPECT_TRUE(app.Exit());
        WriteFileBytes(SettingsFilePath(), CrLf(kDefaults));
        ASSERT_NE(app.StartAndWait(), nullptr);
    }
    DropJob("after.job", CrLf("[Qro]\nProgram=after\n"));
    EXPECT_TRUE(WaitForCommand("qro.exe after 1 "));
    EXPECT_TRUE(WaitUntil([] { return !Exists(kLum.watch + "\\after.job"); }, 10s));
    EXPECT_TRUE(app.Exit());
}

INSTANTIATE_TEST_SUITE_P(Faults, HostileInput, testing::ValuesIn(kHostile),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.label; });

// A full disk: the hand-off files that cannot be written whole are logged
// and the row shows the error, the alarm is still started; the log's line
// that the disk cut short does not have the next one glued to it.
TEST_F(KilledProgram, AFullDiskLogsWhatCouldNotBeWrittenAndGluesNoLine)
{
    std::string drive, whyNot;
    JobFolders folders;
    if (!SmallDriveFolders(&drive, &folders, &whyNot)) GTEST_SKIP() << whyNot;
    for (const std::string& dir : {folders.done, folders.error, folders.log}) MakeDirs(dir);
    WriteFileBytes(SettingsFilePath(), CrLf(kDefaults));
    DropJob("full.job", CrLf("[Alarm]\nAlarmKey=7001\nRefNbr=diskfull\nMsg=disk full\nMailMessage=mail\n"), folders);
    // The log holds two lines, and room in its last block of 4 KiB for the
    // run's start line (up to 100 characters), the holder's line that its
    // lock file's line cannot be written (the disk is full for that too),
    // two lines of 76 characters and 40 more: the disk is full beyond it.
    const std::string lockLine = "Lock file \\lum\\start.\\drosmel.lock cannot be written (error 112); the lock is kept, "
                                 "but its line is not renewed";
    const size_t room = 100 + 2 * 76 + 40 + 22 + lockLine.size() + 2;
    const std::string first = "18.12.2026, 10:00:00, before the disk was full\r\n";
    const std::string second = "18.12.2026, 10:00:01, ";
    WriteFileBytes(folders.logFile,
                   first + second + std::string(4096 - room - first.size() - second.size() - 2, '-') + "\r\n");
    {
        HANDLE filler = CreateFileA((drive + "\\filler").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(filler, INVALID_HANDLE_VALUE);
        const std::string block(4096, 'f');
        DWORD written = 0;
        while (WriteFile(filler, block.data(), static_cast<DWORD>(block.size()), &written, nullptr) && written > 0) {
        }
        CloseHandle(filler);
    }

    DrosmelProcess app;
    ASSERT_NE(app.StartAndWait({}, drive + "\\"), nullptr);
    ASSERT_TRUE(app.WaitForRowCount(1));
    EXPECT_EQ(app.Row(0).image, 1);
    EXPECT_TRUE(WaitForCommand("kbarun.cmd 7001 diskfull 0 Alarm-Jobfile alr"));
    EXPECT_EQ(ReadFileBytes(folders.log + "\\diskfull.msg"), std::string());
    EXPECT_EQ(ReadFileBytes(folders.log + "\\diskfull.eml"), std::string());
    EXPECT_TRUE(Exists(folders.error + "\\diskfull_full.job"));

    // Space again, and a normal job.
    ASSERT_TRUE(DeleteFileA((drive + "\\filler").c_str()));
    DropJob("after.job", CrLf("[Qro]\nProgram=after\n"), folders);
    ASSERT_TRUE(app.WaitForRowCount(2));
    EXPECT_TRUE(app.Exit());

    // Every line has the log's form, the cut one too.
    const std::vector<std::string> messages = LogMessages(folders);
    ASSERT_GE(messages.size(), 7u);
    EXPECT_EQ(messages[2], lockLine);
    EXPECT_EQ(messages[3], "Alarm file \\lum\\log\\diskfull.msg could not be written");
    EXPECT_EQ(messages[4], "Alarm file \\lum\\log\\diskfull.eml could not be written");
    // The alarm line, cut where the disk was full, then the next on a line of its own.
    EXPECT_EQ(std::string("Alarm: 7001, Ref: diskfull, Job: full.job, Voice: 0, Msg: disk full").rfind(messages[5], 0),
              0u)
        << messages[5];
    EXPECT_EQ(messages.back(), "Start command qro.exe after 1 ");
}

}  // namespace
