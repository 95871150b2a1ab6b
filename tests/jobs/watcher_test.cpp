// The watcher against real directories, real change notifications and real
// moves: passes, archive names, move failures, rows in a real list view.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/bounded_text.h"
#include "base/unique_handle.h"
#include "jobs/file_edge.h"
#include "jobs/job_outcome.h"
#include "jobs/job_work.h"
#include "jobs/job_list_window.h"
#include "jobs/watcher.h"
#include "res/resource.h"
#include "settings/settings_store.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/job_list_window.h"
#include "tests/harness/settings_in_force.h"
#include "tests/harness/test_env.h"

namespace {

using namespace std::chrono;
using testenv::ListDir;

using testenv::kLum;
using testenv::LogMessages;

const char kInvalidJob[] = "[Nothing]\r\nkey=value\r\n";
const char kQroJob[] = "[Qro]\r\nProgram=qmod\r\n";
const char kAlarmLikeJob[] = "[Alarm]\r\nAlarmKey=7001\r\n";

class Watcher : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::ResetDriveAndLoadSettings();
        UseSettings(kLum.watch, "*.job", kLum.done, kLum.error, 2);
        RecordJobListWindow(nullptr);
    }
    void TearDown() override { RecordJobListWindow(nullptr); }

    static void UseSettings(const std::string& watch, const char* pattern, const std::string& done,
                            const std::string& error, int timeout)
    {
        testenv::UseSettings({watch, pattern, done, error, timeout});
    }
    static void Drop(const std::string& name, const std::string& content)
    {
        testenv::WriteJobInPlace(name, content);
    }
    // The entries of the watch directory in the order of the directory search.
    static std::vector<std::string> SearchOrder(const char* pattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((kLum.watch + ".\\" + pattern).c_str(), &data);
        if (h == INVALID_HANDLE_VALUE) return names;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
        } while (FindNextFileA(h, &data));
        FindClose(h);
        return names;
    }
};

bool IsHexTimeBetween(const std::string& text, uint32_t from, uint32_t to)
{
    if (text.empty() || text.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
    uint32_t value = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 16));
    return value >= from && value <= to;
}

TEST_F(Watcher, WorksTwoJobsInSearchOrderWithTheSecondRowOnTop)
{
    Drop("first.job", kInvalidJob);
    Drop("second.job", kInvalidJob);
    std::vector<std::string> order = SearchOrder("*.job");
    ASSERT_EQ(order.size(), 2u);

    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    uint32_t before = CurrentTime32();
    auto start = steady_clock::now();
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    auto elapsed = duration_cast<milliseconds>(steady_clock::now() - start).count();
    uint32_t after = CurrentTime32();

    EXPECT_GE(elapsed, 2 * 100 + 300);   // a 100 ms pause per job, the pass sleep
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0).columns[1], order[1]);
    EXPECT_EQ(list.Row(1).columns[1], order[0]);
    EXPECT_TRUE(ListDir(kLum.watch) == (std::vector<std::string>{"done", "drosmel.lock", "drosmel.rows", "error"}));
    EXPECT_EQ(ListDir(kLum.error).size(), 2u);
    for (int i = 0; i < 2; ++i) {
        testenv::ListRow row = list.Row(i);
        EXPECT_TRUE(IsHexTimeBetween(row.columns[6], before, after)) << row.columns[6];
        EXPECT_TRUE(testenv::Exists(kLum.error + "\\" + row.columns[6] + "_" + row.columns[1]));
    }
}

TEST_F(Watcher, RejectsAnInvalidJobIntoTheErrorDirectory)
{
    Drop("nokey.job", "[Alarm]\r\nAlarmKey=9\r\nMsg=hello\r\n");
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    uint32_t before = CurrentTime32();
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    uint32_t after = CurrentTime32();

    ASSERT_EQ(list.RowCount(), 1);
    testenv::ListRow row = list.Row(0);
    EXPECT_EQ(row.image, 1);
    EXPECT_TRUE(std::regex_match(row.columns[0], std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"))) << row.columns[0];
    EXPECT_EQ(row.columns[1], "nokey.job");
    EXPECT_EQ(row.columns[2], "");
    EXPECT_EQ(row.columns[3], "No valid alarmkey");
    EXPECT_EQ(row.columns[4], "");
    EXPECT_EQ(row.columns[5], "");
    EXPECT_TRUE(IsHexTimeBetween(row.columns[6], before, after)) << row.columns[6];
    EXPECT_EQ(ListDir(kLum.error), std::vector<std::string>{row.columns[6] + "_nokey.job"});
    EXPECT_EQ(testenv::ReadFileBytes(kLum.error + "\\" + row.columns[6] + "_nokey.job").value_or(""),
              "[Alarm]\r\nAlarmKey=9\r\nMsg=hello\r\n");
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"No valid job type defined"});
}

// A missing archive directory is made again where its parent exists, and
// the move tried once more; only where it cannot be made is the job file
// deleted, with its line.
TEST_F(Watcher, AMissingArchiveDirectoryIsMadeAgainOrTheJobDeletedAsALastResort)
{
    UseSettings(kLum.watch, "*.job", kLum.done, "\\lum\\gone", 2);
    Drop("back.job", kInvalidJob);
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    ASSERT_EQ(list.RowCount(), 1);
    std::string reference = list.Row(0).columns[6];
    EXPECT_EQ(ListDir("\\lum\\gone"), std::vector<std::string>{reference + "_back.job"});
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"No valid job type defined",
                                                       "Archive directory \\lum\\gone was missing; it is created again"}));

    // Its parent missing too: the directory cannot be made.
    DeleteFileA("\\lum\\log\\drosmel.log");
    UseSettings(kLum.watch, "*.job", kLum.done, "\\lum\\gone2\\deeper", 2);
    Drop("lost.job", kInvalidJob);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_FALSE(testenv::Exists(kLum.watch + "\\lost.job"));
    ASSERT_EQ(list.RowCount(), 2);
    reference = list.Row(0).columns[6];
    EXPECT_EQ(list.Row(0).image, 1);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                                 "No valid job type defined",
                                 "Jobfile \\lum\\start.\\lost.job could not be moved to \\lum\\gone2\\deeper.\\" +
                                     reference + "_lost.job"}));
}

