// The activity log under Wine: one call is one line, CR LF, whatever the
// message holds and whatever an earlier write left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>
#include <string>

#include "jobs/activity_log.h"
#include "settings/settings_store.h"
#include "tests/harness/test_env.h"

namespace {

TEST(ActivityLog, ControlCharactersBecomeQuestionMarks)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"plain text, 100%", "plain text, 100%"},
        {"a\nb", "a?b"},
        {"a\r\nb", "a??b"},
        {"tab\there", "tab?here"},
        {"\x01\x1a\x1f\x7f", "????"},
        {"caf\xe9 \x80", "caf\xe9 \x80"},
    };
    for (const auto& c : cases) {
        char text[64];
        snprintf(text, sizeof text, "%s", c.text);
        ReplaceControlChars(text);
        EXPECT_STREQ(text, c.expected);
    }
}

class ActivityLogFile : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::DeleteSettingsFile();
        LoadWatchSettings();
        testenv::ResetDir("\\lum\\log");
        AllowLogRotation(true);
    }
    void TearDown() override { AllowLogRotation(false); }
    static std::string Log() { return testenv::ReadFileBytes(LogPath()).value_or("?"); }
};

TEST_F(ActivityLogFile, ANameWithALineEndCannotForgeASecondLine)
{
    WriteLog("Jobfile x\n19.12.2026, 00:00:00, Alarm: 1, Ref: FORGED.job\r\n");
    const std::string log = Log();
    ASSERT_GE(log.size(), 22u);
    EXPECT_EQ(log.substr(22), "Jobfile x?19.12.2026, 00:00:00, Alarm: 1, Ref: FORGED.job??\r\n");
}

TEST_F(ActivityLogFile, ALineLeftCutShortIsEndedBeforeTheNext)
{
    // As a full disk leaves it: the last line cut in the middle.
    testenv::WriteFileBytes(LogPath(), "18.12.2026, 10:00:00, first\r\n18.12.2026, 10:00:01, cut in the mi");
    WriteLog("next");
    const std::vector<std::string> lines = testenv::ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "18.12.2026, 10:00:01, cut in the mi");
    EXPECT_EQ(lines[2].substr(22), "next");
    // A whole last line, or none, is left as it is.
    WriteLog("after");
    EXPECT_EQ(testenv::ReadLines(LogPath()).size(), 4u);
    testenv::ResetDir("\\lum\\log");
    WriteLog("only");
    EXPECT_EQ(Log().substr(22), "only\r\n");
}

// Years of jobs: a line that would take the log past 8 MiB begins a new
// log, the full one kept as drosmel.old.log, replacing an older one.
TEST_F(ActivityLogFile, ALineThatWouldPassTheLimitBeginsANewLogAndKeepsTheFullOne)
{
    char oldLog[128];
    ASSERT_TRUE(FormatOldLogPath(oldLog, sizeof oldLog, LogPath()));
    EXPECT_STREQ(oldLog, "\\lum\\log\\drosmel.old.log");
    testenv::WriteFileBytes(oldLog, "an older old log\r\n");

    const std::string almostFull = std::string(kLogFileLimit - 40, 'x') + "\r\n";
    testenv::WriteFileBytes(LogPath(), almostFull);
    WriteLog("fits");   // 22 + 4 + 2 bytes still fit
    EXPECT_EQ(testenv::ReadFileBytes(oldLog), "an older old log\r\n");
    WriteLog("the line that would not fit");
    const std::optional<std::string> old = testenv::ReadFileBytes(oldLog);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->size(), almostFull.size() + 28);
    EXPECT_EQ(old->substr(0, almostFull.size()), almostFull);
    EXPECT_EQ(Log().substr(22), "the line that would not fit\r\n");

    char other[64];
    ASSERT_TRUE(FormatOldLogPath(other, sizeof other, "\\a.b\\log"));
    EXPECT_STREQ(other, "\\a.b\\log.old");
}

