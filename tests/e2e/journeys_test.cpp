// A day's work with the real drosmel.exe, driven from outside its process:
// job files dropped into the watch directory by rename, the job list read
// across the process boundary, its buttons pressed, its About dialog used
// and closed, and what the stand-in sibling programs were started with. The
// second start is journeyed in startup_test.cpp, the Settings dialog while
// jobs flow in dialogs_test.cpp.
#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

// Each test gets a new fixture, so a new `app` and a reset drive. SetUp starts nothing: a test
// first decides whether a settings file is there, then calls StartApp.
class Journeys : public ::testing::Test {
protected:
    // The sibling family's \lum and \lum\log exist; drosmel makes the rest.
    void SetUp() override
    {
        ResetJobDrive();
        // The About dialog's example job lands in the drive's root. One left by an earlier run
        // would let the About test read an old file; the result is ignored because the file is
        // usually not there.
        DeleteFileA("\\alarm.job");
    }

    // A short watch time-out keeps the first scan, which waits out the
    // time-out when a rename wakes no notification, quick.
    static void WriteShortTimeout()
    {
        // Called before StartApp, so that the value is in the file when the program comes up. The
        // first-start test leaves it out, as it needs the settings file to be absent.
        WriteFileBytes(SettingsFilePath(), CrLf("[Config]\nWatchTimeout=1\n"));
    }

    // True once the program shows its main window.
    bool StartApp() { return app.StartAndWait() != nullptr; }

    DrosmelProcess app;
};

TEST_F(Journeys, FirstStartWithoutSettingsFileWritesDefaultsAndMakesFolders)
{
    ASSERT_TRUE(StartApp());

    EXPECT_EQ(WindowText(app.mainWindow()), MainWindowTitle());
    // Both messages carry no pointers and return plain values, so they work on a window of another
    // process without shared memory.
    HWND header = reinterpret_cast<HWND>(SendMessageA(app.jobList(), LVM_GETHEADER, 0, 0));
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 7);
    EXPECT_EQ(app.RowCount(), 0);
    // Compared as whole bytes: the order of the keys, the CRLF line ends and each default value
    // count, and an added key fails here too.
    EXPECT_EQ(ReadFileBytes(SettingsFilePath()),
              CrLf("[Config]\nWatchDir=\\lum\\start\nWatchFile=*.job\nDoneDir=\\lum\\start\\done\n"
                   "ErrorDir=\\lum\\start\\error\nWatchTimeout=2\nShowMaxItems=500\n"));
    for (const std::string& dir : {kLum.watch, kLum.done, kLum.error}) EXPECT_TRUE(IsDirectory(dir)) << dir;

    EXPECT_TRUE(app.Exit());
}