// A name that is taken gets the lowest free numbered name; the design's name
// stays the first one's. No job file is deleted because its name is taken.
TEST_F(Watcher, TheSameModuleJobThriceIsArchivedThrice)
{
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    for (int i = 0; i < 3; ++i) {
        Drop("same.job", std::string(kQroJob) + "; " + std::to_string(i) + "\r\n");
        testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    }
    EXPECT_EQ(ListDir(kLum.done), (std::vector<std::string>{"_same(2).job", "_same(3).job", "_same.job"}));
    EXPECT_EQ(testenv::ReadFileBytes(kLum.done + "\\_same.job").value_or(""), std::string(kQroJob) + "; 0\r\n");
    EXPECT_EQ(testenv::ReadFileBytes(kLum.done + "\\_same(3).job").value_or(""), std::string(kQroJob) + "; 2\r\n");
    ASSERT_EQ(list.RowCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Row(i).image, 0);
    EXPECT_EQ(LogMessages(), std::vector<std::string>(3, "Start command qro.exe qmod 1 "));
    // A gap is filled, also below the highest number there is, and a name
    // in other letters is the same name.
    ASSERT_TRUE(DeleteFileA((kLum.done + "\\_same(2).job").c_str()));
    testenv::WriteFileBytes(kLum.done + "\\_same(9999).job", "highest");
    testenv::WriteFileBytes(kLum.done + "\\_SAME(2).JOB.tmp", "not the name");
    Drop("same.job", kQroJob);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_EQ(testenv::ReadFileBytes(kLum.done + "\\_same(2).job").value_or(""), kQroJob);
    testenv::WriteFileBytes(kLum.done + "\\_SAME(4).JOB", "taken in capitals");
    Drop("same.job", kQroJob);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_EQ(testenv::ReadFileBytes(kLum.done + "\\_same(5).job").value_or(""), kQroJob);
    EXPECT_EQ(testenv::ReadFileBytes(kLum.done + "\\_SAME(4).JOB").value_or(""), "taken in capitals");
}

// When every numbered name is taken, the job file stays where it is, with
// one line, and is not worked again until it changes: never deleted
// because its name is taken.
TEST_F(Watcher, AJobWhoseEveryArchiveNameIsTakenStaysAndIsWorkedOnce)
{
    // Ten thousand names, made on the host in a moment.
    const std::string host = testenv::HostDrive();
    ASSERT_FALSE(host.empty());
    const auto full = [] { return testenv::Exists(kLum.done + "\\_full(9999).job"); };
    ASSERT_TRUE(testenv::RunOnHost("Z:\\usr\\bin\\python3 -c \"import os; d='" + host +
                                       "/lum/start/done/'; [open(d + ('_full.job' if n == 1 else '_full(%d).job' % n), "
                                       "'w').close() for n in range(1, 10000)]\"",
                                   full));
    ASSERT_EQ(ListDir(kLum.done).size(), static_cast<size_t>(kMaxArchiveNumber));
    Drop("full.job", kQroJob);
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] {
        for (int i = 0; i < 2; ++i) watcher.RunPass();
    });
    EXPECT_EQ(testenv::ReadFileBytes(kLum.watch + "\\full.job").value_or(""), kQroJob);
    EXPECT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Row(0).image, 0);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                                 "Start command qro.exe qmod 1 ",
                                 "Jobfile \\lum\\start.\\full.job could not be moved to \\lum\\start\\done.\\_full.job: "
                                 "every numbered name is taken; it stays and is not worked again until it changes"}));
    // Removed on the host too: ten thousand deletes under Wine take long.
    testenv::RunOnHost("Z:\\bin\\rm -rf \"" + host + "/lum/start/done\"", [] { return !testenv::Exists(kLum.done); });
}

TEST(ArchiveName, IsTheDesignsNameFirstThenNumberedBeforeTheExtension)
{
    const struct {
        const char* reference;
        const char* name;
        int number;
        const char* expected;
    } cases[] = {
        {"6b2517ae", "call.job", 1, "6b2517ae_call.job"},
        {"", "same.job", 1, "_same.job"},
        {"", "same.job", 2, "_same(2).job"},
        {"6b2517ae", "a.b.job", 12, "6b2517ae_a.b(12).job"},
        {"", "noext", 3, "_noext(3)"},
        {"", ".job", 2, "_(2).job"},
        {"", "same.job", 0, "_same(*).job"},
    };
    for (const auto& c : cases) {
        char name[400];
        ASSERT_TRUE(FormatArchiveName(name, sizeof name, c.reference, c.name, c.number)) << c.expected;
        EXPECT_STREQ(name, c.expected);
    }
}

