// The starter thread and its queue. The queue lives for the whole process
// and is never destroyed: the thread may still be starting a program while
// the process runs its exit code.
#include "jobs/program_starter.h"

#include <process.h>

#include <deque>

#include "framework/bounded_text.h"

namespace {

using PendingStart = std::pair<std::string, UINT>;

struct StarterQueue {
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE changed = CONDITION_VARIABLE_INIT;   // a start was queued
    std::deque<PendingStart> pending;
    bool starting = false;   // the thread is making a start
    bool threadRunning = false;
    int liveHolds = 0;       // outermost holds not yet ended
};

StarterQueue& Queue()
{
    static StarterQueue* queue = new StarterQueue;
    return *queue;
}

class Locked {
public:
    explicit Locked(StarterQueue& q) : m_q(q) { AcquireSRWLockExclusive(&m_q.lock); }
    ~Locked() { ReleaseSRWLockExclusive(&m_q.lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    StarterQueue& m_q;
};

// The innermost hold of the calling thread, if any.
thread_local ProgramStartHold* t_hold = nullptr;

unsigned __stdcall StarterThreadProc(void*)
{
    StarterQueue& q = Queue();
    for (;;) {
        PendingStart next;
        {
            Locked guard(q);
            while (q.pending.empty()) SleepConditionVariableSRW(&q.changed, &q.lock, INFINITE, 0);
            next = std::move(q.pending.front());
            q.pending.pop_front();
            q.starting = true;
        }
        StartProgram(next.first.c_str(), next.second);
        Locked guard(q);
        q.starting = false;
    }
}

// Queues the starts in order and empties `starts`. Without a starter
// thread (it could not be created) they are made here rather than lost.
void EnqueueOrStart(std::vector<PendingStart>& starts)
{
    StarterQueue& q = Queue();
    {
        Locked guard(q);
        if (!q.threadRunning) {
            uintptr_t thread = _beginthreadex(nullptr, 0, StarterThreadProc, nullptr, 0, nullptr);
            if (thread != 0) {
                CloseHandle(reinterpret_cast<HANDLE>(thread));
                q.threadRunning = true;
            }
        }
        if (q.threadRunning) {
            for (PendingStart& start : starts) q.pending.push_back(std::move(start));
            starts.clear();
            WakeAllConditionVariable(&q.changed);
            return;
        }
    }
    for (const PendingStart& start : starts) StartProgram(start.first.c_str(), start.second);
    starts.clear();
}

}  // namespace

bool StartProgram(const char* commandLine, UINT showMode)
{
    // CreateProcessA may write into its command line. The longest one
    // Windows takes; a command that does not fit is never started cut.
    char writable[32768];
    if (!CopyText(writable, commandLine)) return false;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, writable, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void QueueProgramStart(const char* commandLine, UINT showMode)
{
    if (t_hold) {
        t_hold->m_held.emplace_back(commandLine, showMode);
        return;
    }
    std::vector<PendingStart> starts;
    starts.emplace_back(commandLine, showMode);
    EnqueueOrStart(starts);
}

ProgramStartHold::ProgramStartHold() : m_outer(t_hold)
{
    t_hold = this;
    if (m_outer) return;
    StarterQueue& q = Queue();
    Locked guard(q);
    ++q.liveHolds;
}

ProgramStartHold::~ProgramStartHold()
{
    t_hold = m_outer;
    try {
        if (m_outer) {
            for (PendingStart& start : m_held) m_outer->m_held.push_back(std::move(start));
            return;
        }
        if (!m_held.empty()) EnqueueOrStart(m_held);
    } catch (...) {
        // Out of memory while queueing: what is left is started here.
        for (const PendingStart& start : m_held)
            if (!start.first.empty()) StartProgram(start.first.c_str(), start.second);
    }
    if (m_outer) return;   // only the outermost hold is counted
    StarterQueue& q = Queue();
    Locked guard(q);
    --q.liveHolds;
}

bool FinishQueuedStarts(DWORD limitMs)
{
    StarterQueue& q = Queue();
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    for (;;) {
        {
            Locked guard(q);
            if (q.pending.empty() && !q.starting && q.liveHolds == 0) return true;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        // Messages sent to this thread are served meanwhile: the watcher may
        // be sending its job's row to the window that waits here.
        const DWORD step = static_cast<DWORD>(deadline - now < 10 ? deadline - now : 10);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, step, QS_SENDMESSAGE);
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}
