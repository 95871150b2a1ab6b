// One owner per handle: a small holder for every handle the code opens,
// creates or loads itself (not for shared resource icons from LoadIcon).
// Copying is deleted, so a handle is never freed twice; moving hands it on.
#pragma once
#include <windows.h>
#include <commctrl.h>

template <class Traits>
class UniqueHandle {
public:
    using Handle = typename Traits::Handle;

    UniqueHandle() = default;
    explicit UniqueHandle(Handle handle) : m_handle(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }

    Handle get() const { return m_handle; }
    bool valid() const { return m_handle != Traits::Invalid(); }
    explicit operator bool() const { return valid(); }

    // Frees the held handle (if any) and holds `handle` instead.
    void reset(Handle handle = Traits::Invalid())
    {
        if (valid() && m_handle != handle) Traits::Free(m_handle);
        m_handle = handle;
    }
    Handle release()
    {
        Handle handle = m_handle;
        m_handle = Traits::Invalid();
        return handle;
    }

private:
    Handle m_handle = Traits::Invalid();
};

// A handle type, how it is freed, and the value that holds none.
template <class H, BOOL(WINAPI* FreeFunction)(H)>
struct NullIsInvalid {
    using Handle = H;
    static Handle Invalid() { return nullptr; }
    static void Free(Handle handle) { FreeFunction(handle); }
};
template <class H, BOOL(WINAPI* FreeFunction)(H)>
struct MinusOneIsInvalid {
    using Handle = H;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Free(Handle handle) { FreeFunction(handle); }
};

struct BitmapTraits {
    using Handle = HBITMAP;
    static Handle Invalid() { return nullptr; }
    static void Free(HBITMAP bitmap) { DeleteObject(bitmap); }
};

using UniqueIcon = UniqueHandle<NullIsInvalid<HICON, DestroyIcon>>;
using UniqueBitmap = UniqueHandle<BitmapTraits>;
using UniqueImageList = UniqueHandle<NullIsInvalid<HIMAGELIST, ImageList_Destroy>>;
// A file, event or other kernel object (CreateFileA's failure is INVALID_HANDLE_VALUE).
using UniqueFileHandle = UniqueHandle<MinusOneIsInvalid<HANDLE, CloseHandle>>;
using UniqueFind = UniqueHandle<MinusOneIsInvalid<HANDLE, FindClose>>;
using UniqueChangeNotification = UniqueHandle<MinusOneIsInvalid<HANDLE, FindCloseChangeNotification>>;