// The joined path names the entry inside the directory the setting names,
// as the platform resolves that text alone, whatever the text ends with;
// "%s.\%s" is kept wherever it gives that, and the folder's full path is
// joined where the platform would read the joined text otherwise.
TEST(JoinedPath, NamesTheEntryInsideTheDirectoryTheSettingNames)
{
    const auto fullPath = [](const char* text) {
        char full[MAX_PATH];
        GetFullPathNameA(text[0] ? text : ".", sizeof full, full, nullptr);
        return std::string(full);
    };
    const std::string done = fullPath("\\lum\\start\\done");
    const struct {
        const char* directory;
        std::string expected;
    } cases[] = {
        {"\\lum\\start\\done", "\\lum\\start\\done.\\x.job"},
        {"\\lum\\start\\done\\", "\\lum\\start\\done\\.\\x.job"},
        {"\\lum\\log\\.", "\\lum\\log\\.\\x.job"},
        {"\\lum\\start\\done\\..", "\\lum\\start\\done\\..\\x.job"},
        {"\\lum\\start\\done.", "\\lum\\start\\done.\\x.job"},
        {"", ".\\x.job"},
        // Alone, the platform drops the blanks and full stops the last
        // segment ends in; inside "done .\x.job" only the full stop would
        // go, naming a folder "done " that is not there.
        {"\\lum\\start\\done .", done + "\\x.job"},
        {"\\lum\\start\\done ..", done + "\\x.job"},
        {"\\lum\\start\\done. .", done + "\\x.job"},
        {"\\lum\\start\\done\\..\\done .", done + "\\x.job"},
    };
    for (const auto& c : cases) {
        char joined[kJobPathCapacity];
        ASSERT_TRUE(FormatJoinedPath(joined, sizeof joined, c.directory, "x.job")) << c.directory;
        EXPECT_EQ(std::string(joined), c.expected);
        // The platform reads it as the entry in the directory the text names.
        std::string inside = fullPath(c.directory);
        if (inside.back() != '\\') inside += '\\';
        EXPECT_EQ(fullPath(joined), inside + "x.job") << c.directory;
    }
    // And the file calls find it there.
    testenv::ResetDir("\\joined\\done");
    char joined[kJobPathCapacity];
    ASSERT_TRUE(FormatJoinedPath(joined, sizeof joined, "\\joined\\done .", "x.job"));
    testenv::WriteFileBytes(joined, "x");
    EXPECT_EQ(ListDir("\\joined\\done"), std::vector<std::string>{"x.job"});
    EXPECT_EQ(ListDir("\\joined"), std::vector<std::string>{"done"});
    testenv::RemoveTree("\\joined");
    // A "\\?\" folder is taken as written, where ".\" would name a folder
    // "." that is not there: one backslash joins it.
    const std::string longForm = "\\\\?\\" + testenv::Drive() + "\\lum\\start\\done";
    for (const std::string& dir : {longForm, longForm + "\\"}) {
        char joined[128];
        ASSERT_TRUE(FormatJoinedPath(joined, sizeof joined, dir.c_str(), "x.job"));
        EXPECT_EQ(std::string(joined), longForm + "\\x.job");
    }
}

// Names as the platform's search matches them, but by their long form
// alone: the search also lists a name whose 8.3 short form matches.
TEST(WatchPattern, MatchesTheLongNameAsTheSearchMatchesNames)
{
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.job", "call.job", true},
        {"*.job", "CALL.JOB", true},
        {"*.JOB", "call.job", true},
        {"*.job", "a.b.job", true},
        {"*.job", "x.job.job", true},
        {"*.job", ".job", true},
        {"*.job", "call.jobtmp", false},   // short name CALL~1.JOB
        {"*.job", "backup.job~", false},
        {"*.job", "call.job.tmp", false},
        {"*.job", "job", false},
        {"*.job", "calljob", false},
        {"*.*", "anything", true},
        {"*.*", "a.b.c", true},
        {"*.*", ".hidden", true},
        {"*", "noext", true},
        {"a*.job", "alarm.job", true},
        {"a*.job", "balarm.job", false},
        {"j???.job", "j1.job", true},      // "?" matches nothing before the full stop
        {"j???.job", "j1234.job", false},
        {"j?.job", "j.job", true},
        {"?.job", "ab.job", false},
        {"a?c.job", "a.c.job", false},     // "?" never matches a full stop
        {"*.jo?", "x.jo", true},
        {"*.jo?", "x.job", true},
        {"*.jo?", "x.jobs", false},
        {"*.j*", "x.j", true},
        {"*.j*", "x.jjj", true},
        {"a.*", "a", true},                // "." before "*" also matches the end
        {"a.*", "a.txt", true},
        {"*job*", "my.job.backup", true},
        {"*.job.", "call.job", true},      // trailing full stops are dropped
        {"*.job ", "call.job", true},
        {"**.job", "x.job", true},
        {"*.*.job", "a.b.job", true},
        {"*.*.job", "ab.job", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchesWatchPattern(c.name, c.pattern), c.matches) << c.pattern << " " << c.name;
}

TEST(DeviceName, IsTheNameOfADeviceWhateverItsExtensionAndCase)
{
    for (const char* name : {"nul.job", "NUL", "aux.job", "Con.txt", "prn.a.b", "com1.job", "LPT9.job",
                             "nul .job", "com\xb9.job", "conin$.job", "CONOUT$"})
        EXPECT_TRUE(IsDeviceName(name)) << name;
    for (const char* name : {"null.job", "nul_x.job", "com0.job", "com10.job", "lpt.job", "x.nul", "console.job",
                             "a.job", ".job", "aux1.job"})
        EXPECT_FALSE(IsDeviceName(name)) << name;
}

TEST_F(Watcher, WithNoWindowRecordedJobsAreWorkedAndLogged)
{
    Drop("quiet.job", kInvalidJob);
    JobWatcher watcher;
    watcher.RunPass();
    EXPECT_EQ(ListDir(kLum.error).size(), 1u);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"No valid job type defined"});
}

TEST_F(Watcher, PassesOverDirectoriesThatMatchThePattern)
{
    UseSettings(kLum.watch, "*.*", kLum.done, kLum.error, 2);
    testenv::MakeDirs(kLum.watch + "\\folder.job");
    Drop("real.job", kInvalidJob);
    JobWatcher watcher;
    watcher.RunPass();
    EXPECT_EQ(ListDir(kLum.watch),
              (std::vector<std::string>{"done", "drosmel.lock", "drosmel.rows", "error", "folder.job"}));
    EXPECT_EQ(ListDir(kLum.error).size(), 1u);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"No valid job type defined"});
}

