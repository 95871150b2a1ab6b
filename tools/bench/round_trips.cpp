// Round trips to drosmel's window from outside its process.
#include "tools/bench/round_trips.h"

#include <commctrl.h>

#include "tools/bench/bench_jobs.h"

namespace bench {

// Joins before reading the round trips, so the thread is no longer adding to them. A second call,
// such as the destructor's after an explicit Stop, finds nothing to join.
std::vector<double> Pinger::Stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    return m_roundTrips;
}

void Pinger::Run()
{
    while (!m_stop) {
        DWORD_PTR result = 0;
        double start = NowMs();
        SendMessageTimeoutA(m_window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
        // A send that runs into the timeout is kept too, as a sample of about 5000 ms.
        m_roundTrips.push_back(NowMs() - start);
        Sleep(10);
    }
}

double PostedRoundTripMs(HWND list)
{
    DWORD_PTR width = 0;
    SendMessageTimeoutA(list, LVM_GETCOLUMNWIDTH, 6, 0, SMTO_NORMAL, 5000, &width);
    // One more than the width just read, so the loop below cannot mistake the old width for the
    // posted one.
    const WPARAM newWidth = width + 1;
    double start = NowMs();
    PostMessageA(list, LVM_SETCOLUMNWIDTH, 6, static_cast<LPARAM>(newWidth));
    DWORD_PTR now = width;
    // Sends are handled ahead of posted messages, so the old width may be read many times first.
    // After 40 s the wait ends and the time so far is returned.
    while (now != newWidth && NowMs() - start < 40000) {
        Sleep(1);
        SendMessageTimeoutA(list, LVM_GETCOLUMNWIDTH, 6, 0, SMTO_NORMAL, 5000, &now);
    }
    double elapsed = NowMs() - start;
    PostMessageA(list, LVM_SETCOLUMNWIDTH, 6, static_cast<LPARAM>(width));
    return elapsed;
}

void Trim(HWND mainWindow)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(mainWindow, WM_TIMER, 1, 0, SMTO_NORMAL, 10000, &result);
}

}  // namespace bench
