// The watcher against real directories, real change notifications and real
// moves: passes, archive names, move failures, rows in a real list view.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "jobs/command_text.h"
#include "jobs/job_list_window.h"
#include "jobs/watcher.h"
#include "settings/settings_store.h"
#include "tests/support/job_list_window.h"
#include "tests/support/test_env.h"

namespace {

using namespace std::chrono;
using testenv::ListDir;

const char kWatch[] = "\\lum\\start";
const char kDone[] = "\\lum\\start\\done";
const char kError[] = "\\lum\\start\\error";
const char kLog[] = "\\lum\\log\\drosmel.log";

const char kInvalidJob[] = "[Nothing]\r\nkey=value\r\n";
const char kQroJob[] = "[Qro]\r\nProgram=qmod\r\n";

class Watcher : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::DeleteSettingsFile();
        testenv::RemoveTree("\\lum");
        testenv::MakeDirs("\\lum\\log");
        testenv::MakeDirs(kDone);
        testenv::MakeDirs(kError);
        LoadWatchSettings();
        UseSettings(kWatch, "*.job", kDone, kError, 2);
        RecordJobListWindow(nullptr);
    }
    void TearDown() override { RecordJobListWindow(nullptr); }

    static void UseSettings(const char* watch, const char* pattern, const char* done, const char* error, int timeout)
    {
        SaveWatchSettings(watch, pattern, done, error, timeout, 500);
    }
    static void Drop(const std::string& name, const std::string& content)
    {
        testenv::WriteFileBytes(std::string(kWatch) + "\\" + name, content);
    }
    static std::vector<std::string> LogMessages()
    {
        std::vector<std::string> messages;
        bool crlf = false;
        std::regex line(R"((\d\d)\.(\d\d)\.(\d{4}), (\d\d):(\d\d):(\d\d), (.*))");
        for (const std::string& l : testenv::ReadLines(kLog, &crlf)) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(l, m, line)) << l;
            messages.push_back(m.size() > 7 ? m[7].str() : l);
        }
        EXPECT_TRUE(crlf || messages.empty());
        return messages;
    }
    // The entries of the watch directory in the order of the directory search.
    static std::vector<std::string> SearchOrder(const char* pattern)
    {
        std::vector<std::string> names;
        WIN32_FIND_DATAA data;
        HANDLE h = FindFirstFileA((std::string(kWatch) + ".\\" + pattern).c_str(), &data);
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
    EXPECT_TRUE(ListDir(kWatch) == (std::vector<std::string>{"done", "error"}));
    EXPECT_EQ(ListDir(kError).size(), 2u);
    for (int i = 0; i < 2; ++i) {
        testenv::ListRow row = list.Row(i);
        EXPECT_TRUE(IsHexTimeBetween(row.columns[6], before, after)) << row.columns[6];
        EXPECT_TRUE(testenv::Exists(std::string(kError) + "\\" + row.columns[6] + "_" + row.columns[1]));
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
    EXPECT_EQ(ListDir(kError), std::vector<std::string>{row.columns[6] + "_nokey.job"});
    EXPECT_EQ(testenv::ReadFileBytes(std::string(kError) + "\\" + row.columns[6] + "_nokey.job").value_or(""),
              "[Alarm]\r\nAlarmKey=9\r\nMsg=hello\r\n");
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"No valid job type defined"});
}

TEST_F(Watcher, DeletesAJobThatCannotBeMovedAndLogsIt)
{
    // The error directory is missing, as after a change in the Settings dialog.
    UseSettings(kWatch, "*.job", kDone, "\\lum\\gone", 2);
    Drop("lost.job", kInvalidJob);
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });

    EXPECT_FALSE(testenv::Exists(std::string(kWatch) + "\\lost.job"));
    ASSERT_EQ(list.RowCount(), 1);
    const std::string reference = list.Row(0).columns[6];
    EXPECT_EQ(list.Row(0).image, 1);
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                                 "No valid job type defined",
                                 "Jobfile \\lum\\start.\\lost.job could not be moved to \\lum\\gone.\\" + reference +
                                     "_lost.job"}));
}

