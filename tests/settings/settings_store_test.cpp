// The settings store against the real settings file in the Windows directory
// and real directories on the test drive.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "settings/settings_store.h"
#include "tests/harness/folder_alias.h"
#include "tests/harness/test_env.h"

namespace {

class SettingsStore : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::DeleteSettingsFile();
        testenv::RemoveTree("\\lum");
    }

    static void WriteIni(const std::string& body) { testenv::WriteFileBytes(testenv::SettingsFilePath(), body); }
    static std::vector<std::string> IniLines() { return testenv::ReadLines(testenv::SettingsFilePath()); }
    static std::string Text(SettingText which)
    {
        char value[128];
        ReadSetting(which, value);
        return value;
    }
};

const std::vector<std::string> kDefaultFile = {
    "[Config]",
    "WatchDir=\\lum\\start",
    "WatchFile=*.job",
    "DoneDir=\\lum\\start\\done",
    "ErrorDir=\\lum\\start\\error",
    "WatchTimeout=2",
    "ShowMaxItems=500",
};

TEST_F(SettingsStore, NoFileGivesTheDefaultsWrittenInOrder)
{
    LoadWatchSettings();
    EXPECT_EQ(Text(SettingText::WatchDir), "\\lum\\start");
    EXPECT_EQ(Text(SettingText::WatchFile), "*.job");
    EXPECT_EQ(Text(SettingText::DoneDir), "\\lum\\start\\done");
    EXPECT_EQ(Text(SettingText::ErrorDir), "\\lum\\start\\error");
    EXPECT_EQ(ReadWatchTimeout(), 2);
    EXPECT_EQ(ReadShowMaxItems(), 500);
    EXPECT_STREQ(LogPath(), "\\lum\\log\\drosmel.log");
    EXPECT_EQ(IniLines(), kDefaultFile);
}

TEST_F(SettingsStore, EmptyZeroAndNonNumericValuesTakeTheirDefaults)
{
    WriteIni("[Config]\r\nWatchDir=\r\nWatchFile=\r\nDoneDir=\r\nErrorDir=\r\nWatchTimeout=0\r\nShowMaxItems=many\r\n");
    LoadWatchSettings();
    EXPECT_EQ(ReadWatchTimeout(), 2);
    EXPECT_EQ(ReadShowMaxItems(), 500);
    EXPECT_EQ(Text(SettingText::WatchDir), "\\lum\\start");
    EXPECT_EQ(IniLines(), kDefaultFile);
}

TEST_F(SettingsStore, NegativeNumbersStayAndAreNotWritten)
{
    const std::string body = "[Config]\r\nWatchTimeout=-5\r\nShowMaxItems=-1\r\n";
    WriteIni(body);
    LoadWatchSettings();
    EXPECT_EQ(ReadWatchTimeout(), -5);
    EXPECT_EQ(ReadShowMaxItems(), -1);
    std::vector<std::string> lines = IniLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "WatchTimeout=-5"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ShowMaxItems=-1"), lines.end());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("WatchTimeout=", 0) == 0; }), 1);
}

TEST_F(SettingsStore, APatternWithoutStarDotIsWidenedInMemoryOnly)
{
    const struct { const char* stored; const char* inForce; } cases[] = {
        {"alarm.job", "*.*"}, {"*", "*.*"}, {"????", "*.*"}, {"*.job", "*.job"}, {"a*.x", "a*.x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        WriteIni(std::string("[Config]\r\nWatchFile=") + c.stored + "\r\n");
        LoadWatchSettings();
        EXPECT_EQ(Text(SettingText::WatchFile), c.inForce);
        std::vector<std::string> lines = IniLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("WatchFile=") + c.stored), lines.end());
    }
}

TEST_F(SettingsStore, AnOverlongDirectoryIsCutTo127AndNotWrittenBack)
{
    const std::string longDir = "\\" + std::string(200, 'd');
    WriteIni("[Config]\r\nDoneDir=" + longDir + "\r\n");
    LoadWatchSettings();
    EXPECT_EQ(Text(SettingText::DoneDir), longDir.substr(0, 127));
    std::vector<std::string> lines = IniLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "DoneDir=" + longDir), lines.end());
}

TEST_F(SettingsStore, CreatesTheWatchDirectoryBeforeTheTwoInsideIt)
{
    testenv::MakeDirs("\\lum");
    LoadWatchSettings();
    EXPECT_TRUE(testenv::IsDirectory("\\lum\\start"));
    EXPECT_TRUE(testenv::IsDirectory("\\lum\\start\\done"));
    EXPECT_TRUE(testenv::IsDirectory("\\lum\\start\\error"));
    EXPECT_FALSE(testenv::Exists("\\lum\\log"));
}

