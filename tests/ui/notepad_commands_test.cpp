// The Notepad command lines of the main window as functions of their values:
// the archive path as the watcher builds it, and every length the watcher
// and the settings allow fits whole.
#include "ui/notepad_commands.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NotepadCommands, ArchivedJobAndActivityLog)
{
    char command[kArchiveCommandCapacity];
    ASSERT_TRUE(FormatArchiveOpenCommand(command, "\\lum\\start\\done", "6b2517ae", "call.job"));
    EXPECT_STREQ("notepad.exe \\lum\\start\\done.\\6b2517ae_call.job", command);
    ASSERT_TRUE(FormatArchiveOpenCommand(command, "\\lum\\start\\done\\", "", "qro.job"));
    EXPECT_STREQ("notepad.exe \\lum\\start\\done\\.\\_qro.job", command);

    char log[kLogCommandCapacity];
    ASSERT_TRUE(FormatLogOpenCommand(log, "\\lum\\log\\drosmel.log"));
    EXPECT_STREQ("notepad.exe \\lum\\log\\drosmel.log", log);
    EXPECT_EQ(32u, std::string(log).size());
}

TEST(NotepadCommands, LongestDirectoryReferenceAndNameFitWhole)
{
    // A directory setting holds 127 characters, a row's reference 79, and
    // the watcher handles job file names of up to 259.
    const std::string dir(127, 'd'), reference(79, 'r'), name(259, 'n');
    char command[kArchiveCommandCapacity];
    ASSERT_TRUE(FormatArchiveOpenCommand(command, dir.c_str(), reference.c_str(), name.c_str()));
    EXPECT_EQ("notepad.exe " + dir + ".\\" + reference + "_" + name, command);

    // Anything longer is refused, never cut.
    const std::string longer(128, 'd');
    EXPECT_FALSE(FormatArchiveOpenCommand(command, longer.c_str(), reference.c_str(), name.c_str()));
    char log[kLogCommandCapacity];
    EXPECT_FALSE(FormatLogOpenCommand(log, std::string(80, 'l').c_str()));
}

}  // namespace