// A peer's file on its way in ("call.jobtmp", written before its rename) is
// listed for "*.job" by its short name; it is no job until its long name
// matches, and is passed over without a line.
TEST_F(Watcher, AFileThatMatchesOnlyByItsShortNameIsNoJob)
{
    Drop("call.jobtmp", kQroJob);
    Drop("backup.job~", kQroJob);
    Drop("real.job", kQroJob);
    // The search lists them, as Windows does, which is what this shows.
    const std::vector<std::string> listed = SearchOrder("*.job");
    ASSERT_EQ(listed.size(), 3u) << "this Wine makes no short names that match";
    JobWatcher watcher;
    watcher.RunPass();
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_real.job"});
    EXPECT_TRUE(testenv::Exists(kLum.watch + "\\call.jobtmp"));
    EXPECT_TRUE(testenv::Exists(kLum.watch + "\\backup.job~"));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Start command qro.exe qmod 1 "});
}

// Folders written as "\\?\" paths: the watch folder is searched and the done
// folder is archived into, nothing deleted for how they were written.
TEST_F(Watcher, FoldersWrittenAsLongPathsAreWorkedAndArchivedInto)
{
    const std::string root = "\\\\?\\" + testenv::Drive();
    UseSettings(root + kLum.watch, "*.job", root + kLum.done, root + kLum.error, 2);
    Drop("long.job", kQroJob);
    JobWatcher watcher;
    watcher.RunPass();
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_long.job"});
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Start command qro.exe qmod 1 "});
}

TEST_F(Watcher, SupportsEveryNameTheSearchReturns)
{
    // Far beyond the 67 characters a job path of 80 bytes would hold.
    const std::string name = std::string(180, 'n') + ".job";
    Drop(name, kQroJob);
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_" + name});
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Row(0).columns[1], name);
}

TEST_F(Watcher, AnArmedNotificationEndsTheWaitAtAWriteAndIsNeverReArmed)
{
    JobWatcher watcher;
    EXPECT_TRUE(watcher.NotificationArmed());

    // No change: the wait runs its full two seconds and the notification is renewed.
    auto start = steady_clock::now();
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::TimedOut);
    EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2000 + 300 - 50);
    EXPECT_TRUE(watcher.NotificationArmed());

    // A write by a process of this platform ends the wait early. The pass
    // wakes as the file appears; one still being written when it is listed
    // waits for the next pass, which follows at once.
    std::thread writer([] {
        std::this_thread::sleep_for(milliseconds(300));
        Drop("woke.job", kInvalidJob);
    });
    start = steady_clock::now();
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::Fired);
    auto woke = duration_cast<milliseconds>(steady_clock::now() - start).count();
    writer.join();
    EXPECT_LT(woke, 1800);
    EXPECT_FALSE(watcher.NotificationArmed());
    if (ListDir(kLum.error).empty()) {
        EXPECT_EQ(watcher.RunPass(), WaitOutcome::Fired);
    }
    EXPECT_EQ(ListDir(kLum.error).size(), 1u);

    // From now on every wait returns at once, with no further change.
    start = steady_clock::now();
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::Fired);
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::Fired);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2 * 300 + 500);
}

TEST_F(Watcher, ATimeoutOfZeroRenewsTheNotificationOnEveryQuietPass)
{
    UseSettings(kLum.watch, "*.job", kLum.done, kLum.error, 0);
    JobWatcher watcher;
    auto start = steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(watcher.RunPass(), WaitOutcome::TimedOut);
        EXPECT_TRUE(watcher.NotificationArmed());
    }
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 3 * 300 + 600);

    Drop("zero.job", kInvalidJob);
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::Fired);
    EXPECT_EQ(ListDir(kLum.error).size(), 1u);
}

TEST_F(Watcher, AMissingWatchDirectoryWaitsTheFullLimitAndRetries)
{
    UseSettings("\\lum\\absent", "*.job", kLum.done, kLum.error, 1);
    JobWatcher watcher;
    EXPECT_FALSE(watcher.NotificationArmed());
    auto start = steady_clock::now();
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::TimedOut);
    EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - start).count(), 1000 + 300 - 50);

    // Once the directory exists, the renewal after the next wait finds it.
    testenv::MakeDirs("\\lum\\absent");
    watcher.RunPass();
    EXPECT_TRUE(watcher.NotificationArmed());
}

TEST_F(Watcher, LeavesAFileItsWriterStillHoldsForALaterPass)
{
    Drop("busy.job", kInvalidJob);
    HANDLE writer = CreateFileA("\\lum\\start\\busy.job", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    UseSettings(kLum.watch, "*.job", kLum.done, kLum.error, 0);
    JobWatcher watcher;
    watcher.RunPass();
    EXPECT_TRUE(testenv::Exists("\\lum\\start\\busy.job"));
    EXPECT_TRUE(ListDir(kLum.error).empty());
    EXPECT_TRUE(LogMessages().empty());

    CloseHandle(writer);
    watcher.RunPass();
    EXPECT_FALSE(testenv::Exists("\\lum\\start\\busy.job"));
    EXPECT_EQ(ListDir(kLum.error).size(), 1u);
}

// A job that can be neither moved nor deleted (read-only, an archive
// directory that cannot be made) is worked once and logged once, not on
// every pass; once the file changes it is a new job, and once it has gone,
// an identical later one (copied in with its old times) is a new job too.
TEST_F(Watcher, WorksAFileThatCannotLeaveOnlyOnceUntilItChangesOrGoes)
{
    UseSettings(kLum.watch, "*.job", kLum.done, "\\lum\\gone\\deeper", 0);
    const std::string path = kLum.watch + "\\stuck.job";
    Drop("stuck.job", kInvalidJob);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] {
        for (int i = 0; i < 3; ++i) watcher.RunPass();
    });
    EXPECT_TRUE(testenv::Exists(path));
    EXPECT_EQ(list.RowCount(), 1);
    std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "No valid job type defined");
    EXPECT_EQ(log[1].rfind("Jobfile \\lum\\start.\\stuck.job could not be moved to \\lum\\gone\\deeper.\\", 0), 0u)
        << log[1];
    EXPECT_EQ(log[2], "Jobfile \\lum\\start.\\stuck.job could not be deleted either; it is not worked again until it changes");

    // Rewritten (a new size and last-write time): worked again.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    Drop("stuck.job", std::string(kInvalidJob) + "; again\r\n");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_EQ(list.RowCount(), 2);

    // The operator clears it; a pass no longer lists it. The same file
    // comes back with its old times and is a new job.
    FILETIME created, written;
    HANDLE old = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(old, INVALID_HANDLE_VALUE);
    GetFileTime(old, &created, nullptr, &written);
    CloseHandle(old);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    Drop("stuck.job", std::string(kInvalidJob) + "; again\r\n");
    HANDLE copy = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(copy, INVALID_HANDLE_VALUE);
    SetFileTime(copy, &created, nullptr, &written);
    CloseHandle(copy);
    UseSettings(kLum.watch, "*.job", kLum.done, kLum.error, 0);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_EQ(list.RowCount(), 3);
    EXPECT_FALSE(testenv::Exists(path));
    EXPECT_EQ(ListDir(kLum.error).size(), 1u);
}

