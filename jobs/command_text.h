// Texts that go into command lines and references of job work.
#pragma once
#include <cstddef>
#include <cstdint>

// True when the text holds a character that the command interpreter treats
// specially: & | < > ^ % " and the control characters 1 to 31 (cmd reads
// Ctrl-Z as a line end, so a control character can start a second command).
bool HoldsCommandSpecialChar(const char* text);

// True when the text holds a character that a file name cannot hold:
// \ / : * ? " < > | and the control characters 1 to 31.
bool HoldsFileNameForbiddenChar(const char* text);

// The time reference: seconds since 1970 as a 32-bit count, "%x".
void FormatTimeReference(char* out, size_t capacity, uint32_t seconds);
template <size_t N>
inline void FormatTimeReference(char (&out)[N], uint32_t seconds) { FormatTimeReference(out, N, seconds); }

// The current time as a 32-bit count of seconds since 1970.
uint32_t CurrentTime32();
