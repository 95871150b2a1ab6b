// One owner per handle: small holders for icons and bitmaps that the code
// loads or creates itself (not for shared resource icons from LoadIcon).
// Copying is deleted, so a handle is never freed twice; moving hands it on.
#pragma once
#include <windows.h>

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
    explicit operator bool() const { return m_handle != nullptr; }

    // Frees the held handle (if any) and holds `handle` instead.
    void reset(Handle handle = nullptr)
    {
        if (m_handle && m_handle != handle) Traits::Free(m_handle);
        m_handle = handle;
    }
    Handle release()
    {
        Handle handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

private:
    Handle m_handle = nullptr;
};

struct IconTraits {
    using Handle = HICON;
    static void Free(HICON icon) { DestroyIcon(icon); }
};
struct BitmapTraits {
    using Handle = HBITMAP;
    static void Free(HBITMAP bitmap) { DeleteObject(bitmap); }
};

using UniqueIcon = UniqueHandle<IconTraits>;
using UniqueBitmap = UniqueHandle<BitmapTraits>;