// What the watcher keeps in mind of such a file is forgotten only when a
// listing that ran to its end no longer shows it and it is gone: not after
// a search that failed, nor while another pattern hides it.
TEST_F(Watcher, AFileThatCannotLeaveIsRememberedAcrossFailedAndOtherListings)
{
    UseSettings(kLum.watch, "*.job", kLum.done, "\\lum\\gone\\deeper", 0);
    const std::string path = kLum.watch + "\\stuck.job";
    Drop("stuck.job", kInvalidJob);
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    JobWatcher watcher;
    watcher.RunPass();
    ASSERT_EQ(LogMessages().size(), 3u);
    // A search that fails part way (here a pattern the platform refuses),
    // then another pattern, then the old one again.
    for (const char* pattern : {"*.job|", "*.txt", "*.job"}) {
        UseSettings(kLum.watch, pattern, kLum.done, "\\lum\\gone\\deeper", 0);
        watcher.RunPass();
    }
    EXPECT_EQ(LogMessages().size(), 3u);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A delete that reports success but leaves the file (Wine's, in a folder
// that cannot be changed) is no delete: the file is remembered and its job
// not worked again on every pass.
TEST_F(Watcher, AFileThatADeleteLeavesInPlaceIsWorkedOnce)
{
    const std::string host = testenv::HostDrive();
    ASSERT_FALSE(host.empty());
    UseSettings(kLum.watch, "*.job", "\\lum\\gone\\deeper", kLum.error, 0);
    JobWatcher watcher;
    watcher.RunPass();   // takes the folder's lock first
    Drop("fixed.job", kQroJob);
    const std::string rc = host + "/chattr.rc";
    const auto ran = [] { return testenv::Exists("\\chattr.rc"); };
    testenv::RunOnHost("Z:\\bin\\sh -c \"chattr +i '" + host + "/lum/start'; echo $? > '" + rc + "'\"", ran);
    struct Unfix {
        std::string host;
        ~Unfix()
        {
            testenv::RunOnHost("Z:\\bin\\sh -c \"chattr -i '" + host + "/lum/start'; rm -f '" + host + "/chattr.rc'\"",
                               [] { return !testenv::Exists("\\chattr.rc"); });
        }
    } unfix{host};
    if (testenv::ReadFileBytes("\\chattr.rc").value_or("?") != "0\n")
        GTEST_SKIP() << "the watch folder cannot be made immutable here (chattr +i needs root and a file system "
                        "that has the flag)";
    testenv::RunOnWorkerWhilePumping([&] {
        for (int i = 0; i < 3; ++i) watcher.RunPass();
    });
    EXPECT_TRUE(testenv::Exists(kLum.watch + "\\fixed.job"));
    testenv::WaitUntil([] { return !testenv::ReadStandinCalls().empty(); }, seconds(10));
    EXPECT_EQ(testenv::ReadStandinCalls().size(), 1u);
    // Nor can the row journal be made there: its row is told missing once.
    const std::vector<std::string> log = LogMessages();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0], "Start command qro.exe qmod 1 ");
    EXPECT_EQ(log[2], "Jobfile \\lum\\start.\\fixed.job could not be deleted either; it is not worked again until it "
                      "changes");
    EXPECT_EQ(log[3].rfind("Row journal \\lum\\start.\\drosmel.rows could not be written (error ", 0), 0u) << log[3];
}

// The archive folders are read as each job begins, so a change made while
// a pass works its jobs counts from the next job on; the jobs of one
// listing are still joined with the folder they were listed in.
std::string g_changedDoneDir;
JobOutcome ChangesTheDoneFolderAfterTheFirst(const char* jobPath, const char* entryName, const WorkContext& context)
{
    const JobOutcome outcome = WorkJob(jobPath, entryName, context);
    if (g_changedDoneDir.empty()) return outcome;
    testenv::UseSettings({"\\lum\\elsewhere", "*.job", g_changedDoneDir, kLum.error, 2});
    g_changedDoneDir.clear();
    return outcome;
}

TEST_F(Watcher, AFolderChangedWhileAPassRunsCountsFromTheNextJob)
{
    testenv::MakeDirs("\\lum\\done2");
    testenv::MakeDirs("\\lum\\elsewhere");
    for (const char* name : {"a1.job", "a2.job", "a3.job"}) Drop(name, kQroJob);
    const std::vector<std::string> order = SearchOrder("*.job");
    ASSERT_EQ(order.size(), 3u);
    g_changedDoneDir = "\\lum\\done2";
    JobWatcher watcher(ChangesTheDoneFolderAfterTheFirst);
    watcher.RunPass();
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_" + order[0]});
    EXPECT_EQ(ListDir("\\lum\\done2"), (std::vector<std::string>{"_" + order[1], "_" + order[2]}));
    EXPECT_EQ(ListDir(kLum.watch), (std::vector<std::string>{"done", "drosmel.lock", "drosmel.rows", "error"}));
}

