// The Settings dialog as the Settings command runs it, on a real window
// under Xvfb, driven through its real controls from inside its modal loop,
// against the real settings file and, for the watch directory, a real
// watcher working real job files.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/data_exchange.h"
#include "jobs/job_list_window.h"
#include "jobs/watcher.h"
#include "res/resource.h"
#include "settings/settings_dialog.h"
#include "settings/settings_store.h"
#include "tests/harness/folder_alias.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/job_list_window.h"
#include "tests/harness/modal_script.h"
#include "tests/harness/test_env.h"

namespace {

using namespace std::chrono_literals;
using testenv::ModalScript;
using Step = ModalScript::Step;
using Fields = std::vector<std::pair<int, std::string>>;

struct Notice {
    HWND dialog;
    std::string message;
};
std::vector<Notice> g_notices;

void RecordNotice(HWND dialog, const char* message)
{
    g_notices.push_back({dialog, message});
}

Step Type(Fields fields)
{
    return [fields](HWND dialog) {
        for (const auto& [id, text] : fields) SetDlgItemTextA(dialog, id, text.c_str());
        return true;
    };
}

Step Click(int id)
{
    return [id](HWND dialog) {
        SendDlgItemMessageA(dialog, id, BM_CLICK, 0, 0);
        return true;
    };
}

std::vector<std::string> ConfigFile(const std::string& watchDir, const std::string& watchFile,
                                    const std::string& doneDir, const std::string& errorDir,
                                    const std::string& timeout, const std::string& maxItems)
{
    return {"[Config]",
            "WatchDir=" + watchDir,
            "WatchFile=" + watchFile,
            "DoneDir=" + doneDir,
            "ErrorDir=" + errorDir,
            "WatchTimeout=" + timeout,
            "ShowMaxItems=" + maxItems};
}

const std::vector<std::string> kDefaultFile =
    ConfigFile("\\lum\\start", "*.job", "\\lum\\start\\done", "\\lum\\start\\error", "2", "500");

class SettingsDialog : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::DeleteSettingsFile();
        testenv::RemoveTree("\\lum");
        testenv::MakeDirs("\\lum");
        g_notices.clear();
        SetDialogNotice(RecordNotice);
    }
    void TearDown() override { SetDialogNotice(nullptr); }

    // The Settings command with a script on its dialog; true when the
    // script ran to its end and the dialog ended by itself.
    static bool RunSettings(std::vector<Step> steps)
    {
        ModalScript script("Settings", std::move(steps));
        return script.Run(RunSettingsDialog);
    }

    static std::vector<std::string> IniLines() { return testenv::ReadLines(testenv::SettingsFilePath()); }
    static std::string Text(SettingText which)
    {
        char value[128];
        ReadSetting(which, value);
        return value;
    }
    // The six values in force, in the order of the file.
    static std::vector<std::string> InForce()
    {
        return {Text(SettingText::WatchDir), Text(SettingText::WatchFile), Text(SettingText::DoneDir),
                Text(SettingText::ErrorDir), std::to_string(ReadWatchTimeout()), std::to_string(ReadShowMaxItems())};
    }
};

// The dialog opens with the values in force (the widened pattern, the
// negative number with its sign) and OK without changes writes all six
// keys again, in order.
TEST_F(SettingsDialog, OkWithoutChangesWritesTheSixValuesInForceAgain)
{
    testenv::WriteFileBytes(testenv::SettingsFilePath(),
                            "[Config]\r\nWatchDir=\\lum\\in\r\nWatchFile=alarm\r\nDoneDir=\\lum\\ok\r\n"
                            "ErrorDir=\\lum\\bad\r\nWatchTimeout=-5\r\nShowMaxItems=42\r\n");
    LoadWatchSettings();
    testenv::DeleteSettingsFile();

    bool opened = false;
    EXPECT_TRUE(RunSettings({
        [&](HWND dialog) {
            opened = true;
            EXPECT_EQ(testenv::ItemText(dialog, IDC_WATCH_DIR), "\\lum\\in");
            EXPECT_EQ(testenv::ItemText(dialog, IDC_WATCH_FILE), "*.*");
            EXPECT_EQ(testenv::ItemText(dialog, IDC_DONE_DIR), "\\lum\\ok");
            EXPECT_EQ(testenv::ItemText(dialog, IDC_ERROR_DIR), "\\lum\\bad");
            EXPECT_EQ(testenv::ItemText(dialog, IDC_WATCH_TIMEOUT), "-5");
            EXPECT_EQ(testenv::ItemText(dialog, IDC_SHOW_MAX_ITEMS), "42");
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDOK));
            return true;
        },
        Click(IDOK),
    }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(IniLines(), ConfigFile("\\lum\\in", "*.*", "\\lum\\ok", "\\lum\\bad", "-5", "42"));
    EXPECT_TRUE(g_notices.empty());
}

