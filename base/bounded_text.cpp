/*
 * Builds text in fixed-size buffers, with CopyText doing the cutting and terminating for
 * AppendText as well.
 */
#include "base/bounded_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

bool FormatText(char* out, size_t capacity, const char* format, ...)
{
    if (capacity == 0) return false;
    va_list args;
    va_start(args, format);
    int needed = vsnprintf(out, capacity, format, args);
    va_end(args);
    if (needed < 0) {
        out[0] = '\0';
        return false;
    }
    // The needed length excludes the terminator, so 4 characters do not fit a capacity of 4.
    return static_cast<size_t>(needed) < capacity;
}

bool CopyText(char* out, size_t capacity, const char* text)
{
    if (capacity == 0) return false;
    size_t length = strlen(text);
    bool fits = length < capacity;
    if (!fits) length = capacity - 1;
    memmove(out, text, length);
    out[length] = '\0';
    return fits;
}

bool AppendText(char* out, size_t capacity, const char* text)
{
    if (capacity == 0) return false;
    // A full buffer gives capacity - 1, which leaves CopyText room for the terminator alone.
    size_t used = strnlen(out, capacity - 1);
    return CopyText(out + used, capacity - used, text);
}