// The outcome the watcher carries out, given directly: what the executor
// does with a start that fails and with work that cannot be finished.
JobOutcome g_outcome;
int g_worked = 0;
JobOutcome GivenOutcome(const char*, const char*, const WorkContext&)
{
    ++g_worked;
    return g_outcome;
}
// Out of memory twice, then the job's own work.
JobOutcome ThrowingWork(const char* jobPath, const char* entryName, const WorkContext& context)
{
    if (++g_worked <= 2) throw std::bad_alloc();
    return WorkJob(jobPath, entryName, context);
}

TEST_F(Watcher, AStartThatFailsIsAnErrorWithItsLine)
{
    g_outcome = JobOutcome();
    CopyText(g_outcome.row.type, "QRO Module");
    CopyText(g_outcome.row.keyOrModule, "qmod");
    g_outcome.command = "no-such-program.exe qmod 1 ";
    g_outcome.showMode = 6;
    g_outcome.afterStartLine = "Start command no-such-program.exe qmod 1 ";
    g_outcome.row.status = JobStatus::Done;
    Drop("nostart.job", kQroJob);
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher(GivenOutcome);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });

    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Jobfile \\lum\\start.\\nostart.job: no-such-program.exe qmod 1  "
                                                      "could not be started (error 2)"});
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Row(0).image, 1);
    EXPECT_EQ(list.Row(0).columns[2], "QRO Module");
    EXPECT_EQ(list.Row(0).columns[3], "qmod");
    EXPECT_EQ(ListDir(kLum.error), std::vector<std::string>{"_nostart.job"});
    EXPECT_TRUE(ListDir(kLum.done).empty());
}

// Computing a job's outcome does nothing, so a throw there (out of memory)
// loses nothing: the job waits, with one line while its file stays as it
// is, and is worked in full once the work goes through.
TEST_F(Watcher, WorkThatThrowsBeforeAnyEffectLeavesTheJobWaitingWithOneLine)
{
    Drop("throws.job", kQroJob);
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    g_worked = 0;
    JobWatcher watcher(ThrowingWork);
    testenv::RunOnWorkerWhilePumping([&] {
        for (int i = 0; i < 2; ++i) watcher.RunPass();
    });
    EXPECT_EQ(g_worked, 2);
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(testenv::Exists(kLum.watch + "\\throws.job"));
    EXPECT_TRUE(testenv::ReadStandinCalls().empty());
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_EQ(g_worked, 3);
    ASSERT_EQ(list.RowCount(), 1);
    EXPECT_EQ(list.Row(0).image, 0);
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_throws.job"});
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Jobfile \\lum\\start.\\throws.job could not be worked (out of "
                                                       "memory); it waits for the next pass",
                                                       "Start command qro.exe qmod 1 "}));
}

// Windows' limit, not Wine's: a job whose archive path would not fit is
// passed over before anything is started, once, with its line.
TEST_F(Watcher, AJobWhoseArchivePathWouldNotFitIsPassedOverBeforeItsStart)
{
    testenv::ClearStandinCalls();
    // "X:\lum\start\" and the name fit; "X:\lum\start\done\" with a
    // reference, "_" and a number would not.
    const std::string name = std::string(230, 'n') + ".job";
    Drop(name, kQroJob);
    ASSERT_TRUE(testenv::Exists(kLum.watch + "\\" + name));
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] {
        for (int i = 0; i < 2; ++i) watcher.RunPass();
    });
    EXPECT_EQ(list.RowCount(), 0);
    EXPECT_TRUE(testenv::Exists(kLum.watch + "\\" + name));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Jobfile " + name + " is passed over: its path is too long"});
    Sleep(1500);
    EXPECT_TRUE(testenv::ReadStandinCalls().empty());
    // The edge refuses as Windows does, also where Wine's own call would not.
    const std::string full = testenv::Drive() + kLum.watch + "\\" + name;
    EXPECT_FALSE(fileedge::Move((kLum.watch + "\\" + name).c_str(),
                                (kLum.done + "\\" + std::string(MAX_PATH, 'x')).c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_TRUE(fileedge::Fits(full.c_str()));
}

// Held open by its writer for long: one line once it has been held for
// 10 s, none while it is held a moment; worked once it is let go.
TEST_F(Watcher, AFileHeldOpenForLongIsLoggedOnceAndWorkedOnceReleased)
{
    UseSettings(kLum.watch, "*.job", kLum.done, kLum.error, 0);
    Drop("held.job", kInvalidJob);
    HANDLE writer = CreateFileA("\\lum\\start\\held.job", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    JobWatcher watcher;
    const auto start = steady_clock::now();
    while (steady_clock::now() - start < milliseconds(kHeldFileLogMs + 1500)) watcher.RunPass();
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Jobfile \\lum\\start.\\held.job is held open by another "
                                                      "program; it waits"});
    EXPECT_TRUE(ListDir(kLum.error).empty());
    CloseHandle(writer);
    watcher.RunPass();
    EXPECT_EQ(ListDir(kLum.error).size(), 1u);
    EXPECT_EQ(LogMessages().size(), 2u);
}

// ---------------------------------------------------------------------------
// Each job after its own pause. The search reads the folder lazily, a
// buffer at a time: an entry past the first buffer shows the size and time
// its file has when that buffer is read, long after the listing began. A
// hundred files held open by their writers, each waiting in turn, come
// before thirty jobs written in chunks that are closed between writes, 40
// ms apart: every job is read only 100 ms after the listing that gave its
// size and time, and 100 ms after the previous start returned, so none is
// read half-written.

struct Moment {
    std::string name;
    steady_clock::time_point at;
};
std::mutex g_momentsLock;
std::vector<Moment> g_reads;    // as each job's work began, after its pause
std::vector<Moment> g_rows;     // as each row arrived: after its start returned

JobOutcome NotesItsRead(const char* jobPath, const char* entryName, const WorkContext& context)
{
    {
        std::lock_guard<std::mutex> lock(g_momentsLock);
        g_reads.push_back({entryName, steady_clock::now()});
    }
    return WorkJob(jobPath, entryName, context);
}

