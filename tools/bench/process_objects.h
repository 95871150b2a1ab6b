// What a process holds, read from outside it: private bytes, handles, GDI
// and USER objects. Windows answers each with one call; where Wine does
// not (its GetProcessHandleCount gives 0 and its GetGuiResources is not
// implemented), the count is read from what Wine keeps of the process
// instead, and the reading says which way it went.
#pragma once
#include <windows.h>

#include <cstddef>

namespace bench {

struct ProcessObjects {
    size_t privateBytes = 0;
    size_t handles = 0;
    size_t gdiObjects = 0;
    size_t userObjects = 0;
    // How each count was read, in words.
    const char* handlesFrom = "";
    const char* gdiFrom = "";
    const char* userFrom = "";
};

ProcessObjects ReadProcessObjects(DWORD processId);

}  // namespace bench
