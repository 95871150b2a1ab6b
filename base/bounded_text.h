// Bounded text: the only way text is built into a fixed-size buffer.
// Every function writes at most `capacity` bytes including the terminating
// zero, always terminates (for capacity > 0) and reports whether the whole
// text fit. Formats are string literals; data is never a format.
#pragma once
#include <cstddef>

bool FormatText(char* out, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Copies text, cutting it to capacity - 1 characters.
bool CopyText(char* out, size_t capacity, const char* text);

// Appends text behind what `out` holds, cutting it to fit.
bool AppendText(char* out, size_t capacity, const char* text);

template <size_t N>
inline bool CopyText(char (&out)[N], const char* text) { return CopyText(out, N, text); }
template <size_t N>
inline bool AppendText(char (&out)[N], const char* text) { return AppendText(out, N, text); }
