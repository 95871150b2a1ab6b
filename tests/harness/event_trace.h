// The events a program reported to the event log, as Wine's debug channels
// show them (WINEDEBUG=-all,+eventlog,fixme+advapi, written to a file by
// DrosmelProcess::StartTracedAndWait): Wine's ReportEventW names the type
// and the ID of each report on the advapi channel, then writes each
// insertion string on the eventlog channel, at the level of the type.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace testenv {

// The channels that show every report with its type, ID and text.
extern const char kEventChannels[];

struct TracedEvent {
    WORD type = 0;      // EVENTLOG_ERROR_TYPE, ...
    DWORD id = 0;       // as reported, severity bits and all
    std::string text;   // the insertion string
    bool cut = false;   // Wine shows only the text's first 300 or so characters
    // The text is `line`, or its beginning where Wine cut it.
    bool Tells(const std::string& line) const;
};

// The reports in a trace file of this drive, in their order; a report
// whose lines are not whole yet is left out.
std::vector<TracedEvent> ReadTracedEvents(const std::string& traceFile);

// The IDs of a module's message table, read from its blocks.
std::vector<DWORD> MessageIdsOf(HMODULE module);

}  // namespace testenv
