// Drives a modal dialog of this thread from inside its own modal loop, the
// way a person at the screen would: a thread timer finds the dialog by its
// caption and runs the script's steps one per tick. A step that is not done
// yet is polled again at the next tick, so between two ticks the dialog's
// modal loop runs on (and serves other threads' sends). A time limit ends a
// dialog that the script did not close, so no test can hang on one.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/harness/window_probe.h"

namespace testenv {

class ModalScript {
public:
    // True when the step is done; false to be called again at the next tick.
    using Step = std::function<bool(HWND dialog)>;

    ModalScript(std::string caption, std::vector<Step> steps,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

    // Runs `open`, which shows the dialog modally on this thread and returns
    // when it has ended. True when every step ran and the dialog ended
    // before the limit.
    bool Run(const std::function<void()>& open);

    bool TimedOut() const { return m_timedOut; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    void OnTick();

    std::string m_caption;
    std::vector<Step> m_steps;
    std::chrono::milliseconds m_limit;
    std::chrono::steady_clock::time_point m_deadline;
    size_t m_next = 0;
    bool m_inStep = false;
    bool m_timedOut = false;
};

// A visible top-level window of this thread with the dialog class and this
// caption, or null.
HWND FindThreadDialog(const char* caption);

}  // namespace testenv
