/*
 * Carries messages as numbered files that one side posts and the other waits for, reads and
 * deletes. Each side counts for itself from zero: Ask and NextRequest both step m_number, and
 * Answer reuses the number NextRequest left. The two stay paired only while each request is taken
 * once, in order, and answered before the next NextRequest.
 */
#include "tests/harness/peer_mailbox.h"

#include <windows.h>

#include <cstdio>

#include "base/unique_handle.h"
#include "tests/harness/test_env.h"

namespace testenv {

namespace {

// A change notification of the folder wakes a waiting side at once: the
// kernel tells each wineserver of a change, whichever prefix made it. The
// folder is looked at again this often besides, in case a wake is missed.
constexpr DWORD kLookEveryMs = 50;

// Waits until `path` exists in `folder`; false when `stop` held first.
bool WaitForFile(const std::string& folder, const std::string& path, const std::function<bool()>& stop)
{
    // Set up before the first look at the file: one that appears between the look and the wait
    // still signals the watch.
    const UniqueChangeNotification watch(
        FindFirstChangeNotificationA(folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME));
    while (!Exists(path)) {
        if (stop()) return false;
        // Without a watch the folder is simply polled at the same interval.
        if (!watch) Sleep(kLookEveryMs);
        else if (WaitForSingleObject(watch.get(), kLookEveryMs) == WAIT_OBJECT_0) FindNextChangeNotification(watch.get());
    }
    return true;
}

}  // namespace

// Each text as "<length>:<bytes>".
std::string EncodePeerMessage(const PeerMessage& message)
{
    std::string bytes;
    for (const std::string& text : message) {
        bytes += std::to_string(text.size());
        bytes += ':';
        bytes += text;
    }
    return bytes;
}

// "2:ok0:" gives "ok" and an empty text: the first colon is at 1, the text fills 2 to 3, and the
// next length starts at 4. No bytes at all are a whole message of no texts.
std::optional<PeerMessage> DecodePeerMessage(const std::string& bytes)
{
    PeerMessage message;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t colon = bytes.find(':', at);
        // At most nine digits, so the length below cannot overflow even a 32-bit size_t.
        if (colon == std::string::npos || colon == at || colon - at > 9) return std::nullopt;
        size_t length = 0;
        for (size_t i = at; i < colon; ++i) {
            if (bytes[i] < '0' || bytes[i] > '9') return std::nullopt;
            length = length * 10 + static_cast<size_t>(bytes[i] - '0');
        }
        // Subtracting from the size, rather than adding to the length, keeps the comparison from
        // wrapping.
        if (length > bytes.size() - colon - 1) return std::nullopt;
        message.push_back(bytes.substr(colon + 1, length));
        at = colon + 1 + length;
    }
    return message;
}

PeerMailbox::PeerMailbox(std::string folder) : m_folder(std::move(folder)) {}

std::string PeerMailbox::File(const std::string& name) const
{
    return m_folder + "\\" + name;
}

std::string PeerMailbox::Numbered(unsigned number, const char* kind) const
{
    char name[32];
    snprintf(name, sizeof name, "%u.%s", number, kind);
    return File(name);
}

void PeerMailbox::Post(const std::string& path, const PeerMessage& message) const
{
    const std::string part = path + ".part";
    WriteFileBytes(part, EncodePeerMessage(message));
    MoveFileExA(part.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

std::optional<PeerMessage> PeerMailbox::Ask(const PeerMessage& request, std::chrono::milliseconds limit,
                                            const std::function<bool()>& gone)
{
    // A request that timed out has used up its number, so its late answer is never taken for the
    // answer to a later one.
    const unsigned number = ++m_number;
    Post(Numbered(number, "request"), request);
    const std::string answer = Numbered(number, "answer");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!WaitForFile(m_folder, answer, [&] { return gone() || std::chrono::steady_clock::now() >= deadline; }))
        return std::nullopt;
    std::optional<std::string> bytes = ReadFileBytes(answer);
    DeleteFileA(answer.c_str());
    return bytes ? DecodePeerMessage(*bytes) : std::nullopt;
}

PeerMessage PeerMailbox::NextRequest()
{
    const std::string request = Numbered(++m_number, "request");
    WaitForFile(m_folder, request, [] { return false; });
    std::optional<std::string> bytes = ReadFileBytes(request);
    DeleteFileA(request.c_str());
    std::optional<PeerMessage> message = bytes ? DecodePeerMessage(*bytes) : std::nullopt;
    // An unreadable request comes back as an empty message; its number is still current, so the
    // caller can answer it.
    return message.value_or(PeerMessage{});
}

void PeerMailbox::Answer(const PeerMessage& answer)
{
    Post(Numbered(m_number, "answer"), answer);
}

}  // namespace testenv
