#include "jobs/watchdog.h"

#include <chrono>

namespace {

// How often the watchdog looks: a small part of the limit, so a stuck
// watcher is told within a second of its minute.
constexpr ULONGLONG kLookEveryMs = 1000;

}  // namespace

Watchdog::Watchdog(const WatcherProgress& progress, std::function<void(const char* step)> onStuck,
                   ULONGLONG limitMs)
    : m_progress(progress), m_onStuck(std::move(onStuck)), m_limitMs(limitMs), m_thread([this] { Run(); })
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_stop.notify_all();
    m_thread.join();
}

void Watchdog::Run()
{
    unsigned long seen = m_progress.Moves();
    ULONGLONG since = GetTickCount64();
    bool told = false;
    const auto look = std::chrono::milliseconds(m_limitMs < kLookEveryMs * 4 ? m_limitMs / 4 + 1 : kLookEveryMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop.wait_for(lock, look, [this] { return m_stopping; })) {
        const unsigned long moves = m_progress.Moves();
        const ULONGLONG now = GetTickCount64();
        if (moves != seen) {
            seen = moves;
            since = now;
            told = false;
            continue;
        }
        const char* step = m_progress.StepNow();
        if (told || step == nullptr || now - since < m_limitMs) continue;
        told = true;
        lock.unlock();
        // Nothing may escape into the thread's start.
        try {
            m_onStuck(step);
        } catch (...) {
        }
        lock.lock();
    }
}