TEST_F(Watcher, ASecondModuleJobOfTheSameNameIsWorkedThenDeleted)
{
    testenv::TestJobListWindow list;
    RecordJobListWindow(list.window());
    JobWatcher watcher;
    for (int i = 0; i < 2; ++i) {
        Drop("same.job", kQroJob);
        testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    }
    EXPECT_EQ(ListDir(kDone), std::vector<std::string>{"_same.job"});
    EXPECT_FALSE(testenv::Exists(std::string(kWatch) + "\\same.job"));
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Row(0).image, 0);   // the row keeps the job's own status
    std::vector<std::string> log = LogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Jobfile \\lum\\start.\\same.job could not be moved to \\lum\\start\\done.\\_same.job");
}

TEST_F(Watcher, WithNoWindowRecordedJobsAreWorkedAndLogged)
{
    Drop("quiet.job", kInvalidJob);
    JobWatcher watcher;
    watcher.RunPass();
    EXPECT_EQ(ListDir(kError).size(), 1u);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"No valid job type defined"});
}

TEST_F(Watcher, PassesOverDirectoriesThatMatchThePattern)
{
    UseSettings(kWatch, "*.*", kDone, kError, 2);
    testenv::MakeDirs(std::string(kWatch) + "\\folder.job");
    Drop("real.job", kInvalidJob);
    JobWatcher watcher;
    watcher.RunPass();
    EXPECT_EQ(ListDir(kWatch), (std::vector<std::string>{"done", "error", "folder.job"}));
    EXPECT_EQ(ListDir(kError).size(), 1u);
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"No valid job type defined"});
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
    EXPECT_EQ(ListDir(kDone), std::vector<std::string>{"_" + name});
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

    // A write by a process of this platform ends the wait early, and the job
    // is worked in the same pass.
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
    EXPECT_EQ(ListDir(kError).size(), 1u);

    // From now on every wait returns at once, with no further change.
    start = steady_clock::now();
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::Fired);
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::Fired);
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 2 * 300 + 500);
}

TEST_F(Watcher, ATimeoutOfZeroRenewsTheNotificationOnEveryQuietPass)
{
    UseSettings(kWatch, "*.job", kDone, kError, 0);
    JobWatcher watcher;
    auto start = steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(watcher.RunPass(), WaitOutcome::TimedOut);
        EXPECT_TRUE(watcher.NotificationArmed());
    }
    EXPECT_LT(duration_cast<milliseconds>(steady_clock::now() - start).count(), 3 * 300 + 600);

    Drop("zero.job", kInvalidJob);
    EXPECT_EQ(watcher.RunPass(), WaitOutcome::Fired);
    EXPECT_EQ(ListDir(kError).size(), 1u);
}

TEST_F(Watcher, AMissingWatchDirectoryWaitsTheFullLimitAndRetries)
{
    UseSettings("\\lum\\absent", "*.job", kDone, kError, 1);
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
    UseSettings(kWatch, "*.job", kDone, kError, 0);
    JobWatcher watcher;
    watcher.RunPass();
    EXPECT_TRUE(testenv::Exists("\\lum\\start\\busy.job"));
    EXPECT_TRUE(ListDir(kError).empty());
    EXPECT_TRUE(LogMessages().empty());

    CloseHandle(writer);
    watcher.RunPass();
    EXPECT_FALSE(testenv::Exists("\\lum\\start\\busy.job"));
    EXPECT_EQ(ListDir(kError).size(), 1u);
}

// A job that can be neither moved nor deleted (read-only, archive directory
// missing) is worked once and logged once, not on every pass; once the file
// changes it is a new job.
TEST_F(Watcher, WorksAFileThatCannotLeaveOnlyOnceUntilItChanges)
{
    UseSettings(kWatch, "*.job", kDone, "\\lum\\gone", 0);
    const std::string path = std::string(kWatch) + "\\stuck.job";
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
    EXPECT_EQ(log[1].rfind("Jobfile \\lum\\start.\\stuck.job could not be moved to \\lum\\gone.\\", 0), 0u) << log[1];
    EXPECT_EQ(log[2], "Jobfile \\lum\\start.\\stuck.job could not be deleted either; it is not worked again until it changes");

    // Rewritten (a new size and last-write time): worked again.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    Drop("stuck.job", std::string(kInvalidJob) + "; again\r\n");
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    testenv::RunOnWorkerWhilePumping([&] { watcher.RunPass(); });
    EXPECT_EQ(list.RowCount(), 2);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
