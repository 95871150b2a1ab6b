/*
 * Turns plain values into module command lines. Parameters are gathered piece by piece into one
 * string, which the qro and lumque builders put last; the php builder takes none. Nothing is kept
 * between calls: text lands in the caller's array, and the bool says whether it may be used.
 */
#include "jobs/module_command.h"

#include <cstring>

#include "framework/bounded_text.h"

namespace {

const char kStartPrefix[] = "Start command ";

bool AppendWhole(char (&params)[kModuleParamsCapacity], const char* piece)
{
    // Tested before appending, so a refused piece leaves params untouched; >= keeps room for the
    // terminating null.
    if (strlen(params) + strlen(piece) >= sizeof params) return false;
    return AppendText(params, piece);
}

bool Loggable(bool fits, const char* command)
{
    // A command of 2040 characters fits its array but is still refused here.
    return fits && strlen(command) <= LongestLoggableCommand();
}

}  // namespace

size_t LongestLoggableCommand()
{
    // 2048 - 1 for the null - 14 for the prefix = 2033.
    return kStartMessageCapacity - 1 - (sizeof kStartPrefix - 1);
}

bool AppendStringParam(char (&params)[kModuleParamsCapacity], const char* key, const char* value)
{
    char piece[kModuleParamsCapacity];
    return FormatText(piece, sizeof piece, " -%s%s ", key, value) && AppendWhole(params, piece);
}

bool AppendIntParam(char (&params)[kModuleParamsCapacity], const char* key, int number)
{
    char piece[64];
    return FormatText(piece, sizeof piece, " -%s%d ", key, number) && AppendWhole(params, piece);
}

bool IsBatchQueue(char* queueType)
{
    _strlwr(queueType);
    // Matches anywhere, so "mybatch2" counts too; empty text gives false.
    return strstr(queueType, "batch") != nullptr;
}

bool FormatQroCommand(char (&command)[kModuleCommandCapacity], const char* program, const char* params)
{
    return Loggable(FormatText(command, sizeof command, "qro.exe %s 1 %s", program, params), command);
}

bool FormatLumCommand(char (&command)[kModuleCommandCapacity], const char* queueType, int line,
                      const char* program, const char* params)
{
    return Loggable(FormatText(command, sizeof command, "lumque.exe %s %d %s %s", queueType, line, program, params),
                    command);
}

bool FormatPhpCommand(char (&command)[kModuleCommandCapacity], const char* program)
{
    return Loggable(FormatText(command, sizeof command, "\\kb_web\\bin\\kbphp.bat %s", program), command);
}
