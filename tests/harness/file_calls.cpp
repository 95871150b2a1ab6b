// The file calls of this program counted at its import table: each entry
// of the functions below is pointed at a hook that counts the call when it
// names a path inside the folder and hands it on to the function it
// replaced; the entries are put back when the counter goes.
#include "tests/harness/file_calls.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "tests/harness/test_env.h"

namespace testenv {
namespace {

std::atomic<size_t> g_calls{0};
std::atomic<size_t> g_searches{0};
// Compared as a prefix; the closing backslash keeps "c:\lum\startlongname\a" from counting as
// inside "c:\lum\start".
std::string g_inside;   // the folder's full path and a backslash, in lower case

// Resolves the path against the current drive and directory first, so relative and absolute
// spellings of one file meet the same prefix. A null path is outside; MoveFileExA may be given one
// as its target. GetFullPathNameA is not among the hooked functions, so asking here adds nothing
// to the count.
bool Inside(const char* path)
{
    if (!path) return false;
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    // When the buffer is too small the return value is the size needed, so a length of the
    // buffer's size or more means that full holds no usable path.
    if (length == 0 || length >= sizeof full) return false;
    const std::string lower = Lower(full);
    // The strict size test leaves out the folder itself, even when it is named with its closing
    // backslash.
    return lower.size() > g_inside.size() && lower.compare(0, g_inside.size(), g_inside) == 0;
}

// A search raises both counters, so the calls include the searches: one open and two searches
// inside the folder give 3 and 2.
void Count(bool inside, bool search = false)
{
    if (!inside) return;
    ++g_calls;
    if (search) ++g_searches;
}

// One function of the imports: its name, the hook and what it replaced.
struct Hook {
    // Compared case-sensitively, both with the import's name and with the string each hook passes
    // to Original. If the hook's string differs from this one, the hook calls a null pointer.
    const char* name;
    void* hook;
    // Null until Patch finds the function in the imports. It is kept when the hooks are taken out,
    // so a call already inside a hook can still reach the real function.
    void* original;
};

// Declared ahead of its body because the hooks call it, while the table it reads needs the hooks'
// addresses.
template <class F>
F Original(const char* name);

using CreateFileAFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using MoveFileAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR);
using MoveFileExAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
using CopyFileAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, BOOL);
using PathFn = BOOL(WINAPI*)(LPCSTR);
using GetFileAttributesAFn = DWORD(WINAPI*)(LPCSTR);
using GetFileAttributesExAFn = BOOL(WINAPI*)(LPCSTR, GET_FILEEX_INFO_LEVELS, LPVOID);
using CreateDirectoryAFn = BOOL(WINAPI*)(LPCSTR, LPSECURITY_ATTRIBUTES);
using FindFirstFileAFn = HANDLE(WINAPI*)(LPCSTR, LPWIN32_FIND_DATAA);
using FindFirstFileExAFn = HANDLE(WINAPI*)(LPCSTR, FINDEX_INFO_LEVELS, LPVOID, FINDEX_SEARCH_OPS, LPVOID, DWORD);
using AccessFn = int(__cdecl*)(const char*, int);
using FopenFn = FILE*(__cdecl*)(const char*, const char*);

// Like the other hooks, this one counts first and calls the real function last, so the last error
// the caller reads is the real function's and not one left by Inside. Signature and calling
// convention must match the import exactly, since callers arrive here through the patched slot.
HANDLE WINAPI CountedCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE model)
{
    Count(Inside(path));
    return Original<CreateFileAFn>("CreateFileA")(path, access, share, security, disposition, flags, model);
}

BOOL WINAPI CountedMoveFileA(LPCSTR from, LPCSTR to)
{
    // Either end inside the folder is enough, but the call counts once: a move within the folder
    // adds 1, not 2.
    Count(Inside(from) || Inside(to));
    return Original<MoveFileAFn>("MoveFileA")(from, to);
}

BOOL WINAPI CountedMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags)
{
    Count(Inside(from) || Inside(to));
    return Original<MoveFileExAFn>("MoveFileExA")(from, to, flags);
}

BOOL WINAPI CountedCopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists)
{
    Count(Inside(from) || Inside(to));
    return Original<CopyFileAFn>("CopyFileA")(from, to, failIfExists);
}

BOOL WINAPI CountedDeleteFileA(LPCSTR path)
{
    Count(Inside(path));
    return Original<PathFn>("DeleteFileA")(path);
}

DWORD WINAPI CountedGetFileAttributesA(LPCSTR path)
{
    Count(Inside(path));
    return Original<GetFileAttributesAFn>("GetFileAttributesA")(path);
}

BOOL WINAPI CountedGetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, LPVOID data)
{
    Count(Inside(path));
    return Original<GetFileAttributesExAFn>("GetFileAttributesExA")(path, level, data);
}

BOOL WINAPI CountedCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security)
{
    Count(Inside(path));
    return Original<CreateDirectoryAFn>("CreateDirectoryA")(path, security);
}