TEST_F(SettingsDialog, OkWithNewNumbersPutsThemIntoForceAndTheNextLoadKeepsThem)
{
    LoadWatchSettings();
    EXPECT_TRUE(RunSettings({Type({{IDC_WATCH_TIMEOUT, "15"}, {IDC_SHOW_MAX_ITEMS, "100"}}), Click(IDOK)}));
    EXPECT_EQ(ReadWatchTimeout(), 15);
    EXPECT_EQ(ReadShowMaxItems(), 100);
    const auto saved = ConfigFile("\\lum\\start", "*.job", "\\lum\\start\\done", "\\lum\\start\\error", "15", "100");
    EXPECT_EQ(IniLines(), saved);

    LoadWatchSettings();
    EXPECT_EQ(ReadWatchTimeout(), 15);
    EXPECT_EQ(ReadShowMaxItems(), 100);
    EXPECT_EQ(IniLines(), saved);
}

// An emptied text (the pattern, a directory) and zeros are accepted; an
// empty directory is the current directory, so the watch directory and an
// archive directory are not emptied together (refused below).
TEST_F(SettingsDialog, ZerosAndEmptyTextsAreInForceAtOnceAndReplacedAtTheNextLoad)
{
    const struct {
        Fields typed;
        std::vector<std::string> inForce;
    } cases[] = {
        {{{IDC_WATCH_FILE, ""}, {IDC_DONE_DIR, ""}, {IDC_ERROR_DIR, ""}, {IDC_WATCH_TIMEOUT, "0"},
          {IDC_SHOW_MAX_ITEMS, "0"}},
         {"\\lum\\start", "", "", "", "0", "0"}},
        {{{IDC_WATCH_DIR, ""}}, {"", "*.job", "\\lum\\start\\done", "\\lum\\start\\error", "2", "500"}},
    };
    for (const auto& c : cases) {
        SetUp();
        LoadWatchSettings();
        EXPECT_TRUE(RunSettings({Type(c.typed), Click(IDOK)}));
        const auto& v = c.inForce;
        EXPECT_EQ(InForce(), v);
        EXPECT_EQ(IniLines(), ConfigFile(v[0], v[1], v[2], v[3], v[4], v[5]));
        EXPECT_TRUE(g_notices.empty());

        LoadWatchSettings();
        EXPECT_EQ(InForce(), (std::vector<std::string>{"\\lum\\start", "*.job", "\\lum\\start\\done",
                                                       "\\lum\\start\\error", "2", "500"}));
        EXPECT_EQ(IniLines(), kDefaultFile);
    }
}

// Texts longer than their field (127 characters for a directory, 39 for the
// pattern) are cut; what is in force and what the file holds agree.
TEST_F(SettingsDialog, TextsLongerThanTheirFieldAreCutAndSavedAsCut)
{
    LoadWatchSettings();
    const std::string longDir = "\\" + std::string(199, 'd');
    const std::string longPattern = std::string(60, 'p') + "*.job";
    EXPECT_TRUE(RunSettings({Type({{IDC_WATCH_DIR, longDir}, {IDC_WATCH_FILE, longPattern}}), Click(IDOK)}));
    EXPECT_EQ(Text(SettingText::WatchDir), longDir.substr(0, 127));
    EXPECT_EQ(Text(SettingText::WatchFile), longPattern.substr(0, 39));
    EXPECT_EQ(IniLines(), ConfigFile(longDir.substr(0, 127), longPattern.substr(0, 39), "\\lum\\start\\done",
                                     "\\lum\\start\\error", "2", "500"));
}