// A viewer that holds the log open without sharing its deletion keeps it
// from being renamed: one line says so, the log grows on and loses no line,
// and the rename is not tried again on every line.
TEST_F(ActivityLogFile, ALogThatCannotBeRenamedSaysSoOnceAndGrowsOn)
{
    const std::string almostFull = std::string(kLogFileLimit - 30, 'x') + "\r\n";
    testenv::WriteFileBytes(LogPath(), almostFull);
    HANDLE viewer = CreateFileA(LogPath(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(viewer, INVALID_HANDLE_VALUE);
    for (const char* message : {"first past the limit", "second", "third"}) WriteLog(message);
    CloseHandle(viewer);
    WriteLog("after the viewer has gone");
    char oldLog[128];
    ASSERT_TRUE(FormatOldLogPath(oldLog, sizeof oldLog, LogPath()));
    EXPECT_FALSE(testenv::Exists(oldLog));
    const std::string log = Log();
    ASSERT_EQ(log.substr(0, almostFull.size()), almostFull);
    bool allCrLf = true;
    std::vector<std::string> lines;
    for (const std::string& line : testenv::ReadLines(LogPath(), &allCrLf)) lines.push_back(line.size() > 22 ? line.substr(22) : line);
    EXPECT_TRUE(allCrLf);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].rfind("Activity log \\lum\\log\\drosmel.log could not be renamed (error ", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].substr(lines[1].size() - 14), "); it grows on");
    EXPECT_EQ(lines[2], "first past the limit");
    EXPECT_EQ(lines[5], "after the viewer has gone");
}

// A last line ended by a lone CR is completed with its LF, not given a
// second CR.
TEST_F(ActivityLogFile, ALineEndedByALoneCarriageReturnIsCompleted)
{
    testenv::WriteFileBytes(LogPath(), "18.12.2026, 10:00:00, cut at its end\r");
    WriteLog("next");
    const std::string log = Log();
    EXPECT_EQ(log.substr(0, 38), "18.12.2026, 10:00:00, cut at its end\r\n");
    EXPECT_NE(log[38], '\r');
    EXPECT_EQ(log.substr(log.size() - 6), "next\r\n");
}

// A drosmel that stands by writes into the same log but leaves its rotation
// to the one that works the folder.
TEST_F(ActivityLogFile, OneThatStandsByNeverRotatesTheLog)
{
    AllowLogRotation(false);
    const std::string almostFull = std::string(kLogFileLimit - 10, 'x') + "\r\n";
    testenv::WriteFileBytes(LogPath(), almostFull);
    WriteLog("past the limit");
    char oldLog[128];
    ASSERT_TRUE(FormatOldLogPath(oldLog, sizeof oldLog, LogPath()));
    EXPECT_FALSE(testenv::Exists(oldLog));
    EXPECT_EQ(Log().size(), almostFull.size() + 22 + 14 + 2);
}

// Writers that append at the same time, as a standby and the holder do:
// each line lands whole at the end, none over another.
TEST_F(ActivityLogFile, WritersAtTheSameTimeLoseNoLine)
{
    constexpr int kLines = 300;
    std::vector<std::thread> writers;
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([w] {
            for (int i = 0; i < kLines; ++i) WriteLog(("writer " + std::to_string(w) + " line " + std::to_string(i)).c_str());
        });
    }
    for (std::thread& writer : writers) writer.join();
    bool allCrLf = true;
    const std::vector<std::string> lines = testenv::ReadLines(LogPath(), &allCrLf);
    EXPECT_TRUE(allCrLf);
    ASSERT_EQ(lines.size(), 3u * kLines);
    std::set<std::string> seen;
    for (const std::string& line : lines) {
        ASSERT_GE(line.size(), 22u) << line;
        seen.insert(line.substr(22));
    }
    EXPECT_EQ(seen.size(), 3u * kLines);
}

