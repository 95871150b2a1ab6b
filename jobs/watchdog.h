// The watcher's watchdog. A process frozen whole cannot be made to end, but
// a watcher stuck in one call (a job file on a share that no longer
// answers, a row sent to a window that does not answer) can be noticed by
// its own process: the watcher moves a count at every step of a pass, and
// a small thread of its own sees when it has not moved for a minute while
// a pass was under way. The watcher then gives up what it holds through the
// call it is given, so that a standby takes the folder over.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Moved by the watcher, read by its watchdog.
class WatcherProgress {
public:
    // The watcher is at this step of a pass (a text that lives for ever:
    // "the listing", "the start of a program").
    void Step(const char* step)
    {
        m_step.store(step);
        m_moves.fetch_add(1);
    }
    // Between passes (the wait for a change, the sleep): not being stuck.
    void Between()
    {
        m_step.store(nullptr);
        m_moves.fetch_add(1);
    }
    unsigned long Moves() const { return m_moves.load(); }
    const char* StepNow() const { return m_step.load(); }

private:
    std::atomic<unsigned long> m_moves{0};
    std::atomic<const char*> m_step{nullptr};
};

// How long a pass may stay at one step before the watcher counts as stuck.
constexpr ULONGLONG kWatcherStuckLimitMs = 60000;

class Watchdog {
public:
    // Calls `onStuck` (on the watchdog's own thread) with the step once the
    // progress has stood still for `limitMs` during a pass; once for each
    // time it stands still.
    Watchdog(const WatcherProgress& progress, std::function<void(const char* step)> onStuck,
             ULONGLONG limitMs = kWatcherStuckLimitMs);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    void Run();

    const WatcherProgress& m_progress;
    std::function<void(const char* step)> m_onStuck;
    const ULONGLONG m_limitMs;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::thread m_thread;
};