// A number field that holds no whole number: the members exchanged before
// it are saved, it and those after it keep their earlier values, the user
// is told twice and the dialog stays open. Cancel then takes nothing back;
// a corrected field and a second OK save everything.
TEST_F(SettingsDialog, ARefusedNumberSavesTheFieldsBeforeItTellsTwiceAndStaysOpen)
{
    struct Case {
        const char* name;
        int refusedField;
        const char* refusedText;
        std::vector<std::string> afterRefusal;   // in force and in the file, in file order
        bool correctAndOkAgain;
    };
    const Case cases[] = {
        {"emptied time-out", IDC_WATCH_TIMEOUT, "",
         {"\\lum\\start", "*.job", "\\new\\done", "\\new\\error", "2", "500"}, false},
        {"letters pasted into the maximum rows", IDC_SHOW_MAX_ITEMS, "12x",
         {"\\lum\\start", "*.job", "\\new\\done", "\\new\\error", "9", "500"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        LoadWatchSettings();
        Fields typed = {{IDC_WATCH_DIR, "\\new\\in"}, {IDC_WATCH_FILE, "*.new"}, {IDC_DONE_DIR, "\\new\\done"},
                        {IDC_ERROR_DIR, "\\new\\error"}, {IDC_WATCH_TIMEOUT, "9"}, {IDC_SHOW_MAX_ITEMS, "77"}};
        for (auto& field : typed) {
            if (field.first == c.refusedField) field.second = c.refusedText;
        }
        const auto& v = c.afterRefusal;
        auto afterRefusedOk = [&](HWND dialog) {
            EXPECT_TRUE(IsWindow(dialog));
            ASSERT_EQ(g_notices.size(), 2u);
            for (const Notice& n : g_notices) {
                EXPECT_EQ(n.dialog, dialog);
                EXPECT_EQ(n.message, kWholeNumberRequired);
            }
            HWND refused = GetDlgItem(dialog, c.refusedField);
            EXPECT_EQ(GetFocus(), refused);
            DWORD from = 0, to = 0;
            SendMessageA(refused, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
            EXPECT_EQ(from, 0u);
            EXPECT_EQ(to, strlen(c.refusedText));
            EXPECT_EQ(InForce(), v);
            EXPECT_EQ(IniLines(), ConfigFile(v[0], v[1], v[2], v[3], v[4], v[5]));
        };
        std::vector<Step> steps = {Type(typed), Click(IDOK), [&](HWND dialog) {
                                       afterRefusedOk(dialog);
                                       return true;
                                   }};
        if (c.correctAndOkAgain) {
            steps.push_back(Type({{c.refusedField, "77"}}));
            steps.push_back(Click(IDOK));
        } else {
            steps.push_back(Click(IDCANCEL));
        }
        EXPECT_TRUE(RunSettings(steps));

        if (c.correctAndOkAgain) {
            EXPECT_EQ(g_notices.size(), 2u);
            EXPECT_EQ(InForce(), (std::vector<std::string>{"\\new\\in", "*.new", "\\new\\done", "\\new\\error", "9", "77"}));
            EXPECT_EQ(IniLines(), ConfigFile("\\new\\in", "*.new", "\\new\\done", "\\new\\error", "9", "77"));
        } else {
            EXPECT_EQ(InForce(), v);
            EXPECT_EQ(IniLines(), ConfigFile(v[0], v[1], v[2], v[3], v[4], v[5]));
        }
    }
}

// A settings file that cannot be written: the user is told where, the
// dialog ends, and the values are in force for this run.
TEST_F(SettingsDialog, OkThatCannotWriteTheFileTellsWhereAndKeepsTheValuesInForce)
{
    LoadWatchSettings();
    testenv::DeleteSettingsFile();
    ASSERT_TRUE(CreateDirectoryA(testenv::SettingsFilePath().c_str(), nullptr));
    EXPECT_TRUE(RunSettings({Type({{IDC_WATCH_TIMEOUT, "7"}}), Click(IDOK)}));
    RemoveDirectoryA(testenv::SettingsFilePath().c_str());
    ASSERT_EQ(g_notices.size(), 1u);
    const std::string start = "The settings could not be written to " + testenv::SettingsFilePath() + " (error ";
    EXPECT_EQ(g_notices[0].message.substr(0, start.size()), start);
    EXPECT_NE(g_notices[0].message.find("They are in force until drosmel ends"), std::string::npos);
    EXPECT_EQ(ReadWatchTimeout(), 7);
}

// A watch directory that is also the done, error or log directory, under
// any of its names, is refused: nothing is saved and the dialog stays open
// on the watch directory.
TEST_F(SettingsDialog, AWatchDirectoryThatIsAlsoAnotherDirectoryIsRefused)
{
    testenv::MakeDirs("\\lum\\log");
    LoadWatchSettings();
    const testenv::FolderAliases aliases;
    ASSERT_FALSE(HasFailure());
    const std::string& shortName = aliases.shortName;
    const testenv::SecondDriveLetter& second = aliases.second;
    auto message = [](const std::string& watch, const char* role) {
        return "The watch directory " + watch + " is also the " + role +
               " directory, so no job could be worked. Choose another directory.";
    };
    const struct {
        const char* label;
        Fields typed;
        std::string message;
    } cases[] = {
        {"a backslash", {{IDC_DONE_DIR, "\\lum\\start\\"}}, message("\\lum\\start", "done")},
        {"case", {{IDC_WATCH_DIR, "\\LUM\\log"}}, message("\\LUM\\log", "log")},
        {"both empty", {{IDC_WATCH_DIR, ""}, {IDC_DONE_DIR, ""}}, message("", "done")},
        {"empty and a full stop", {{IDC_WATCH_DIR, ""}, {IDC_ERROR_DIR, "."}}, message("", "error")},
        {"the short name",
         {{IDC_WATCH_DIR, "\\lum\\startlongname"}, {IDC_DONE_DIR, shortName}},
         message("\\lum\\startlongname", "done")},
        {"a symbolic link", {{IDC_DONE_DIR, "\\lum\\link"}}, message("\\lum\\start", "done")},
        {"another drive letter", {{IDC_ERROR_DIR, second.letter() + "\\lum\\start"}}, message("\\lum\\start", "error")},
        {"the log directory by another drive letter",
         {{IDC_WATCH_DIR, second.letter() + "\\lum\\log"}},
         message(second.letter() + "\\lum\\log", "log")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        g_notices.clear();
        testenv::DeleteSettingsFile();
        EXPECT_TRUE(RunSettings({Type(c.typed), Click(IDOK),
                                 [&](HWND dialog) {
                                     EXPECT_TRUE(IsWindow(dialog));
                                     EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_WATCH_DIR));
                                     return true;
                                 },
                                 Click(IDCANCEL)}));
        ASSERT_EQ(g_notices.size(), 1u);
        EXPECT_EQ(g_notices[0].message, c.message);
        EXPECT_EQ(InForce(), (std::vector<std::string>{"\\lum\\start", "*.job", "\\lum\\start\\done",
                                                       "\\lum\\start\\error", "2", "500"}));
        EXPECT_FALSE(testenv::Exists(testenv::SettingsFilePath()));
    }
}

// A folder typed with a blank at its end or its beginning is the folder
// without it: that is what is in force and what the file receives, as its
// own reading would drop the blank.
TEST_F(SettingsDialog, AFolderTypedWithABlankAtAnEndIsSavedWithoutIt)
{
    const struct {
        const char* done;
        const char* error;
    } cases[] = {
        {"\\lum\\start\\done ", "\\lum\\start\\error\t"},
        {" \\lum\\start\\done", "\t \\lum\\start\\error "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.done);
        SetUp();
        LoadWatchSettings();
        EXPECT_TRUE(RunSettings({Type({{IDC_DONE_DIR, c.done}, {IDC_ERROR_DIR, c.error}}), Click(IDOK)}));
        EXPECT_EQ(InForce(), (std::vector<std::string>{"\\lum\\start", "*.job", "\\lum\\start\\done",
                                                       "\\lum\\start\\error", "2", "500"}));
        EXPECT_EQ(IniLines(), kDefaultFile);
        EXPECT_TRUE(g_notices.empty());
    }
}

TEST_F(SettingsDialog, CancelEscapeAndTheCloseBoxChangeNothing)
{
    struct Case {
        const char* name;
        Step dismiss;
    };
    const Case cases[] = {
        {"Cancel", Click(IDCANCEL)},
        {"Escape",
         [](HWND dialog) {
             HWND focus = GetFocus();
             if (!focus || !IsChild(dialog, focus)) focus = dialog;
             PostMessageA(focus, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
             return true;
         }},
        {"close box",
         [](HWND dialog) {
             SendMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        LoadWatchSettings();
        const auto before = testenv::ReadFileBytes(testenv::SettingsFilePath());
        EXPECT_TRUE(RunSettings({
            Type({{IDC_WATCH_DIR, "\\x"}, {IDC_WATCH_FILE, "*.x"}, {IDC_DONE_DIR, "\\x\\d"}, {IDC_ERROR_DIR, "\\x\\e"},
                  {IDC_WATCH_TIMEOUT, "7"}, {IDC_SHOW_MAX_ITEMS, "8"}}),
            c.dismiss,
        }));
        EXPECT_EQ(InForce(), (std::vector<std::string>{"\\lum\\start", "*.job", "\\lum\\start\\done",
                                                       "\\lum\\start\\error", "2", "500"}));
        EXPECT_EQ(testenv::ReadFileBytes(testenv::SettingsFilePath()), before);
    }
}

// A watcher works jobs on its own thread while the dialog is open: its rows
// arrive through the dialog's modal loop, and the new watch directory is the
// one searched from the next pass on.
TEST_F(SettingsDialog, ANewWatchDirectoryIsSearchedFromTheNextPassWhileJobsFlow)
{
    LoadWatchSettings();
    testenv::MakeDirs("\\lum\\next");
    testenv::TestJobListWindow window;
    RecordJobListWindow(window.window());

    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    std::thread worker([&] {
        JobWatcher watcher;
        while (!stop) watcher.RunPass();
        stopped = true;
    });
    const std::string job = "[Qro]\r\nProgram=qmod\r\n";
    auto archived = [](const char* name) { return testenv::Exists(testenv::kLum.done + "\\_" + name); };

    testenv::WriteJobInPlace("before.job", job);
    EXPECT_TRUE(testenv::PumpUntil([&] { return archived("before.job") && window.RowCount() == 1; }, 10s));

    EXPECT_TRUE(RunSettings({
        [&](HWND) {
            testenv::WriteJobInPlace("during.job", job);
            return true;
        },
        [&](HWND) { return window.RowCount() == 2; },
        Type({{IDC_WATCH_DIR, "\\lum\\next"}}),
        Click(IDOK),
    }));
    EXPECT_TRUE(archived("during.job"));

    testenv::WriteJobInPlace("left.job", job);
    testenv::JobFolders next = testenv::kLum;
    next.watch = "\\lum\\next";
    testenv::WriteJobInPlace("after.job", job, next);
    EXPECT_TRUE(testenv::PumpUntil(
        [&] { return archived("after.job") && window.RowCount() == 3 && window.Row(0).columns[1] == "after.job"; },
        10s));
    // Two more passes: the old directory is no longer searched.
    testenv::PumpUntil([] { return false; }, 800ms);
    EXPECT_TRUE(testenv::Exists(testenv::kLum.watch + "\\left.job"));
    EXPECT_FALSE(archived("left.job"));

    stop = true;
    EXPECT_TRUE(testenv::PumpUntil([&] { return stopped.load(); }, 10s));
    if (stopped) {
        worker.join();
    } else {
        worker.detach();
    }
    RecordJobListWindow(nullptr);
}

}  // namespace