TEST_F(SettingsStore, CreatesNothingWithoutTheParent)
{
    LoadWatchSettings();
    EXPECT_FALSE(testenv::Exists("\\lum"));
}

TEST_F(SettingsStore, SaveWritesAllSixKeysInOrderAndPutsThemInForce)
{
    LoadWatchSettings();
    testenv::DeleteSettingsFile();
    SaveWatchSettings("\\w", "x", "", "\\e", 0, -3);
    EXPECT_EQ(Text(SettingText::WatchDir), "\\w");
    EXPECT_EQ(Text(SettingText::WatchFile), "x");   // no widening on save
    EXPECT_EQ(Text(SettingText::DoneDir), "");
    EXPECT_EQ(ReadWatchTimeout(), 0);
    EXPECT_EQ(ReadShowMaxItems(), -3);
    EXPECT_EQ(IniLines(), (std::vector<std::string>{"[Config]", "WatchDir=\\w", "WatchFile=x", "DoneDir=",
                                                    "ErrorDir=\\e", "WatchTimeout=0", "ShowMaxItems=-3"}));
    EXPECT_FALSE(testenv::Exists("\\w"));
}

TEST_F(SettingsStore, SaveCutsAnOverlongTextAndWritesWhatIsInForce)
{
    const std::string longDir = "\\" + std::string(300, 'a');
    const std::string longPattern = "*." + std::string(60, 'p');
    SaveWatchSettings(longDir.c_str(), longPattern.c_str(), "\\d", "\\e", 2, 500);
    EXPECT_EQ(Text(SettingText::WatchDir), longDir.substr(0, 127));
    EXPECT_EQ(Text(SettingText::WatchFile), longPattern.substr(0, 39));
    std::vector<std::string> lines = IniLines();
    EXPECT_EQ(lines[1], "WatchDir=" + longDir.substr(0, 127));
    EXPECT_EQ(lines[2], "WatchFile=" + longPattern.substr(0, 39));
}

