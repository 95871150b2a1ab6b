// The string table of the program's own module (the executable holds every
// resource, in the program and in each test): one loader for every text.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

#include "base/bounded_text.h"

// The entry `id`, however long, in the ANSI code page; empty (and false
// from the bool form) when there is no such entry.
std::string LoadResourceString(UINT id);
bool LoadResourceString(UINT id, std::string& out);

// The same into a buffer, cut to fit.
void LoadResourceText(unsigned id, char* out, size_t capacity);
template <size_t N>
inline void LoadResourceText(unsigned id, char (&out)[N]) { LoadResourceText(id, out, N); }

// The entry `id` as a format, filled with `args` into a buffer, cut to fit.
// The program's own string table holds such formats, never job data; a
// test checks that each takes the arguments its callers pass.
template <size_t N, class... Args>
inline bool FormatResourceText(char (&out)[N], unsigned id, Args... args)
{
    const std::string format = LoadResourceString(id);
    return FormatText(out, N, format.c_str(), args...);
}
