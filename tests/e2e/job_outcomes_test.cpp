// The real drosmel.exe tells the truth about each job: a program that cannot
// be started is an error row with its line and an error archive; a job file
// is never deleted because its archive name is taken, and each row opens
// the very file its job was archived as; an archive folder removed while
// drosmel runs is made again.
#include <windows.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

class JobOutcomes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetJobDrive();
        // A short time-out: the first scan waits it out, as a rename changes
        // no last-write time and so wakes no notification.
        WriteFileBytes(SettingsFilePath(), CrLf("[Config]\nWatchTimeout=1\n"));
    }

    DrosmelProcess app;
};

TEST_F(JobOutcomes, AnAlarmWhoseScriptCannotBeStartedIsAnErrorWithItsLine)
{
    // kbarun.cmd is nowhere on the program search.
    const std::string script = "\\bin\\kbarun.cmd";
    const std::optional<std::string> saved = ReadFileBytes(script);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(DeleteFileA(script.c_str()));

    ASSERT_NE(app.StartAndWait(), nullptr);
    DropJob("call.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=Fire\nRefNbr=nostart1\n"));
    ASSERT_TRUE(app.WaitForRowCount(1));
    const ListRow row = app.Row(0);
    EXPECT_EQ(row.image, 1);
    EXPECT_EQ(std::vector<std::string>(row.columns.begin() + 1, row.columns.end()),
              (std::vector<std::string>{"call.job", "Alarm", "7001", "Fire", "0", "nostart1"}));
    EXPECT_EQ(ListDir(kLum.error), std::vector<std::string>{"nostart1_call.job"});
    EXPECT_TRUE(ListDir(kLum.done).empty());
    // The hand-off files come before the start, as the design orders them.
    EXPECT_TRUE(Exists("\\lum\\log\\nostart1.l1"));
    EXPECT_TRUE(Exists("\\lum\\log\\nostart1.msg"));
    EXPECT_EQ(LogMessages(), std::vector<std::string>{"Jobfile \\lum\\start.\\call.job: kbarun.cmd 7001 nostart1 0 "
                                                      "Alarm-Jobfile alr could not be started (error 2)"});
    EXPECT_TRUE(app.Exit());
    WriteFileBytes(script, *saved);
}

TEST_F(JobOutcomes, TheSameModuleJobDroppedThriceIsArchivedThriceAndEachRowOpensItsOwn)
{
    ASSERT_NE(app.StartAndWait(), nullptr);
    for (int i = 1; i <= 3; ++i) {
        DropJob("same.job", CrLf("[Qro]\nProgram=qmod\ns1=copy" + std::to_string(i) + "\n"));
        ASSERT_TRUE(app.WaitForRowCount(i)) << i;
    }
    EXPECT_EQ(ListDir(kLum.done), (std::vector<std::string>{"_same(2).job", "_same(3).job", "_same.job"}));

    // Newest on top; each row opens the file of its own job.
    const std::map<std::string, std::string> fileOf = {
        {" -s1copy1 ", "\\lum\\start\\done.\\_same.job"},
        {" -s1copy2 ", "\\lum\\start\\done.\\_same(2).job"},
        {" -s1copy3 ", "\\lum\\start\\done.\\_same(3).job"},
    };
    for (int index = 0; index < 3; ++index) {
        const ListRow row = app.Row(index);
        SCOPED_TRACE(row.columns[4]);
        ASSERT_EQ(fileOf.count(row.columns[4]), 1u);
        const std::string path = fileOf.at(row.columns[4]);
        EXPECT_EQ(ReadFileBytes(path), CrLf("[Qro]\nProgram=qmod\ns1=" + row.columns[4].substr(4, 5) + "\n"));
        ASSERT_TRUE(app.SelectRow(index));
        ASSERT_TRUE(app.DoubleClickRow(index));
        EXPECT_TRUE(WaitForCommand("notepad.exe " + path, SW_SHOW));
    }
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Start command qro.exe qmod 1  -s1copy1 ",
                                                       "Start command qro.exe qmod 1  -s1copy2 ",
                                                       "Start command qro.exe qmod 1  -s1copy3 "}));
    EXPECT_TRUE(app.Exit());
}

TEST_F(JobOutcomes, ADoneFolderRemovedWhileRunningIsMadeAgain)
{
    ASSERT_NE(app.StartAndWait(), nullptr);
    ASSERT_TRUE(IsDirectory(kLum.done));
    RemoveTree(kLum.done);
    DropJob("after.job", CrLf("[Qro]\nProgram=qmod\n"));
    ASSERT_TRUE(app.WaitForRowCount(1));
    EXPECT_EQ(app.Row(0).image, 0);
    EXPECT_EQ(ListDir(kLum.done), std::vector<std::string>{"_after.job"});
    EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Start command qro.exe qmod 1 ",
                                                       "Archive directory \\lum\\start\\done was missing; it is "
                                                       "created again"}));
    EXPECT_TRUE(app.Exit());
}

}  // namespace