// A window in place of the job list that notes when each row arrives: its
// job's start has returned and its file has been moved by then.
LRESULT CALLBACK RowClockProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kShowRowMessage) {
        std::lock_guard<std::mutex> lock(g_momentsLock);
        g_rows.push_back({reinterpret_cast<const JobRow*>(lParam)->jobFile, steady_clock::now()});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class RowClock {
public:
    RowClock()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = RowClockProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DrosmelRowClock";
        RegisterClassA(&wc);
        m_window = CreateWindowA("DrosmelRowClock", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance,
                                 nullptr);
        CreateWindowA("DrosmelRowClock", "", WS_CHILD, 0, 0, 10, 10, m_window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_JOB_LIST)), wc.hInstance, nullptr);
        RecordJobListWindow(m_window);
    }
    ~RowClock()
    {
        RecordJobListWindow(nullptr);
        DestroyWindow(m_window);
    }
    RowClock(const RowClock&) = delete;
    RowClock& operator=(const RowClock&) = delete;

private:
    HWND m_window = nullptr;
};

std::string LazyJobName(int n)
{
    char name[16];
    FormatText(name, sizeof name, "w%02d.job", n);
    return name;
}

std::string LazyJobReference(int n)
{
    char reference[16];
    FormatText(reference, sizeof reference, "lazy%04d", n);
    return reference;
}

// The values that reach the command line come last.
std::vector<std::string> LazyJobChunks(int n)
{
    return {"[Alarm]\r\n", "AlarmKey=7001\r\n", "Msg=chunked " + std::to_string(n) + "\r\n",
            "RefNbr=" + LazyJobReference(n) + "\r\n", "VoiceFile=v" + std::to_string(n) + ".wav\r\n",
            "StartedBy=Writer\r\n"};
}

TEST_F(Watcher, EveryJobIsReadAfterItsOwnPauseOverALazyListingOfFilesThatWait)
{
    UseSettings(kLum.watch, "*.job", kLum.done, kLum.error, 0);
    // "held..." before "w..." in the search's order: the jobs come past the
    // first buffer.
    std::vector<UniqueFileHandle> held;
    for (int i = 0; i < 100; ++i) {
        char name[32];
        FormatText(name, sizeof name, "%s\\held%03d.job", kLum.watch.c_str(), i);
        testenv::WriteFileBytes(name, kInvalidJob);
        held.emplace_back(CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held.back().valid()) << name;
    }
    g_reads.clear();
    g_rows.clear();
    RowClock rows;
    JobWatcher watcher(NotesItsRead);

    // Each job in chunks closed between writes, 40 ms apart, one job after
    // the other; an open that meets the watcher's look is tried again.
    std::map<std::string, steady_clock::time_point> lastWriteBegan;
    std::thread writer([&] {
        for (int n = 0; n < 30; ++n) {
            const std::string path = kLum.watch + "\\" + LazyJobName(n);
            for (const std::string& chunk : LazyJobChunks(n)) {
                HANDLE file = INVALID_HANDLE_VALUE;
                steady_clock::time_point began;
                for (int attempt = 0; attempt < 5000 && file == INVALID_HANDLE_VALUE; ++attempt) {
                    began = steady_clock::now();
                    file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
                    if (file == INVALID_HANDLE_VALUE) Sleep(1);
                }
                DWORD written = 0;
                WriteFile(file, chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr);
                CloseHandle(file);
                {
                    std::lock_guard<std::mutex> lock(g_momentsLock);
                    lastWriteBegan[LazyJobName(n)] = began;
                }
                Sleep(40);
            }
        }
    });
    const auto start = steady_clock::now();
    testenv::RunOnWorkerWhilePumping([&] {
        while (ListDir(kLum.done).size() < 30 && steady_clock::now() - start < seconds(120)) watcher.RunPass();
    });
    writer.join();
    held.clear();

    // None read early: every job started once with its full values, and
    // archived whole as done.
    std::vector<std::string> expected;
    for (int n = 0; n < 30; ++n) {
        expected.push_back("kbarun.cmd 7001 " + LazyJobReference(n) + " v" + std::to_string(n) + ".wav Writer alr");
        std::string whole;
        for (const std::string& chunk : LazyJobChunks(n)) whole += chunk;
        const std::string archived = kLum.done + "\\" + LazyJobReference(n) + "_" + LazyJobName(n);
        EXPECT_EQ(testenv::ReadFileBytes(archived).value_or("?"), whole) << archived;
    }
    testenv::WaitUntil([] { return testenv::ReadStandinCalls().size() >= 30; }, seconds(30));
    std::vector<std::string> commands = testenv::Commands();
    std::sort(commands.begin(), commands.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(commands, expected);
    EXPECT_TRUE(ListDir(kLum.error).empty());
    EXPECT_EQ(ListDir(kLum.watch).size(), 100u + 4);   // the held files, done, error, drosmel.lock, drosmel.rows

    // The timing: a job's last write began before the listing that let it
    // be read, which came 100 ms or more before its read; and each read
    // came 100 ms or more after the row before it, which arrives after that
    // job's start returned and before the search gives the next entry.
    ASSERT_GE(g_reads.size(), 30u);
    for (const Moment& read : g_reads) {
        const auto written = lastWriteBegan.find(read.name);
        ASSERT_NE(written, lastWriteBegan.end()) << read.name;
        EXPECT_GE(duration_cast<microseconds>(read.at - written->second).count(), 100 * 1000) << read.name;
        const Moment* before = nullptr;
        for (const Moment& row : g_rows)
            if (row.at < read.at) before = &row;
        if (before) {
            EXPECT_GE(duration_cast<microseconds>(read.at - before->at).count(), 100 * 1000)
                << read.name << " after " << before->name;
        }
    }
    EXPECT_EQ(g_rows.size(), 30u);
}

// ---------------------------------------------------------------------------
// A peer rewrites a job under its own name while the first is worked, with a
// writer that tries again and again from the moment the first job's reads
// are done, through its start and its move. The job file is held from the
// probe through the move, so the writer gets in only once the first job is
// archived: the archive holds what was worked, and the new content is
// worked as a new job.

std::thread g_rewriter;
bool g_rewrite = false;
std::atomic<int> g_rewriterTries{0};
JobOutcome RewrittenAfterItsReads(const char* jobPath, const char* entryName, const WorkContext& context)
{
    const JobOutcome outcome = WorkJob(jobPath, entryName, context);
    if (g_rewrite) {
        g_rewrite = false;
        g_rewriter = std::thread([path = std::string(jobPath)] {
            const std::string second = "[Qro]\r\nProgram=second\r\n";
            for (int attempt = 0; attempt < 20000; ++attempt) {
                ++g_rewriterTries;
                HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
                if (file == INVALID_HANDLE_VALUE) {
                    Sleep(1);
                    continue;
                }
                DWORD written = 0;
                WriteFile(file, second.data(), static_cast<DWORD>(second.size()), &written, nullptr);
                CloseHandle(file);
                return;
            }
        });
    }
    return outcome;
}

TEST_F(Watcher, AJobRewrittenBetweenItsReadsAndItsMoveIsArchivedAsWorkedAndItsNewContentIsANewJob)
{
    UseSettings(kLum.watch, "*.job", kLum.done, kLum.error, 0);
    const std::string first = "[Qro]\r\nProgram=first\r\n";
    Drop("same.job", first);
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    g_rewriterTries = 0;
    g_rewrite = true;
    JobWatcher watcher(RewrittenAfterItsReads);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    ASSERT_TRUE(g_rewriter.joinable());
    g_rewriter.join();
    EXPECT_GT(g_rewriterTries.load(), 1);   // it was kept out for a while
    EXPECT_EQ(testenv::ReadFileBytes(kLum.done + "\\_same.job").value_or("?"), first);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });

    EXPECT_EQ(ListDir(kLum.done), (std::vector<std::string>{"_same(2).job", "_same.job"}));
    EXPECT_EQ(testenv::ReadFileBytes(kLum.done + "\\_same(2).job").value_or("?"), "[Qro]\r\nProgram=second\r\n");
    testenv::WaitUntil([] { return testenv::ReadStandinCalls().size() >= 2; }, seconds(20));
    EXPECT_EQ(testenv::Commands(), (std::vector<std::string>{"qro.exe first 1 ", "qro.exe second 1 "}));
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Start command qro.exe first 1 ", "Start command qro.exe second 1 "}));
    EXPECT_EQ(list.RowCount(), 2);
}

