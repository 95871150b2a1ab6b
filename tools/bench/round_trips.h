// How soon drosmel's window answers while its watcher works: WM_NULL round
// trips from a thread of their own, a message posted to the job list, and
// the window's own minute trim sent at once.
#pragma once
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

namespace bench {

// Sends WM_NULL every 10 ms from its start until Stop, timing each.
class Pinger {
public:
    explicit Pinger(HWND window) : m_window(window), m_thread([this] { Run(); }) {}
    ~Pinger() { Stop(); }
    Pinger(const Pinger&) = delete;
    Pinger& operator=(const Pinger&) = delete;
    // Ends the sends; their round trips, in milliseconds.
    std::vector<double> Stop();

private:
    void Run();

    HWND m_window;
    std::atomic<bool> m_stop{false};
    std::vector<double> m_roundTrips;
    std::thread m_thread;
};

// A message posted to the job list, which it handles only when its thread
// reads its queue (as input and paint are): a column width set by a post,
// read back by sends. The time until the new width shows.
double PostedRoundTripMs(HWND list);

// The window's minute trim (its WM_TIMER), sent now and waited for.
void Trim(HWND mainWindow);

}  // namespace bench