TEST_F(Journeys, BurstOfEveryKindShowsNewestFirstWithTheirImages)
{
    WriteShortTimeout();
    ASSERT_TRUE(StartApp());

    // The map also serves as the record of what was dropped: the archived files are compared with
    // these same texts further down. RefNbr has eight characters, so the alarm keeps it as its
    // reference.
    const std::map<std::string, std::string> jobs = {
        {"alarm.job", "[Alarm]\nAlarmKey=7001\nMsg=Fire in hall 2\nVoiceFile=fire.wav\nRefNbr=e2e00001\n"
                      "StartedBy=Journey\n"},
        {"qro.job", "[Qro]\nProgram=callq\ns1=abc\ni1=5\n"},
        {"lum.job", "[Lum]\nProgram=postmod\nQueueType=BatchPost\nQueueLine=3\ns1=x\n"},
        {"php.job", "[Php]\nProgram=report.php\n"},
        {"bad.job", "[Other]\nKey=1\n"},
    };
    for (const auto& [name, lines] : jobs) DropJob(name, CrLf(lines));

    ASSERT_TRUE(app.WaitForRowCount(5)) << app.RowCount() << " rows";
    std::map<std::string, ListRow> byFile;
    std::vector<std::string> rowOrder;   // what each row stands for, top first
    for (const ListRow& row : app.Rows()) {
        byFile[row.columns[1]] = row;
        // The invalid job is told by its message in column 3. The words stored here must be the
        // same as those put in logOrder below, or the two orders cannot be compared.
        rowOrder.push_back(row.columns[3] == "No valid alarmkey" ? "invalid" : row.columns[2]);
    }
    // Five rows with one file name twice would leave fewer than five entries, so this catches a
    // job listed twice in place of another.
    ASSERT_EQ(byFile.size(), 5u);

    const struct {
        const char* file;
        int image;
        std::vector<std::string> columns;   // 2 to 6
        const char* archive;
    } expected[] = {
        {"alarm.job", 0, {"Alarm", "7001", "Fire in hall 2", "fire.wav", "e2e00001"}, "\\lum\\start\\done\\e2e00001_alarm.job"},
        {"qro.job", 0, {"QRO Module", "callq", " -s1abc  -i15 ", "", ""}, "\\lum\\start\\done\\_qro.job"},
        {"lum.job", 0, {"LUM Module", "postmod", " -s1x ", "", ""}, "\\lum\\start\\done\\_lum.job"},
        {"php.job", 0, {"PHP Application", "report.php", "", "", ""}, "\\lum\\start\\done\\_php.job"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        const ListRow& row = byFile[e.file];
        EXPECT_EQ(row.image, e.image);
        // Columns 0 and 1, the time and the file name, are left out. Each parameter is its key and
        // value run together between blanks: s1=abc gives " -s1abc " and i1=5 gives " -i15 ",
        // hence the two blanks where they meet.
        EXPECT_EQ(std::vector<std::string>(row.columns.begin() + 2, row.columns.end()), e.columns);
        // The time cannot be foretold, so only its length is checked: sizeof counts the
        // terminator, 20 - 1 = 19 characters.
        EXPECT_EQ(row.columns[0].size(), sizeof "dd.mm.yyyy hh:mm:ss" - 1) << row.columns[0];
        EXPECT_EQ(ReadFileBytes(e.archive), CrLf(jobs.at(e.file)));
    }
    const ListRow& bad = byFile["bad.job"];
    EXPECT_EQ(bad.image, 1);
    EXPECT_EQ(bad.columns[3], "No valid alarmkey");
    EXPECT_EQ(bad.columns[4], "");
    EXPECT_EQ(bad.columns[5], "");
    // The job gives no RefNbr, so the reference is made at run time and has to be read from the
    // row before the archive name can be built from it. The module jobs have an empty one, hence
    // names such as _qro.job.
    EXPECT_FALSE(bad.columns[6].empty());
    EXPECT_TRUE(Exists(kLum.error + "\\" + bad.columns[6] + "_bad.job"));
    // The full listing is compared, so a job file left behind or a stray temporary file fails as
    // well.
    EXPECT_EQ(ListDir(kLum.watch), (std::vector<std::string>{"done", "drosmel.lock", "drosmel.rows", "error"}));

    EXPECT_TRUE(WaitForCommand("kbarun.cmd 7001 e2e00001 fire.wav Journey alr"));
    EXPECT_TRUE(WaitForCommand("qro.exe callq 1  -s1abc  -i15 ", 6));
    // QueueType=BatchPost reaches the command line in lower case, and the queue line comes before
    // the program.
    EXPECT_TRUE(WaitForCommand("lumque.exe batchpost 3 postmod  -s1x ", 6));
    EXPECT_TRUE(WaitForCommand("\\kb_web\\bin\\kbphp.bat report.php"));
    EXPECT_TRUE(Exists("\\lum\\log\\e2e00001.l1"));
    EXPECT_EQ(ReadFileBytes("\\lum\\log\\e2e00001.msg"),
              CrLf("Fire in hall 2\n[Messages]\nMsg1=\nMsg2=\nMsg3=\nPagMsg=\n"));

    // Newest first: the rows from the top are the jobs in the reverse order
    // of their lines in the activity log.
    std::vector<std::string> logOrder;
    // Log lines that match none of the five starts are passed over. A job without its line, or
    // with two, makes the lengths differ and fails the comparison.
    for (const std::string& message : LogMessages()) {
        if (message.rfind("Alarm: 7001, Ref: e2e00001, Job: alarm.job", 0) == 0) logOrder.push_back("Alarm");
        else if (message.rfind("Start command qro.exe", 0) == 0) logOrder.push_back("QRO Module");
        else if (message.rfind("Start command lumque.exe", 0) == 0) logOrder.push_back("LUM Module");
        else if (message.rfind("Start command \\kb_web\\bin\\kbphp.bat", 0) == 0) logOrder.push_back("PHP Application");
        else if (message == "No valid job type defined") logOrder.push_back("invalid");
    }
    // The log runs oldest first and the list newest first. Taking the order from the log means the
    // test need not assume in which order a scan finds the five files.
    std::reverse(logOrder.begin(), logOrder.end());
    EXPECT_EQ(rowOrder, logOrder);

    EXPECT_TRUE(app.Exit());
}

TEST_F(Journeys, DoubleClickOpensArchivedJobAndShowLogfileOpensLog)
{
    WriteShortTimeout();
    ASSERT_TRUE(StartApp());
    DropJob("call.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=Door open\nRefNbr=e2e00002\n"));
    // The second job is dropped only once the first has its row; this fixes the alarm as row 1 and
    // the invalid job as row 0.
    ASSERT_TRUE(app.WaitForRowCount(1));
    DropJob("junk.job", CrLf("[Nothing]\n"));
    ASSERT_TRUE(app.WaitForRowCount(2));
    const std::string invalidReference = app.Row(0).columns[6];

    // Row 1 is the alarm (done), row 0 the invalid job (error).
    ASSERT_TRUE(app.SelectRow(1));
    ASSERT_TRUE(app.DoubleClickRow(1));
    // The path is expected with a dot after the folder name. Windows drops a trailing dot from a
    // path component, so it opens the same file that is checked below without the dot.
    const std::string doneCommand = "notepad.exe \\lum\\start\\done.\\e2e00002_call.job";
    EXPECT_TRUE(WaitForCommand(doneCommand, SW_SHOW));
    EXPECT_TRUE(Exists("\\lum\\start\\done\\e2e00002_call.job"));

    ASSERT_TRUE(app.SelectRow(0));
    ASSERT_TRUE(app.DoubleClickRow(0));
    const std::string errorCommand = "notepad.exe \\lum\\start\\error.\\" + invalidReference + "_junk.job";
    EXPECT_TRUE(WaitForCommand(errorCommand, SW_SHOW));
    EXPECT_TRUE(Exists("\\lum\\start\\error\\" + invalidReference + "_junk.job"));

    PressButton(app.mainWindow(), IDC_SHOW_LOGFILE);
    EXPECT_TRUE(WaitForCommand("notepad.exe \\lum\\log\\drosmel.log", SW_SHOW));

    EXPECT_TRUE(app.Exit());
    // Exactly these three opens, nothing else started by the window.
    std::vector<std::string> notepads;
    // The alarm's own start is recorded among the commands too, so only the notepad lines are
    // kept. They are compared in order, which also catches a double click that opens a file twice.
    for (const std::string& command : Commands())
        if (command.rfind("notepad.exe", 0) == 0) notepads.push_back(command);
    EXPECT_EQ(notepads, (std::vector<std::string>{doneCommand, errorCommand, "notepad.exe \\lum\\log\\drosmel.log"}));
}