// ---------------------------------------------------------------------------
// The marker's life. The alarm's marker is made as its reference is chosen,
// before the job's effects; whenever the job does not go on to them, it is
// taken back, so that the job's next try takes its own reference again and
// no marker is left of an alarm never raised.

// Another program sets the job file's time after its reads (an attribute
// write, which no reader's sharing keeps out): the job waits.
int g_touches = 0;
JobOutcome TouchedAfterItsReads(const char* jobPath, const char* entryName, const WorkContext& context)
{
    const JobOutcome outcome = WorkJob(jobPath, entryName, context);
    if (g_touches-- > 0) {
        UniqueFileHandle file(CreateFileA(jobPath, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        FILETIME written = {};
        GetFileTime(file.get(), nullptr, nullptr, &written);
        written.dwLowDateTime += 10000000;   // a second later
        EXPECT_TRUE(SetFileTime(file.get(), nullptr, nullptr, &written));
    }
    return outcome;
}

TEST_F(Watcher, AnAlarmThatWaitsAfterItsReadsTakesItsMarkerBack)
{
    UseSettings(kLum.watch, "*.job", kLum.done, kLum.error, 0);
    Drop("wait.job", "[Alarm]\r\nAlarmKey=7001\r\nRefNbr=waitref1\r\n");
    g_touches = 1;
    JobWatcher watcher(TouchedAfterItsReads);
    watcher.RunPass();
    EXPECT_TRUE(testenv::Exists(kLum.watch + "\\wait.job"));
    EXPECT_TRUE(ListDir(kLum.log) == std::vector<std::string>{"drosmel.log"} || ListDir(kLum.log).empty());
    EXPECT_TRUE(LogMessages().empty());

    watcher.RunPass();
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"waitref1_wait.job"});
    EXPECT_EQ(ListDir(kLum.log), (std::vector<std::string>{"drosmel.log", "waitref1.l1", "waitref1.msg"}));
    EXPECT_TRUE(testenv::WaitForCommand("kbarun.cmd 7001 waitref1 0 Alarm-Jobfile alr"));
    EXPECT_EQ(testenv::Commands().size(), 1u);
}

// The holder that takes a marker back, as the alarm work and the watcher
// use it: kept, the marker stays; let go or thrown through, it is deleted.
TEST(MadeMarker, IsTakenBackUnlessTheJobGoesOn)
{
    const struct {
        const char* label;
        bool keep;
        bool throws;
        bool stays;
    } cases[] = {
        {"the job goes on", true, false, true},
        {"the job waits", false, false, false},
        {"its work throws", false, true, false},
    };
    testenv::ResetDir("\\markers");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testenv::WriteFileBytes("\\markers\\ref.l1", "");
        try {
            MadeMarker marker(std::string("\\markers\\ref.l1"));
            EXPECT_STREQ(marker.path(), "\\markers\\ref.l1");
            if (c.throws) throw std::bad_alloc();
            if (c.keep) marker.Keep();
        } catch (const std::bad_alloc&) {
        }
        EXPECT_EQ(testenv::Exists("\\markers\\ref.l1"), c.stays);
    }
    testenv::WriteFileBytes("\\markers\\ref.l1", "");
    { MadeMarker none; }   // holds nothing, deletes nothing
    EXPECT_TRUE(testenv::Exists("\\markers\\ref.l1"));
    testenv::RemoveTree("\\markers");
}

}  // namespace
