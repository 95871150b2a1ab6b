// Private bytes, handles, GDI and USER objects of another process.
#include "tools/bench/process_objects.h"

#include <psapi.h>
#include <winternl.h>

#include <cstdint>
#include <vector>

namespace bench {
namespace {

// Private bytes as Wine reports them: PagefileUsage, which Wine fills with
// the process's resident anonymous memory (PrivateUsage, the commit charge
// on Windows, stays 0 under Wine).
size_t PrivateBytes(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters))
        return 0;
    return counters.PagefileUsage;
}

// The system's list of every handle with the process that holds it
// (SystemExtendedHandleInformation), which Wine keeps in its server.
constexpr ULONG kExtendedHandleInformation = 64;
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

struct HandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};

struct HandleList {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};

size_t HandlesInSystemList(DWORD processId)
{
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        ULONG needed = 0;
        const auto information = static_cast<SYSTEM_INFORMATION_CLASS>(kExtendedHandleInformation);
        const NTSTATUS status =
            NtQuerySystemInformation(information, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kInfoLengthMismatch && buffer.size() < (64u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) return 0;
        break;
    }
    const HandleList* list = reinterpret_cast<const HandleList*>(buffer.data());
    const size_t fit = (buffer.size() - offsetof(HandleList, entries)) / sizeof(HandleEntry);
    size_t count = 0;
    for (size_t i = 0; i < list->count && i < fit; ++i)
        if (list->entries[i].processId == processId) ++count;
    return count;
}

// Wine keeps a process's GDI objects in a table of its own address space,
// laid out as the table Windows shares with every process and named by the
// same field of the process's (64-bit) PEB; an entry in use has a type.
constexpr size_t kPebGdiSharedHandleTable = 0xf8;
constexpr size_t kGdiHandleCount = 0x10000;

struct GdiHandleEntry {
    uint64_t object;
    uint32_t owner;
    uint16_t unique;
    uint8_t type;
    uint8_t flags;
    uint64_t userPointer;
};
static_assert(sizeof(GdiHandleEntry) == 24, "the 64-bit layout of a GDI handle entry");

size_t GdiObjectsInTable(HANDLE process)
{
    PROCESS_BASIC_INFORMATION basic = {};
    ULONG length = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) != 0) return 0;
    uint64_t table = 0;
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, static_cast<char*>(static_cast<void*>(basic.PebBaseAddress)) +
                                        kPebGdiSharedHandleTable,
                           &table, sizeof table, &read) ||
        read != sizeof table || table == 0)
        return 0;
    std::vector<GdiHandleEntry> entries(kGdiHandleCount);
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(static_cast<uintptr_t>(table)), entries.data(),
                           entries.size() * sizeof(GdiHandleEntry), &read) ||
        read != entries.size() * sizeof(GdiHandleEntry))
        return 0;
    size_t count = 0;
    for (const GdiHandleEntry& entry : entries)
        if (entry.type != 0) ++count;
    return count;
}

// The windows of a process, message-only windows included: the USER
// objects that the window layer makes, as far as another process can see.
struct WindowCount {
    DWORD processId;
    size_t count;
};

BOOL CALLBACK CountDescendant(HWND, LPARAM counter)
{
    ++reinterpret_cast<WindowCount*>(counter)->count;
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND window, LPARAM counter)
{
    WindowCount* windows = reinterpret_cast<WindowCount*>(counter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != windows->processId) return TRUE;
    ++windows->count;
    EnumChildWindows(window, CountDescendant, counter);
    return TRUE;
}

size_t WindowsOf(DWORD processId)
{
    WindowCount windows = {processId, 0};
    EnumWindows(CountTopLevel, reinterpret_cast<LPARAM>(&windows));
    for (HWND window = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
         window = FindWindowExA(HWND_MESSAGE, window, nullptr, nullptr))
        CountTopLevel(window, reinterpret_cast<LPARAM>(&windows));
    return windows.count;
}

}  // namespace

ProcessObjects ReadProcessObjects(DWORD processId)
{
    ProcessObjects objects;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process) return objects;
    objects.privateBytes = PrivateBytes(process);

    DWORD handles = 0;
    if (GetProcessHandleCount(process, &handles) && handles > 0) {
        objects.handles = handles;
        objects.handlesFrom = "GetProcessHandleCount";
    } else {
        objects.handles = HandlesInSystemList(processId);
        objects.handlesFrom = "the system's handle list (GetProcessHandleCount gives 0)";
    }
    if (const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS)) {
        objects.gdiObjects = gdi;
        objects.gdiFrom = "GetGuiResources";
    } else {
        objects.gdiObjects = GdiObjectsInTable(process);
        objects.gdiFrom = "the entries in use of the process's GDI handle table (GetGuiResources gives 0)";
    }
    if (const DWORD user = GetGuiResources(process, GR_USEROBJECTS)) {
        objects.userObjects = user;
        objects.userFrom = "GetGuiResources";
    } else {
        objects.userObjects = WindowsOf(processId);
        objects.userFrom = "the process's windows, message-only ones included (GetGuiResources gives 0)";
    }
    CloseHandle(process);
    return objects;
}

}  // namespace bench
