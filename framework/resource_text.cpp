/*
 * Leaves the buffer terminated whenever its capacity is not zero, even if loading fails.
 */
#include "framework/resource_text.h"

#include <windows.h>

void LoadResourceText(unsigned id, char* out, size_t capacity)
{
    if (capacity == 0) return;
    out[0] = '\0';
    if (LoadStringA(GetModuleHandleA(nullptr), id, out, static_cast<int>(capacity)) <= 0)
        out[0] = '\0';
}
