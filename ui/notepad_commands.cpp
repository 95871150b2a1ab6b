#include "ui/notepad_commands.h"

#include "framework/bounded_text.h"

bool FormatArchiveOpenCommand(char (&out)[kArchiveCommandCapacity], const char* directory, const char* reference,
                              const char* jobFile)
{
    return FormatText(out, sizeof out, "notepad.exe %s.\\%s_%s", directory, reference, jobFile);
}

bool FormatLogOpenCommand(char (&out)[kLogCommandCapacity], const char* logPath)
{
    return FormatText(out, sizeof out, "notepad.exe %s", logPath);
}
