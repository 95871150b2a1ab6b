/*
 * Both functions give FormatText the whole array's size, known from the reference parameter, and
 * return its result unchanged.
 */
#include "ui/notepad_commands.h"

#include "framework/bounded_text.h"

bool FormatArchiveOpenCommand(char (&out)[kArchiveCommandCapacity], const char* archivePath)
{
    return FormatText(out, sizeof out, "notepad.exe %s", archivePath);
}

bool FormatLogOpenCommand(char (&out)[kLogCommandCapacity], const char* logPath)
{
    return FormatText(out, sizeof out, "notepad.exe %s", logPath);
}