// Blanks at the ends of a text read go, as the settings file's reading
// drops them from an unquoted value; a quoted value keeps them inside its
// quotes. Blanks inside it stay. The file keeps what was read, but for a
// value of nothing but blanks, which is empty and takes its default.
TEST_F(SettingsStore, BlanksAtTheEndsOfAValueReadGo)
{
    const struct {
        const char* line;
        SettingText which;
        const char* inForce;
        const char* lineAfter;
    } cases[] = {
        {"DoneDir=\"\\lum\\start\\done  \"", SettingText::DoneDir, "\\lum\\start\\done", nullptr},
        {"WatchDir=\"\\lum\\in\t\"", SettingText::WatchDir, "\\lum\\in", nullptr},
        {"WatchFile=\"*.job \"", SettingText::WatchFile, "*.job", nullptr},
        {"ErrorDir=\"   \"", SettingText::ErrorDir, "\\lum\\start\\error", "ErrorDir=\\lum\\start\\error"},
        {"DoneDir=\" \\lum\\start\\done\"", SettingText::DoneDir, "\\lum\\start\\done", nullptr},
        {"WatchDir=\"\t \\lum\\my jobs \"", SettingText::WatchDir, "\\lum\\my jobs", nullptr},
        {"WatchFile=\" *.job\"", SettingText::WatchFile, "*.job", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        WriteIni(std::string("[Config]\r\n") + c.line + "\r\n");
        LoadWatchSettings();
        EXPECT_EQ(Text(c.which), c.inForce);
        std::vector<std::string> lines = IniLines();
        const std::string kept = c.lineAfter ? c.lineAfter : c.line;
        EXPECT_NE(std::find(lines.begin(), lines.end(), kept), lines.end());
    }
}

// What the Settings dialog hands over loses the blanks at its ends too,
// those at its end after the cut to the field, and the file receives the
// value in force.
TEST_F(SettingsStore, SaveDropsBlanksAtTheEndsAndWritesWhatIsInForce)
{
    const std::string cutAtABlank = "\t \\" + std::string(125, 'a') + "  b";
    SaveWatchSettings("\\w ", " *.job\t", "\\lum\\start\\done  ", cutAtABlank.c_str(), 2, 500);
    EXPECT_EQ(Text(SettingText::WatchDir), "\\w");
    EXPECT_EQ(Text(SettingText::WatchFile), "*.job");
    EXPECT_EQ(Text(SettingText::DoneDir), "\\lum\\start\\done");
    EXPECT_EQ(Text(SettingText::ErrorDir), cutAtABlank.substr(2, 126));
    EXPECT_EQ(IniLines(),
              (std::vector<std::string>{"[Config]", "WatchDir=\\w", "WatchFile=*.job", "DoneDir=\\lum\\start\\done",
                                        "ErrorDir=" + cutAtABlank.substr(2, 126), "WatchTimeout=2", "ShowMaxItems=500"}));
}

// A reader on another thread, as the watcher is, never sees a mixture of
// two values that a writer alternates.
TEST_F(SettingsStore, AReaderNeverSeesAHalfWrittenValue)
{
    const std::string first(127, 'a');
    const std::string second = "\\" + std::string(20, 'b');
    SaveWatchSettings(first.c_str(), "*.job", "\\d", "\\e", 2, 500);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            std::string seen = Text(SettingText::WatchDir);
            if (seen != first && seen != second) ++torn;
        }
    });
    for (int i = 0; i < 300; ++i) {
        const std::string& next = (i % 2) ? first : second;
        SaveWatchSettings(next.c_str(), "*.job", "\\d", "\\e", 2, 500);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

struct DirectoryCase {
    std::string watch, done, error;
    const char* role;   // null: none
    bool settled;       // every folder could be opened
};

void ExpectRoles(const std::vector<DirectoryCase>& cases)
{
    for (const DirectoryCase& c : cases) {
        SCOPED_TRACE("watch \"" + c.watch + "\", done \"" + c.done + "\", error \"" + c.error + "\"");
        WatchSettings s = {};
        snprintf(s.WatchDir, sizeof s.WatchDir, "%s", c.watch.c_str());
        snprintf(s.DoneDir, sizeof s.DoneDir, "%s", c.done.c_str());
        snprintf(s.ErrorDir, sizeof s.ErrorDir, "%s", c.error.c_str());
        bool settled = !c.settled;
        const char* role = WatchDirAlsoServesAs(s, &settled);
        EXPECT_STREQ(role ? role : "none", c.role ? c.role : "none");
        EXPECT_EQ(settled, c.settled);
    }
}

// Folders that do not exist are compared by their full paths, without
// regard to case, whatever the text ends with; the answer is not settled.
TEST_F(SettingsStore, FoldersThatCannotBeOpenedAreComparedByTheirFullPaths)
{
    LoadWatchSettings();
    ExpectRoles({
        {"\\lum\\start", "\\lum\\start\\done", "\\lum\\start\\error", nullptr, false},
        {"\\lum\\start", "\\lum\\start", "\\lum\\start\\error", "done", false},
        {"\\lum\\start", "\\lum\\start\\", "\\lum\\start\\error", "done", false},
        {"\\lum\\start", "\\LUM\\Start\\done\\..", "\\lum\\start\\error", "done", false},
        {"\\lum\\start\\", "\\lum\\start\\done", "\\lum\\start\\.", "error", false},
        {"\\lum\\log", "\\lum\\start\\done", "\\lum\\start\\error", "log", false},
        {"\\lum\\log\\.", "\\lum\\start\\done", "\\lum\\start\\error", "log", false},
        {"\\lum\\logs", "\\lum\\start\\done", "\\lum\\start\\error", nullptr, false},
    });
}

// Every name of one folder is that folder: the empty text and "." (the
// current directory, here the drive's root), its 8.3 short name, a symbolic
// link to it, another drive letter for it, its \\?\ form. UNC names of a
// local folder do not open under Wine, so they have no row.
TEST_F(SettingsStore, FoldersAreComparedByWhatTheyAreUnderEveryName)
{
    for (const char* dir : {"\\lum\\start\\done", "\\lum\\start\\error", "\\lum\\log"}) testenv::MakeDirs(dir);
    LoadWatchSettings();
    const testenv::FolderAliases aliases;
    ASSERT_FALSE(HasFailure());
    const std::string& shortName = aliases.shortName;
    const std::string y = aliases.second.letter();
    const std::string done = "\\lum\\start\\done", error = "\\lum\\start\\error";
    ExpectRoles({
        {"\\lum\\start", done, error, nullptr, true},
        {"", "", error, "done", true},
        {"", ".", error, "done", true},
        {".", done, "", "error", true},
        {"\\", "", error, "done", true},
        {"", done, error, nullptr, true},
        {"\\lum\\startlongname", shortName, error, "done", true},
        {"\\lum\\startlongname", "\\lum\\start", error, nullptr, true},
        {"\\lum\\start", "\\lum\\link", error, "done", true},
        {"\\lum\\link", done, "\\lum\\start\\", "error", true},
        {"\\lum\\start", done, y + "\\lum\\start", "error", true},
        {y + "\\lum\\log", done, error, "log", true},
        {"\\lum\\start", "\\\\?\\" + testenv::Drive() + "\\lum\\start", error, "done", true},
        // A folder that does not exist yet may appear as a name of the
        // watch directory: the answer is not settled.
        {"\\lum\\start", "\\lum\\later", error, nullptr, false},
    });
}

// A standard user cannot write the Windows directory: the load and the save
// say so, and the values are in force all the same.
TEST_F(SettingsStore, AWriteThatFailsIsToldAndTheValuesStayInForce)
{
    // A directory where the file should be: every write of it fails.
    ASSERT_TRUE(CreateDirectoryA(testenv::SettingsFilePath().c_str(), nullptr));
    LoadWatchSettings();
    EXPECT_NE(SettingsWriteError(), 0u);
    EXPECT_EQ(Text(SettingText::WatchDir), "\\lum\\start");
    EXPECT_FALSE(SaveWatchSettings("\\w", "*.job", "\\d", "\\e", 3, 40));
    EXPECT_NE(SettingsWriteError(), 0u);
    EXPECT_EQ(Text(SettingText::DoneDir), "\\d");
    EXPECT_EQ(ReadWatchTimeout(), 3);
    RemoveDirectoryA(testenv::SettingsFilePath().c_str());

    EXPECT_TRUE(SaveWatchSettings("\\w", "*.job", "\\d", "\\e", 3, 40));
    EXPECT_EQ(SettingsWriteError(), 0u);
    char path[MAX_PATH + 16];
    FormatSettingsFilePath(path, sizeof path);
    EXPECT_EQ(path, testenv::SettingsFilePath());
}

// A save tells which values it changed, from what to what, in the file's
// order, texts in quotes (a folder may hold blanks or be empty); a save
// that changed nothing tells nothing.
TEST(SettingsChange, TellsEachValueChangedFromWhatToWhat)
{
    const WatchSettings before = {"\\lum\\start", "*.job", "\\lum\\start\\done", "\\lum\\start\\error", 2, 500};
    const struct {
        const char* label;
        void (*change)(WatchSettings&);
        const char* line;   // null: none
    } cases[] = {
        {"nothing", [](WatchSettings&) {}, nullptr},
        {"one number", [](WatchSettings& s) { s.WatchTimeout = 5; },
         "Settings changed in the Settings dialog: WatchTimeout 2 -> 5"},
        {"a folder with a blank, and a number",
         [](WatchSettings& s) {
             CopySettingText(s.DoneDir, "\\jobs done");
             s.ShowMaxItems = -1;
         },
         "Settings changed in the Settings dialog: DoneDir \"\\lum\\start\\done\" -> \"\\jobs done\", ShowMaxItems 500 -> -1"},
        {"all six, in the file's order",
         [](WatchSettings& s) {
             CopySettingText(s.WatchDir, "");
             CopySettingText(s.WatchFile, "*.*");
             CopySettingText(s.DoneDir, "d");
             CopySettingText(s.ErrorDir, "e");
             s.WatchTimeout = 1;
             s.ShowMaxItems = 9;
         },
         "Settings changed in the Settings dialog: WatchDir \"\\lum\\start\" -> \"\", WatchFile \"*.job\" -> \"*.*\", "
         "DoneDir \"\\lum\\start\\done\" -> \"d\", ErrorDir \"\\lum\\start\\error\" -> \"e\", WatchTimeout 2 -> 1, "
         "ShowMaxItems 500 -> 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WatchSettings after = before;
        c.change(after);
        char line[2048] = "";
        EXPECT_EQ(FormatSettingsChange(line, sizeof line, before, after), c.line != nullptr);
        if (c.line) {
            EXPECT_STREQ(line, c.line);
        }
    }
    // The longest change of all fits a line of the log whole.
    WatchSettings longest = before, other = before;
    for (WatchSettings* s : {&longest, &other}) {
        const char fill = s == &longest ? 'a' : 'b';
        std::fill(std::begin(s->WatchDir), std::end(s->WatchDir) - 1, fill);
        std::fill(std::begin(s->DoneDir), std::end(s->DoneDir) - 1, fill);
        std::fill(std::begin(s->ErrorDir), std::end(s->ErrorDir) - 1, fill);
        std::fill(std::begin(s->WatchFile), std::end(s->WatchFile) - 1, fill);
        s->WatchDir[127] = s->DoneDir[127] = s->ErrorDir[127] = s->WatchFile[39] = '\0';
    }
    other.WatchTimeout = -2147483647 - 1;
    other.ShowMaxItems = 2147483647;
    char line[4096];
    ASSERT_TRUE(FormatSettingsChange(line, sizeof line, longest, other));
    EXPECT_NE(std::string(line).find("ShowMaxItems 500 -> 2147483647"), std::string::npos) << "cut";
}

}  // namespace
