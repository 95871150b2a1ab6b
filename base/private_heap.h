// A heap of its own for data that lives as long as something shown, so its
// blocks neither scatter nor are scattered by the short-lived blocks of the
// work around it: a program that runs for years then keeps the memory it
// had after its first day.
#pragma once
#include <windows.h>

#include <cstddef>
#include <new>

class PrivateHeap {
public:
    // A heap that cannot be made (no memory left for it) leaves the blocks
    // to the process heap: they work as before, only less tidily.
    PrivateHeap() : m_heap(HeapCreate(0, 0, 0)) {}
    ~PrivateHeap()
    {
        if (m_heap) HeapDestroy(m_heap);
    }
    PrivateHeap(const PrivateHeap&) = delete;
    PrivateHeap& operator=(const PrivateHeap&) = delete;

    HANDLE get() const { return m_heap ? m_heap : GetProcessHeap(); }

private:
    HANDLE m_heap;
};

// The standard containers' allocator over one heap; it throws
// std::bad_alloc as the default one does.
template <class T>
class HeapAllocator {
public:
    using value_type = T;

    explicit HeapAllocator(const PrivateHeap& heap) noexcept : m_heap(heap.get()) {}
    template <class U>
    HeapAllocator(const HeapAllocator<U>& other) noexcept : m_heap(other.heap())
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* block = HeapAlloc(m_heap, 0, n * sizeof(T));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t) noexcept { HeapFree(m_heap, 0, block); }

    HANDLE heap() const noexcept { return m_heap; }

private:
    HANDLE m_heap;
};

template <class T, class U>
bool operator==(const HeapAllocator<T>& a, const HeapAllocator<U>& b) noexcept
{
    return a.heap() == b.heap();
}
template <class T, class U>
bool operator!=(const HeapAllocator<T>& a, const HeapAllocator<U>& b) noexcept
{
    return !(a == b);
}
