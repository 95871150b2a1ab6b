/*
 * Run starts a timer and then blocks in `open`, whose modal loop dispatches the timer messages to
 * Tick. A timer without a window carries no pointer of ours, so Tick reaches the script through
 * the thread-local t_running. OnTick then finds the dialog and moves m_next on through the steps.
 */
#include "tests/harness/modal_script.h"

#include <utility>

namespace testenv {

namespace {

constexpr UINT kTickMs = 40;
thread_local ModalScript* t_running = nullptr;

struct DialogSearch {
    const char* caption;
    HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<DialogSearch*>(param);
    char className[16] = {};
    GetClassNameA(window, className, sizeof className);
    // "#32770" is the class Windows gives its standard dialogs; TRUE goes on to the next window.
    if (std::string(className) != "#32770" || !IsWindowVisible(window)) return TRUE;
    if (WindowText(window) != search->caption) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

ModalScript::ModalScript(std::string caption, std::vector<Step> steps, std::chrono::milliseconds limit)
    : m_caption(std::move(caption)), m_steps(std::move(steps)), m_limit(limit)
{
}

bool ModalScript::Run(const std::function<void()>& open)
{
    m_next = 0;
    m_timedOut = false;
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    // Put back after `open`, so a step may run a second script for a nested dialog and the outer
    // one gets its ticks again.
    ModalScript* outer = t_running;
    t_running = this;
    UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, Tick);
    open();
    KillTimer(nullptr, timer);
    t_running = outer;
    return !m_timedOut && m_next == m_steps.size();
}

void CALLBACK ModalScript::Tick(HWND, UINT, UINT_PTR, DWORD)
{
    if (t_running) t_running->OnTick();
}

void ModalScript::OnTick()
{
    // A step that pumps messages itself must not be entered twice.
    if (m_inStep) return;
    HWND dialog = FindThreadDialog(m_caption.c_str());
    // Looked at before the steps, so a dialog still open after the last step is ended too.
    if (std::chrono::steady_clock::now() >= m_deadline) {
        m_timedOut = true;
        if (dialog) EndDialog(dialog, IDABORT);
        return;
    }
    if (!dialog || m_next >= m_steps.size()) return;
    m_inStep = true;
    if (m_steps[m_next](dialog)) ++m_next;
    m_inStep = false;
}

HWND FindThreadDialog(const char* caption)
{
    DialogSearch search = {caption, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace testenv
