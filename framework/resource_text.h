// Loads a string-table entry of the program's own module into a buffer.
#pragma once
#include <cstddef>

// Empty text when the entry is missing; a longer text is cut to fit.
void LoadResourceText(unsigned id, char* out, size_t capacity);

template <size_t N>
inline void LoadResourceText(unsigned id, char (&out)[N]) { LoadResourceText(id, out, N); }