TEST_F(Journeys, AboutWritesExampleJobThatBecomesAnAlarm)
{
    WriteShortTimeout();
    ASSERT_TRUE(StartApp());

    PressButton(app.mainWindow(), IDC_LOGO);
    HWND about = app.WaitForWindow("About Drosmel");
    ASSERT_NE(about, nullptr);
    PressButton(about, IDC_JOB_EXAMPLE);
    EXPECT_TRUE(WaitForCommand("notepad.exe alarm.job", SW_SHOW));
    std::optional<std::string> example = ReadFileBytes("\\alarm.job");
    ASSERT_TRUE(example);
    EXPECT_EQ(example->rfind("Info: All fields except the AlarmKey or Program are optional\r\n", 0), 0u);
    PressButton(about, IDOK);
    ASSERT_TRUE(WaitForWindowGone(about));

    // The example is dropped byte for byte as the dialog wrote it, info line and comments
    // included, to show that it is a job drosmel accepts unedited.
    DropJob("example.job", *example);
    ASSERT_TRUE(app.WaitForRowCount(1));
    ListRow row = app.Row(0);
    EXPECT_EQ(row.image, 0);
    EXPECT_EQ(row.columns[1], "example.job");
    EXPECT_EQ(row.columns[2], "Alarm");
    EXPECT_EQ(row.columns[3], "7001");
    // Its RefNbr value is a comment, not eight characters: a time reference.
    EXPECT_FALSE(row.columns[6].empty());
    EXPECT_EQ(row.columns[6].find_first_not_of("0123456789abcdef"), std::string::npos) << row.columns[6];
    EXPECT_TRUE(Exists(kLum.done + "\\" + row.columns[6] + "_example.job"));

    EXPECT_TRUE(app.Exit());
}

TEST_F(Journeys, ExitThenRestartPicksUpJobDroppedWhileDown)
{
    WriteShortTimeout();
    ASSERT_TRUE(StartApp());
    // The exit must have succeeded: a drosmel still running would take the job and make the check
    // below meaningless.
    ASSERT_TRUE(app.Exit());

    DropJob("overnight.job", CrLf("[Alarm]\nAlarmKey=42\nMsg=While away\nRefNbr=e2e00003\n"));
    // Longer than the one-second WatchTimeout, so a drosmel still at work would have had time to
    // scan the folder.
    Sleep(1500);
    EXPECT_TRUE(Exists(kLum.watch + "\\overnight.job")) << "nothing may work it while drosmel is down";

    ASSERT_TRUE(StartApp());
    ASSERT_TRUE(app.WaitForRowCount(1));
    ListRow row = app.Row(0);
    EXPECT_EQ(row.columns[1], "overnight.job");
    EXPECT_EQ(row.columns[3], "42");
    EXPECT_EQ(row.columns[6], "e2e00003");
    EXPECT_FALSE(Exists(kLum.watch + "\\overnight.job"));
    EXPECT_TRUE(Exists(kLum.done + "\\e2e00003_overnight.job"));
    // The job has neither VoiceFile nor StartedBy, so their places hold 0 and Alarm-Jobfile; the
    // burst test shows the same command with both given.
    EXPECT_TRUE(WaitForCommand("kbarun.cmd 42 e2e00003 0 Alarm-Jobfile alr"));

    EXPECT_TRUE(app.Exit());
}

}  // namespace
