// The Notepad command lines of the main window as functions of their values:
// every archive path the watcher can make, and the log path, fit whole;
// anything longer is refused, never cut.
#include "ui/watch_dlg.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NotepadCommands, ArchivedJobAndActivityLog)
{
    char command[kArchiveCommandCapacity];
    ASSERT_TRUE(FormatArchiveOpenCommand(command, "\\lum\\start\\done.\\6b2517ae_call.job"));
    EXPECT_STREQ("notepad.exe \\lum\\start\\done.\\6b2517ae_call.job", command);

    const std::string longest(kArchivePathCapacity - 1, 'p');
    ASSERT_TRUE(FormatArchiveOpenCommand(command, longest.c_str()));
    EXPECT_EQ("notepad.exe " + longest, command);
    EXPECT_FALSE(FormatArchiveOpenCommand(command, (longest + "p").c_str()));

    char log[kLogCommandCapacity];
    ASSERT_TRUE(FormatLogOpenCommand(log, "\\lum\\log\\drosmel.log"));
    EXPECT_STREQ("notepad.exe \\lum\\log\\drosmel.log", log);
    EXPECT_FALSE(FormatLogOpenCommand(log, std::string(80, 'l').c_str()));
}

}  // namespace