HANDLE WINAPI CountedFindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data)
{
    // The pattern is resolved like a path, so "\lum\start\*.job" counts as inside that folder
    // though it names no single file.
    Count(Inside(pattern), true);
    return Original<FindFirstFileAFn>("FindFirstFileA")(pattern, data);
}

HANDLE WINAPI CountedFindFirstFileExA(LPCSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data, FINDEX_SEARCH_OPS op,
                                      LPVOID filter, DWORD flags)
{
    Count(Inside(pattern), true);
    return Original<FindFirstFileExAFn>("FindFirstFileExA")(pattern, level, data, op, filter, flags);
}

int __cdecl CountedAccess(const char* path, int mode)
{
    Count(Inside(path));
    return Original<AccessFn>("_access")(path, mode);
}

FILE* __cdecl CountedFopen(const char* path, const char* mode)
{
    Count(Inside(path));
    return Original<FopenFn>("fopen")(path, mode);
}

Hook g_hooks[] = {
    {"CreateFileA", reinterpret_cast<void*>(&CountedCreateFileA), nullptr},
    {"MoveFileA", reinterpret_cast<void*>(&CountedMoveFileA), nullptr},
    {"MoveFileExA", reinterpret_cast<void*>(&CountedMoveFileExA), nullptr},
    {"CopyFileA", reinterpret_cast<void*>(&CountedCopyFileA), nullptr},
    {"DeleteFileA", reinterpret_cast<void*>(&CountedDeleteFileA), nullptr},
    {"GetFileAttributesA", reinterpret_cast<void*>(&CountedGetFileAttributesA), nullptr},
    {"GetFileAttributesExA", reinterpret_cast<void*>(&CountedGetFileAttributesExA), nullptr},
    {"CreateDirectoryA", reinterpret_cast<void*>(&CountedCreateDirectoryA), nullptr},
    {"FindFirstFileA", reinterpret_cast<void*>(&CountedFindFirstFileA), nullptr},
    {"FindFirstFileExA", reinterpret_cast<void*>(&CountedFindFirstFileExA), nullptr},
    {"_access", reinterpret_cast<void*>(&CountedAccess), nullptr},
    {"fopen", reinterpret_cast<void*>(&CountedFopen), nullptr},
};

template <class F>
F Original(const char* name)
{
    // A null result for a name in the table means that no import of that name was found; the
    // constructor's check rests on this.
    for (const Hook& hook : g_hooks)
        if (strcmp(hook.name, name) == 0) return reinterpret_cast<F>(hook.original);
    return nullptr;
}

// Points each import of this program's own image named in the table at
// its hook, or back at its original.
void Patch(bool install)
{
    // Null asks for the program's own executable. Calls that a DLL makes go through that DLL's
    // imports and are not counted.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return;
    for (auto* module = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         module->Name != 0; ++module) {
        // Without this table there are no names left to match, since the loader has overwritten
        // the entries at FirstThunk with addresses.
        if (module->OriginalFirstThunk == 0) continue;
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        // The two arrays run in step: entry n of names tells which function slot n calls.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (Hook& hook : g_hooks) {
                if (strcmp(reinterpret_cast<const char*>(byName->Name), hook.name) != 0) continue;
                void* now = reinterpret_cast<void*>(slots->u1.Function);
                // Installing while the hooks are already in would record a hook as its own
                // original and make it call itself without end, which is why two counters must not
                // overlap.
                if (install) hook.original = now;
                void* wanted = install ? hook.hook : hook.original;
                DWORD protection = 0;
                // Import slots may lie on read-only pages, so the slot is made writable for the
                // one store and then given its old protection back. VirtualProtect needs somewhere
                // to write the previous value, hence the same variable twice in the second call.
                if (VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection)) {
                    slots->u1.Function = reinterpret_cast<ULONG_PTR>(wanted);
                    VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
                }
            }
        }
    }
}

}  // namespace

FileCallCounter::FileCallCounter(const std::string& folder)
{
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(folder.c_str(), sizeof full, full, nullptr);
    std::string inside = length > 0 && length < sizeof full ? full : folder;
    if (inside.empty() || inside.back() != '\\') inside += '\\';
    // The prefix and the zeroed counters must be in place before Patch, because from then on a
    // file call can arrive in a hook.
    g_inside = Lower(inside);
    g_calls = 0;
    g_searches = 0;
    Patch(true);
    // A function the program does not import it never calls, so there is
    // nothing of it to count; these the program's file calls always use.
    m_hooked = true;
    for (const char* needed : {"CreateFileA", "MoveFileA", "FindFirstFileExA"})
        m_hooked = m_hooked && Original<void*>(needed) != nullptr;
}

FileCallCounter::~FileCallCounter()
{
    Patch(false);
}

size_t FileCallCounter::Calls() const
{
    return g_calls;
}

size_t FileCallCounter::Searches() const
{
    return g_searches;
}

}  // namespace testenv
