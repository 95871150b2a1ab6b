// The About dialog as the About command runs it, on a real window under
// Xvfb: its "Show Jobfile example" button against real files in the current
// directory and the Notepad stand-in's record of each start.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "res/resource.h"
#include "tests/harness/modal_script.h"
#include "tests/harness/test_env.h"
#include "ui/about_dlg.h"

namespace {

using namespace std::chrono_literals;
using testenv::ModalScript;
using Step = ModalScript::Step;

// The example job file as it must lie on disk: 30 lines, each ending in
// CR LF, the last one with a blank before its line end.
const char kExampleFile[] =
    "Info: All fields except the AlarmKey or Program are optional\r\n"
    "\r\n"
    "[Alarm]\r\n"
    "AlarmKey=7001\r\n"
    "Msg=\t\t\t//Main message for MMS, SMS, pager, ...\r\n"
    "Msg1=\t\t\t//Display message before answer\r\n"
    "Msg2=\t\t\t//Display message after answer\r\n"
    "Msg3=\t\t\t//Info display message\r\n"
    "PagMsg=\t\t\t//Pager message\r\n"
    "VoiceFile=\t\t//Name of voicefile (wav/vox) in dbv1 directory\r\n"
    "RefNbr=\t\t\t//8 digit alarm-refnumber (unix timestamp)\r\n"
    "MailMessage=\t\t//Email alarm message\r\n"
    "MailFile=\t\t//Path and name of file which content is sent as email message\r\n"
    "StartedBy=\t\t//Name of application/person which started the alarm (is shown in viewer)\r\n"
    "\r\n"
    "or\r\n"
    "\r\n"
    "[Qro]\r\n"
    "Program=\t\t//QRO Module to start\r\n"
    "s1=\t\t\t//String variables s1 to s9 (each variable under its one key)\r\n"
    "i1=\t\t\t//Integer variables i1 to i9 (each variable under its one key)\r\n"
    "\r\n"
    "or\r\n"
    "\r\n"
    "[Lum]\r\n"
    "Program=\t\t//LUM Module to start on line by postque/batchpost\r\n"
    "s1=\t\t\t//String variables s1 to s9 (each variable under its one key)\r\n"
    "i1=\t\t\t//Integer variables i1 to i9 (each variable under its one key)\r\n"
    "QueueType=\t\t//Type of queue batchpost or postjob (default)\r\n"
    "QueueLine=\t\t//Number of line to post on only for batchpost (default =1) \r\n";

const char kNotepadCommand[] = "notepad.exe alarm.job";

// Clicks "Show Jobfile example" and waits until Notepad has recorded its
// start number `starts`, so every click is seen through to its end.
std::vector<Step> ClickExample(size_t starts)
{
    return {
        [](HWND dialog) {
            SendDlgItemMessageA(dialog, IDC_JOB_EXAMPLE, BM_CLICK, 0, 0);
            return true;
        },
        [starts](HWND) { return testenv::ReadStandinCalls().size() >= starts; },
    };
}

Step Do(std::function<void()> action)
{
    return [action](HWND) {
        action();
        return true;
    };
}

Step ClickOk()
{
    return [](HWND dialog) {
        SendDlgItemMessageA(dialog, IDOK, BM_CLICK, 0, 0);
        return true;
    };
}

std::vector<Step> Join(std::vector<std::vector<Step>> parts)
{
    std::vector<Step> steps;
    for (auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

class AboutDialog : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = testenv::Drive() + "\\";
        SetCurrentDirectoryA(m_root.c_str());
        testenv::RemoveTree("alarm.job");
        testenv::ClearStandinCalls();
    }
    void TearDown() override { SetCurrentDirectoryA(m_root.c_str()); }

    static bool RunAbout(std::vector<Step> steps)
    {
        ModalScript script("About Drosmel", std::move(steps));
        return script.Run(RunAboutDialog);
    }
    static void ExpectStarts(size_t count)
    {
        const auto calls = testenv::ReadStandinCalls();
        ASSERT_EQ(calls.size(), count);
        for (const auto& call : calls) {
            EXPECT_EQ(call.showMode, SW_SHOW);
            EXPECT_EQ(call.command, kNotepadCommand);
        }
    }

    std::string m_root;
};

TEST_F(AboutDialog, FirstClickWritesTheExampleByteExactAndOpensItInNotepad)
{
    EXPECT_TRUE(RunAbout(Join({ClickExample(1), {ClickOk()}})));
    EXPECT_EQ(testenv::ReadFileBytes("alarm.job"), std::string(kExampleFile));
    ExpectStarts(1);
}

TEST_F(AboutDialog, SecondClickAppendsNothingAndOpensItAgain)
{
    EXPECT_TRUE(RunAbout(Join({ClickExample(1), ClickExample(2), {ClickOk()}})));
    EXPECT_EQ(testenv::ReadFileBytes("alarm.job"), std::string(kExampleFile));
    ExpectStarts(2);
}

TEST_F(AboutDialog, AnExistingFileIsLeftUntouchedAndOpened)
{
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"other content", "[Alarm]\r\nAlarmKey=12\r\nMsg=mine\r\n"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        testenv::WriteFileBytes("alarm.job", c.content);
        EXPECT_TRUE(RunAbout(Join({ClickExample(1), {ClickOk()}})));
        EXPECT_EQ(testenv::ReadFileBytes("alarm.job"), c.content);
        ExpectStarts(1);
    }
}

TEST_F(AboutDialog, ADeletedFileIsCreatedAfresh)
{
    EXPECT_TRUE(RunAbout(Join({
        ClickExample(1),
        {Do([] { DeleteFileA("alarm.job"); })},
        ClickExample(2),
        {ClickOk()},
    })));
    EXPECT_EQ(testenv::ReadFileBytes("alarm.job"), std::string(kExampleFile));
    ExpectStarts(2);
}

// A current directory in which no file can be created: its parent was
// renamed after the process made it current, so its path leads nowhere.
TEST_F(AboutDialog, ACurrentDirectoryWithoutWriteAccessStillStartsNotepad)
{
    testenv::RemoveTree("\\gone");
    testenv::RemoveTree("\\moved");
    testenv::MakeDirs("\\gone\\here");
    ASSERT_TRUE(SetCurrentDirectoryA("\\gone\\here"));
    ASSERT_TRUE(MoveFileA((m_root + "gone").c_str(), (m_root + "moved").c_str()));
    FILE* probe = fopen("probe.txt", "a+");
    if (probe) fclose(probe);
    ASSERT_EQ(probe, nullptr) << "the current directory can still be written";

    EXPECT_TRUE(RunAbout(Join({ClickExample(1), {ClickOk()}})));
    SetCurrentDirectoryA(m_root.c_str());
    ExpectStarts(1);
    EXPECT_EQ(testenv::ListDir("\\moved\\here"), std::vector<std::string>{});
    EXPECT_FALSE(testenv::Exists("\\alarm.job"));
}

// The Escape key and the close box end the dialog like OK.
TEST_F(AboutDialog, EscapeAndTheCloseBoxEndTheDialog)
{
    EXPECT_TRUE(RunAbout({[](HWND dialog) {
        SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    }}));
    EXPECT_TRUE(RunAbout({[](HWND dialog) {
        HWND focus = GetFocus();
        PostMessageA(focus && IsChild(dialog, focus) ? focus : dialog, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
        return true;
    }}));
    EXPECT_FALSE(testenv::Exists("alarm.job"));
    ExpectStarts(0);
}

}  // namespace
