// The alarm reference and the names of the hand-off files it gives.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kAlarmReferenceCapacity = 80;
constexpr size_t kHandOffPathCapacity = 80;

// The job's own RefNbr when it is exactly eight characters long and holds
// no character a file name cannot hold; otherwise "%x" of `seconds`.
void ChooseAlarmReference(char (&out)[kAlarmReferenceCapacity], const char* refNbr, uint32_t seconds);

enum class HandOffFile { Marker, Message, Mail };

// "\lum\log\<reference>.l1", ".msg" or ".eml". False when it does not fit,
// which a reference of eight characters never causes.
bool FormatHandOffPath(char (&out)[kHandOffPathCapacity], HandOffFile file, const char* reference);