// Another handle on the writer lock's byte (a writer that hangs) holds a
// line up for a moment only: it is written without the lock, not lost.
TEST_F(ActivityLogFile, AWriterThatHangsHoldsALineUpForAMomentOnly)
{
    WriteLog("before");
    HANDLE other = CreateFileA(LogPath(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    OVERLAPPED at = {};
    at.OffsetHigh = 0x200;
    ASSERT_TRUE(LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    const auto start = std::chrono::steady_clock::now();
    WriteLog("held up");
    const auto took = std::chrono::steady_clock::now() - start;
    CloseHandle(other);
    // Counted in time, not in tries of a sleep (that gave seconds a line).
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
    const std::vector<std::string> lines = testenv::ReadLines(LogPath());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(22), "held up");
}

// Only the thread that was allowed (the watcher of the folder's holder)
// rotates; a line of another thread of the same drosmel goes into the full
// log.
TEST_F(ActivityLogFile, OnlyTheWatchersThreadRotates)
{
    const std::string almostFull = std::string(kLogFileLimit - 10, 'x') + "\r\n";
    testenv::WriteFileBytes(LogPath(), almostFull);
    std::thread([] { WriteLog("from another thread"); }).join();
    char oldLog[128];
    ASSERT_TRUE(FormatOldLogPath(oldLog, sizeof oldLog, LogPath()));
    EXPECT_FALSE(testenv::Exists(oldLog));
    WriteLog("from the watcher's");
    EXPECT_TRUE(testenv::Exists(oldLog));
    EXPECT_EQ(Log().substr(22), "from the watcher's\r\n");
}

// The holder rotating while a standby writes, round after round: no line
// is lost or doubled, each writer's lines in the old log come before its
// lines in the new one, and the old log is always the full log, never
// replaced by a smaller file.
TEST_F(ActivityLogFile, RotationsBesideAnotherWriterLoseNoLine)
{
    char oldLog[128];
    ASSERT_TRUE(FormatOldLogPath(oldLog, sizeof oldLog, LogPath()));
    const std::string almostFull = std::string(kLogFileLimit - 2000, 'x') + "\r\n";
    constexpr int kRounds = 12, kLines = 60;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        DeleteFileA(oldLog);
        testenv::WriteFileBytes(LogPath(), almostFull);
        // The standby's thread was never allowed to rotate, as another
        // drosmel's watcher that stands by.
        const auto writer = [round](const char* who, bool rotates) {
            if (rotates) AllowLogRotation(true);
            for (int i = 0; i < kLines; ++i)
                WriteLog((std::string(who) + " " + std::to_string(round) + " " + std::to_string(i)).c_str());
            if (rotates) AllowLogRotation(false);
        };
        std::thread holder(writer, "holder", true), standby(writer, "standby", false);
        holder.join();
        standby.join();
        const std::optional<std::string> old = testenv::ReadFileBytes(oldLog);
        ASSERT_TRUE(old) << "no rotation";
        EXPECT_GE(old->size(), almostFull.size());
        EXPECT_EQ(old->substr(0, almostFull.size()), almostFull);
        std::map<std::string, std::vector<int>> order;   // writer: its line numbers, old log first
        for (const std::string& path : {std::string(oldLog), std::string(LogPath())}) {
            bool allCrLf = true;
            for (const std::string& line : testenv::ReadLines(path, &allCrLf)) {
                if (line.size() <= 22 || line[0] == 'x') continue;
                std::istringstream words(line.substr(22));
                std::string who;
                int inRound = -1, number = -1;
                words >> who >> inRound >> number;
                EXPECT_EQ(inRound, round) << line;
                order[who].push_back(number);
            }
            EXPECT_TRUE(allCrLf) << path;
        }
        for (const char* who : {"holder", "standby"}) {
            std::vector<int> expected(kLines);
            for (int i = 0; i < kLines; ++i) expected[i] = i;
            EXPECT_EQ(order[who], expected) << who;
        }
    }
    AllowLogRotation(true);
}

}  // namespace
