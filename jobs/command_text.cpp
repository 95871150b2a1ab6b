/*
 * Tests texts for characters that a command line or a file name must not carry, and supplies the
 * clock time and its hexadecimal form.
 */
#include "jobs/command_text.h"

#include <cstring>
#include <ctime>

#include "framework/bounded_text.h"

namespace {

bool HoldsControlChar(const char* text)
{
    // Read as unsigned, since bytes from 0x80 up would be negative in a signed char and pass for
    // control characters.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 32) return true;
    return false;
}

}  // namespace

bool HoldsCommandSpecialChar(const char* text)
{
    return strpbrk(text, "&|<>^%\"") != nullptr || HoldsControlChar(text);
}

bool HoldsFileNameForbiddenChar(const char* text)
{
    return strpbrk(text, "\\/:*?\"<>|") != nullptr || HoldsControlChar(text);
}

void FormatTimeReference(char* out, size_t capacity, uint32_t seconds)
{
    FormatText(out, capacity, "%x", static_cast<unsigned>(seconds));
}

uint32_t CurrentTime32()
{
    return static_cast<uint32_t>(std::time(nullptr));
}
