// The string table of the program's own module (the executable holds every
// resource, in the program and in each test): one loader for every text.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

// The entry `id`, however long, in the ANSI code page; empty (and false
// from the bool form) when there is no such entry.
std::string LoadResourceString(UINT id);
bool LoadResourceString(UINT id, std::string& out);

// The same into a buffer, cut to fit.
void LoadResourceText(unsigned id, char* out, size_t capacity);
template <size_t N>
inline void LoadResourceText(unsigned id, char (&out)[N]) { LoadResourceText(id, out, N); }
