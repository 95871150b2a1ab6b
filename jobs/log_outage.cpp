// The outage's state, shared by every thread that writes the log (the
// watcher, and the window for the start, the end and the settings), under
// one small guard that is let go before an event is reported.
#include "jobs/log_outage.h"

#include "base/bounded_text.h"
#include "base/srw_guard.h"
#include "jobs/activity_log.h"
#include "jobs/event_report.h"
#include "settings/settings_store.h"

namespace {

SRWLOCK g_outageLock = SRWLOCK_INIT;
bool g_out = false;
LogOutage g_outage;

}  // namespace

void FormatLogOutageText(char* out, size_t capacity, const char* logPath, const LogOutage& outage)
{
    FormatText(out, capacity, "Activity log %s cannot be written (error %lu); its lines are lost until it can", logPath,
               static_cast<unsigned long>(outage.error));
}

void FormatLogBackLine(char* out, size_t capacity, const char* logPath, const LogOutage& outage)
{
    char since[40];
    FormatDateTime(since, sizeof since, outage.since, ", ");
    FormatText(out, capacity, "Activity log %s can be written again; %lu %s since %s %s lost (error %lu)", logPath,
               outage.lostLines, outage.lostLines == 1 ? "line" : "lines", since,
               outage.lostLines == 1 ? "was" : "were", static_cast<unsigned long>(outage.error));
}

void NoteLogLine(DWORD error)
{
    bool begins = false;
    bool ends = false;
    LogOutage outage;
    {
        SrwGuard guard(g_outageLock);
        if (error != 0) {
            if (!g_out) {
                std::time_t now = std::time(nullptr);
                g_outage = LogOutage{};
                g_outage.error = error;
                g_outage.since = *std::localtime(&now);
                g_out = begins = true;
            }
            ++g_outage.lostLines;
        } else if (g_out) {
            g_out = false;
            ends = true;
        }
        outage = g_outage;
    }
    char text[kLogLineCapacity];
    if (begins) {
        FormatLogOutageText(text, sizeof text, LogPath(), outage);
        ReportDrosmelEvent(DrosmelEvent::LogNotWritten, text);
    }
    if (ends) {
        FormatLogBackLine(text, sizeof text, LogPath(), outage);
        ReportDrosmelEvent(DrosmelEvent::LogWrittenAgain, text);
    }
}
