/*
 * Turns a Wine debug trace back into the events a program reported, and lists the message IDs a
 * module defines. A report reaches the trace as separate lines, one with its type and ID and one
 * with its text, so ReadTracedEvents holds the first under its thread's ID until that thread's
 * text line comes. Unquote then undoes the escapes, and TracedEvent::Tells compares the result
 * with an expected line, allowing for a cut text.
 */
#include "tests/harness/event_trace.h"

#include <cstdlib>
#include <map>

#include "tests/harness/test_env.h"

namespace testenv {

const char kEventChannels[] = "-all,+eventlog,fixme+advapi";

namespace {

const char kReport[] = ":fixme:advapi:ReportEventW (";
const char kInsertion[] = ":eventlog:ReportEventW L\"";

// Wine's quoting of a wide string: \\ \" \n \r \t, and \xHHHH for the rest
// outside printable ASCII; "..." behind the closing quote where it was cut.
bool Unquote(const std::string& quoted, std::string* text, bool* cut)
{
    text->clear();
    for (size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"') {
            *cut = quoted.compare(i + 1, std::string::npos, "...") == 0;
            return true;
        }
        if (c != '\\') {
            *text += c;
            continue;
        }
        // A backslash with nothing behind it means the line stops inside an escape, so the text
        // counts as incomplete.
        if (++i >= quoted.size()) return false;
        switch (quoted[i]) {
        case 'n': *text += '\n'; break;
        case 'r': *text += '\r'; break;
        case 't': *text += '\t'; break;
        case 'x': {
            const unsigned long code = std::strtoul(quoted.substr(i + 1, 4).c_str(), nullptr, 16);
            *text += code < 0x80 ? static_cast<char>(code) : '?';
            // Lands on the last of the four digits, and the loop's own ++i steps past it. \x00e9
            // thus gives a single '?', since 0xe9 is not below 0x80.
            i += 4;
            break;
        }
        default: *text += quoted[i]; break;
        }
    }
    return false;
}

}  // namespace

bool TracedEvent::Tells(const std::string& line) const
{
    return cut ? line.compare(0, text.size(), text) == 0 : line == text;
}

std::vector<TracedEvent> ReadTracedEvents(const std::string& traceFile)
{
    std::vector<TracedEvent> events;
    // The report of each thread whose text has not come yet.
    std::map<std::string, TracedEvent> pending;
    bool crlf = false;
    for (const std::string& line : ReadLines(traceFile, &crlf)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string thread = line.substr(0, colon);
        if (line.compare(colon, sizeof kReport - 1, kReport) == 0) {
            // (handle,0xTYPE,0xCATEGORY,0xID,...
            const std::string fields = line.substr(colon + sizeof kReport - 1);
            const size_t type = fields.find(',');
            // Each search runs only if the one before found its comma, as npos + 1 would wrap to 0
            // and start again at the front. In "0xcafe,0x1,0x2,0xc0000003," the commas are at 6,
            // 10 and 14, and the ID is read from 15.
            const size_t category = type == std::string::npos ? type : fields.find(',', type + 1);
            const size_t id = category == std::string::npos ? category : fields.find(',', category + 1);
            if (id == std::string::npos) continue;
            TracedEvent event;
            event.type = static_cast<WORD>(std::strtoul(fields.c_str() + type + 1, nullptr, 16));
            event.id = static_cast<DWORD>(std::strtoul(fields.c_str() + id + 1, nullptr, 16));
            pending[thread] = event;
            continue;
        }
        const size_t insertion = line.find(kInsertion, colon);
        if (insertion == std::string::npos) continue;
        auto report = pending.find(thread);
        if (report == pending.end()) continue;
        TracedEvent event = report->second;
        // Erased before the text is read, so a further insertion string of the same report finds
        // nothing pending and a report gives at most one event.
        pending.erase(report);
        if (Unquote(line.substr(insertion + sizeof kInsertion - 1), &event.text, &event.cut))
            events.push_back(event);
    }
    return events;
}

std::vector<DWORD> MessageIdsOf(HMODULE module)
{
    std::vector<DWORD> ids;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), RT_MESSAGETABLE);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const auto* table = loaded ? static_cast<const MESSAGE_RESOURCE_DATA*>(LockResource(loaded)) : nullptr;
    if (!table) return ids;
    // HighId belongs to the block: 1 and 3 give the IDs 1, 2 and 3.
    for (DWORD b = 0; b < table->NumberOfBlocks; ++b)
        for (DWORD id = table->Blocks[b].LowId; id <= table->Blocks[b].HighId; ++id) ids.push_back(id);
    return ids;
}

}  // namespace testenv
