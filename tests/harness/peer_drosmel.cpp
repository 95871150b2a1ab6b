#include "tests/harness/peer_drosmel.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/unique_handle.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/test_env.h"

namespace testenv {

using namespace std::chrono_literals;

enum class PeerCommandId {
    Hello,
    Settings,
    Start,
    Running,
    Kill,
    Exit,
    RowCount,
    WaitForRows,
    Rows,
    Caption,
    DoubleClick,
    RowTime,
    Quit,
    Count
};

namespace {

// The agent's answers begin with "ok" and what was asked for, or with
// "failed" and why.
PeerMessage Ok(PeerMessage payload = {})
{
    payload.insert(payload.begin(), "ok");
    return payload;
}

PeerMessage Failed(const std::string& why)
{
    return {"failed", why};
}

std::string YesNo(bool yes)
{
    return yes ? "yes" : "no";
}

// The settings file of the agent's prefix, written here rather than with
// WriteFileBytes, whose failure would fail a test of the agent's own
// program instead of being told to the test that asked.
PeerMessage ServeSettings(DrosmelProcess&, const PeerMessage& request)
{
    if (request.size() != 2) return Failed("settings takes one text");
    const std::string path = SettingsFilePath();
    UniqueFileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return Failed(path + " cannot be made (error " + std::to_string(GetLastError()) + ")");
    DWORD written = 0;
    const BOOL wrote = WriteFile(file.get(), request[1].data(), static_cast<DWORD>(request[1].size()), &written, nullptr);
    const DWORD error = GetLastError();
    const BOOL closed = CloseHandle(file.release());
    if (!wrote || written != request[1].size() || !closed)
        return Failed(path + " could not be written (error " + std::to_string(error) + ")");
    return Ok();
}

PeerMessage ServeWaitForRows(DrosmelProcess& drosmel, const PeerMessage& request)
{
    if (request.size() != 3) return Failed("waitrows takes a count and a limit");
    const int count = std::atoi(request[1].c_str());
    const std::chrono::milliseconds limit(std::atol(request[2].c_str()));
    return Ok({YesNo(drosmel.WaitForRowCount(count, limit))});
}

PeerMessage ServeRows(DrosmelProcess& drosmel, const PeerMessage&)
{
    const std::vector<ListRow> rows = drosmel.Rows();
    PeerMessage answer = Ok({std::to_string(rows.size())});
    for (const ListRow& row : rows) {
        answer.push_back(std::to_string(row.image));
        answer.push_back(std::to_string(row.columns.size()));
        answer.insert(answer.end(), row.columns.begin(), row.columns.end());
    }
    return answer;
}

PeerMessage ServeDoubleClick(DrosmelProcess& drosmel, const PeerMessage& request)
{
    if (request.size() != 2) return Failed("dblclick takes a row");
    const int row = std::atoi(request[1].c_str());
    return Ok({YesNo(drosmel.SelectRow(row) && drosmel.DoubleClickRow(row))});
}

// The moment the list first counts the rows, on the performance counter,
// which both prefixes read from the host's one clock; looked at every
// millisecond.
PeerMessage ServeRowTime(DrosmelProcess& drosmel, const PeerMessage& request)
{
    if (request.size() != 3) return Failed("rowtime takes a count and a limit");
    const int count = std::atoi(request[1].c_str());
    LARGE_INTEGER frequency = {}, now = {};
    QueryPerformanceFrequency(&frequency);
    const auto nowMs = [&] {
        QueryPerformanceCounter(&now);
        return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
    };
    const double until = nowMs() + std::atof(request[2].c_str());
    while (drosmel.RowCount() < count) {
        if (nowMs() > until) return Ok({"-1"});
        Sleep(1);
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", nowMs());
    return Ok({text});
}

std::optional<std::vector<ListRow>> RowsOf(const PeerMessage& answer)
{
    std::vector<ListRow> rows;
    size_t at = 0;
    auto number = [&](long& value) {
        if (at >= answer.size()) return false;
        char* end = nullptr;
        value = std::strtol(answer[at].c_str(), &end, 10);
        return end && *end == '\0' && !answer[at++].empty();
    };
    long count = 0;
    if (!number(count) || count < 0) return std::nullopt;
    for (long i = 0; i < count; ++i) {
        ListRow row;
        long image = 0, columns = 0;
        if (!number(image) || !number(columns) || columns < 0 || answer.size() - at < static_cast<size_t>(columns))
            return std::nullopt;
        row.image = static_cast<int>(image);
        row.columns.assign(answer.begin() + static_cast<long>(at), answer.begin() + static_cast<long>(at) + columns);
        at += static_cast<size_t>(columns);
        rows.push_back(std::move(row));
    }
    if (at != answer.size()) return std::nullopt;
    return rows;
}

// One row per request: its name, how long the test waits for its answer
// (beyond what the request itself says to wait), and what the agent does
// for it. The first answer waits for the peer's state to be made, a start
// for drosmel's main window.
struct PeerCommand {
    PeerCommandId id;
    const char* name;
    std::chrono::milliseconds limit;
    PeerMessage (*serve)(DrosmelProcess& drosmel, const PeerMessage& request);
};

constexpr PeerCommand kPeerCommands[] = {
    {PeerCommandId::Hello, "hello", 120s, [](DrosmelProcess&, const PeerMessage&) { return Ok(); }},
    {PeerCommandId::Settings, "settings", 20s, ServeSettings},
    {PeerCommandId::Start, "start", 40s,
     [](DrosmelProcess& drosmel, const PeerMessage& request) {
         return Ok({YesNo(drosmel.StartAndWait(request.size() > 1 ? request[1] : std::string()) != nullptr)});
     }},
    {PeerCommandId::Running, "running", 20s,
     [](DrosmelProcess& drosmel, const PeerMessage&) { return Ok({YesNo(drosmel.Running())}); }},
    {PeerCommandId::Kill, "kill", 20s,
     [](DrosmelProcess& drosmel, const PeerMessage&) {
         drosmel.Kill();
         return Ok({YesNo(!drosmel.Running())});
     }},
    {PeerCommandId::Exit, "exit", 30s,
     [](DrosmelProcess& drosmel, const PeerMessage&) { return Ok({YesNo(drosmel.Exit())}); }},
    {PeerCommandId::RowCount, "rowcount", 20s,
     [](DrosmelProcess& drosmel, const PeerMessage&) { return Ok({std::to_string(drosmel.RowCount())}); }},
    {PeerCommandId::WaitForRows, "waitrows", 30s, ServeWaitForRows},
    {PeerCommandId::Rows, "rows", 60s, ServeRows},
    {PeerCommandId::Caption, "caption", 20s,
     [](DrosmelProcess& drosmel, const PeerMessage&) { return Ok({drosmel.FrameCaption()}); }},
    {PeerCommandId::DoubleClick, "dblclick", 20s, ServeDoubleClick},
    {PeerCommandId::RowTime, "rowtime", 20s, ServeRowTime},
    {PeerCommandId::Quit, "quit", 20s,
     [](DrosmelProcess& drosmel, const PeerMessage&) {
         if (drosmel.Running()) drosmel.Kill();
         return Ok();
     }},
};
constexpr bool OneRowPerRequestInOrder()
{
    constexpr size_t count = sizeof kPeerCommands / sizeof kPeerCommands[0];
    if (count != static_cast<size_t>(PeerCommandId::Count)) return false;
    for (size_t i = 0; i < count; ++i)
        if (static_cast<size_t>(kPeerCommands[i].id) != i) return false;
    return true;
}
static_assert(OneRowPerRequestInOrder(), "kPeerCommands holds one row per request, in the order of PeerCommandId");

const PeerCommand& CommandOf(PeerCommandId id)
{
    return kPeerCommands[static_cast<size_t>(id)];
}

const PeerCommand* CommandNamed(const std::string& name)
{
    for (const PeerCommand& command : kPeerCommands)
        if (name == command.name) return &command;
    return nullptr;
}

// The mailbox's folder on the drive, as the host script and the agent
// name it.
constexpr char kMailboxName[] = "peer";
constexpr size_t kLogTailBytes = 4000;

std::string Environment(const char* name)
{
    char value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? value : "";
}

std::string OwnProgram()
{
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? path : "";
}

}  // namespace

PeerDrosmel::PeerDrosmel() : m_mailbox(std::string("\\") + kMailboxName)
{
    ResetDir(m_mailbox.folder());
    const std::string script = Environment("DROSMEL_PEER_SCRIPT");
    const std::string driveHost = Environment("DROSMEL_TEST_DRIVE_HOST");
    if (script.empty() || driveHost.empty()) {
        ADD_FAILURE() << "a peer needs DROSMEL_PEER_SCRIPT and DROSMEL_TEST_DRIVE_HOST, which tools/wine's "
                         "run_on_drive gives the program it runs";
        return;
    }
    // The agent is this very program, started in the peer prefix from the
    // same drive, which the peer may know by another letter.
    const std::string program = OwnProgram();
    if (Lower(program.substr(0, 2)) != Lower(Drive())) {
        ADD_FAILURE() << "the agent " << program << " is not on the drive " << Drive();
        return;
    }
    // Wine runs a host program given by its path on Z:; it hands back no
    // process, so the script tells its end through the mailbox.
    const std::string command = "Z:\\bin\\bash \"" + script + "\" \"" + driveHost + "\" " + Lower(Drive().substr(0, 1)) +
                                " " + kMailboxName + " \"" + program.substr(2) + "\" --peer-agent \"" +
                                m_mailbox.folder() + "\"";
    m_launched = Launch(command);
    if (!m_launched) {
        ADD_FAILURE() << "cannot run " << command << " (error " << GetLastError() << ")";
        return;
    }
    // Only a ready peer is asked; its first answer says whether it is.
    m_ready = true;
    m_ready = Ask(PeerCommandId::Hello).has_value();
}

PeerDrosmel::~PeerDrosmel()
{
    if (!m_launched) return;
    if (m_ready) Ask(PeerCommandId::Quit);
    // Also when the agent did not answer: the script then ends the peer
    // state, and the agent with it.
    WriteFileBytes(m_mailbox.File("stop"), "");
    if (!WaitUntil([&] { return Ended(); }, 60s))
        ADD_FAILURE() << "the peer's state did not end; its log:\n" << LogTail();
}

bool PeerDrosmel::Ended() const
{
    return Exists(m_mailbox.File("ended"));
}

std::string PeerDrosmel::LogTail() const
{
    const std::string log = ReadFileBytes(m_mailbox.File("peer.log")).value_or("(no log)");
    return log.size() > kLogTailBytes ? "..." + log.substr(log.size() - kLogTailBytes) : log;
}

// A peer that did not answer is not asked again, so a hung one fails the
// test once and at once afterwards.
std::optional<PeerMessage> PeerDrosmel::Ask(PeerCommandId id, PeerMessage arguments,
                                            std::chrono::milliseconds longer) const
{
    if (!m_ready) return std::nullopt;
    const PeerCommand& command = CommandOf(id);
    const std::chrono::milliseconds limit = command.limit + longer;
    arguments.insert(arguments.begin(), command.name);
    std::optional<PeerMessage> answer = m_mailbox.Ask(arguments, limit, [&] { return Ended(); });
    if (!answer) {
        m_ready = false;
        ADD_FAILURE() << (Ended() ? "the peer ended before it answered " : "the peer did not answer ") << command.name
                      << " in " << limit.count() << " ms; its log:\n"
                      << LogTail();
        return std::nullopt;
    }
    if (answer->empty() || (*answer)[0] != "ok") {
        ADD_FAILURE() << "the peer could not do " << command.name << ": "
                      << (answer->size() > 1 ? (*answer)[1] : std::string("no answer"));
        return std::nullopt;
    }
    answer->erase(answer->begin());
    return answer;
}

bool PeerDrosmel::AskYes(PeerCommandId command, PeerMessage arguments, std::chrono::milliseconds longer) const
{
    const std::optional<PeerMessage> answer = Ask(command, std::move(arguments), longer);
    return answer && answer->size() == 1 && (*answer)[0] == "yes";
}

bool PeerDrosmel::WriteSettings(const std::string& iniText)
{
    return Ask(PeerCommandId::Settings, {iniText}).has_value();
}

bool PeerDrosmel::Start(const std::string& program)
{
    return AskYes(PeerCommandId::Start, program.empty() ? PeerMessage{} : PeerMessage{program});
}

bool PeerDrosmel::Running() const
{
    return AskYes(PeerCommandId::Running);
}

bool PeerDrosmel::Kill()
{
    return AskYes(PeerCommandId::Kill);
}

bool PeerDrosmel::Exit()
{
    return AskYes(PeerCommandId::Exit);
}

int PeerDrosmel::RowCount() const
{
    const std::optional<PeerMessage> answer = Ask(PeerCommandId::RowCount);
    return answer && answer->size() == 1 ? std::atoi((*answer)[0].c_str()) : 0;
}

bool PeerDrosmel::WaitForRowCount(int count, std::chrono::milliseconds limit) const
{
    return AskYes(PeerCommandId::WaitForRows, {std::to_string(count), std::to_string(limit.count())}, limit);
}

std::vector<ListRow> PeerDrosmel::Rows() const
{
    const std::optional<PeerMessage> answer = Ask(PeerCommandId::Rows);
    if (!answer) return {};
    std::optional<std::vector<ListRow>> rows = RowsOf(*answer);
    EXPECT_TRUE(rows.has_value()) << "the peer's rows came garbled";
    return rows.value_or(std::vector<ListRow>{});
}

std::string PeerDrosmel::FrameCaption() const
{
    const std::optional<PeerMessage> answer = Ask(PeerCommandId::Caption);
    return answer && answer->size() == 1 ? (*answer)[0] : std::string();
}

double PeerDrosmel::RowCountTime(int count, std::chrono::milliseconds limit) const
{
    const std::optional<PeerMessage> answer =
        Ask(PeerCommandId::RowTime, {std::to_string(count), std::to_string(limit.count())}, limit);
    return answer && answer->size() == 1 ? std::atof((*answer)[0].c_str()) : -1;
}

bool PeerDrosmel::DoubleClickRow(int index) const
{
    return AskYes(PeerCommandId::DoubleClick, {std::to_string(index)});
}

// The agent serves one request after the other until it is told to end;
// the host script ends it when the test has gone without saying so.
std::optional<int> RunPeerAgentIfAsked(int argc, char** argv)
{
    if (argc != 3 || std::strcmp(argv[1], "--peer-agent") != 0) return std::nullopt;
    PeerMailbox mailbox(argv[2]);
    DrosmelProcess drosmel;
    printf("peer agent: serving %s\n", argv[2]);
    fflush(stdout);
    for (;;) {
        const PeerMessage request = mailbox.NextRequest();
        const PeerCommand* command = request.empty() ? nullptr : CommandNamed(request[0]);
        printf("peer agent: %s\n", command ? command->name : "(unknown request)");
        fflush(stdout);
        mailbox.Answer(command ? command->serve(drosmel, request) : Failed("unknown request"));
        if (command && command->id == PeerCommandId::Quit) return 0;
    }
}

}  // namespace testenv
