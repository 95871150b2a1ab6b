// The exchange between a test and the agent that serves it from a second
// Wine prefix: numbered request and answer files in a folder of the drive
// both see. Two prefixes share no wineserver, so no window message, pipe
// or event reaches across; files do. Each file is written whole under
// another name and renamed in, so it is never read half-written. A message
// is a list of texts, each stored with its length, so any bytes travel.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testenv {

using PeerMessage = std::vector<std::string>;

std::string EncodePeerMessage(const PeerMessage& message);
// None when the bytes are not a whole message.
std::optional<PeerMessage> DecodePeerMessage(const std::string& bytes);

class PeerMailbox {
public:
    // `folder` is a path of the drive ("\peer").
    explicit PeerMailbox(std::string folder);

    const std::string& folder() const { return m_folder; }
    // A file of the folder.
    std::string File(const std::string& name) const;

    // The test's side: posts the next request and waits for its answer
    // until `limit` runs out or `gone` holds; none then.
    std::optional<PeerMessage> Ask(const PeerMessage& request, std::chrono::milliseconds limit,
                                   const std::function<bool()>& gone);

    // The agent's side: waits for the next request, for as long as it takes,
    // and answers it.
    PeerMessage NextRequest();
    void Answer(const PeerMessage& answer);

private:
    std::string Numbered(unsigned number, const char* kind) const;
    void Post(const std::string& path, const PeerMessage& message) const;

    std::string m_folder;
    unsigned m_number = 0;
};

}  // namespace testenv
