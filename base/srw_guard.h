// A slim reader/writer lock taken exclusively for the life of the guard:
// shared state is guarded only to copy one value in or out, never across a
// call that can wait on another thread.
#pragma once
#include <windows.h>

class SrwGuard {
public:
    explicit SrwGuard(SRWLOCK& lock) : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~SrwGuard() { ReleaseSRWLockExclusive(&m_lock); }
    SrwGuard(const SrwGuard&) = delete;
    SrwGuard& operator=(const SrwGuard&) = delete;

private:
    SRWLOCK& m_lock;
};
