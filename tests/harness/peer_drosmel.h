// A second drosmel on the same drive as from another machine: drosmel.exe
// run in a second Wine prefix (tools/wine/peer.sh) on the host folder of
// this test's drive, driven from the test. Windows of one prefix are not
// seen from another, so an agent inside the peer prefix starts, reads and
// ends the peer's drosmel for the test: the test's own program, started
// with --peer-agent, serving requests through files on the drive
// (peer_mailbox.h). Every request has a time-out, so a hung peer fails the
// test instead of hanging it. The agent serves one request after the
// other, so a holder is used from one thread, and a Kill lands at once
// only when no wait of the peer's (Start, WaitForRowCount) is under way.
//
// The peer has a settings file of its own (in its prefix's Windows
// directory) and shares everything on the drive: \lum, \bin, the
// stand-ins' record. One peer at a time; it is made when the holder is
// and gone, state and all, when the holder goes.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/job_list_window.h"
#include "tests/harness/peer_mailbox.h"

namespace testenv {

enum class PeerCommandId;

class PeerDrosmel {
public:
    // Brings up the peer prefix and its agent; fails the test when it
    // cannot. Needs the environment that tools/wine gives a program
    // (run_on_drive), and a program whose main calls RunPeerAgentIfAsked.
    PeerDrosmel();
    // Ends the peer's drosmel, the agent and the peer's wineserver and Xvfb.
    ~PeerDrosmel();
    PeerDrosmel(const PeerDrosmel&) = delete;
    PeerDrosmel& operator=(const PeerDrosmel&) = delete;

    // The agent answers; false once it did not.
    bool Ready() const { return m_ready; }

    // Writes the peer's own settings file with exactly these bytes; before
    // Start.
    bool WriteSettings(const std::string& iniText);
    // Starts \bin\drosmel.exe (the drosmel.exe the runner put there, as
    // DrosmelProcess does), or `program` of the drive, with the drive root
    // as current directory and waits until it shows its main window; a peer
    // drosmel still running is ended by force first. False when no window
    // came.
    bool Start(const std::string& program = {});
    bool Running() const;
    // Ends the peer drosmel by force (TerminateProcess) and waits for its
    // end; returns as soon as it has gone.
    bool Kill();
    // Presses Exit and waits for the end; true when it ended.
    bool Exit();

    // The peer's job list, read inside its prefix.
    int RowCount() const;
    // At least `count` rows, the newest one with all its texts set, as
    // DrosmelProcess::WaitForRowCount.
    bool WaitForRowCount(int count, std::chrono::milliseconds limit = std::chrono::seconds(15)) const;
    std::vector<ListRow> Rows() const;
    // When the list first counted `count` rows, in milliseconds of the
    // performance counter (the host's clock, the same in every prefix);
    // negative when it did not within `limit`.
    double RowCountTime(int count, std::chrono::milliseconds limit) const;
    // The caption of the job list's frame.
    std::string FrameCaption() const;
    // Selects row `index` and double-clicks it, as DrosmelProcess does.
    bool DoubleClickRow(int index) const;

private:
    // The answer's payload; none, and the test failed, when the peer did not
    // answer or could not do it. `longer` adds to the command's time-out.
    std::optional<PeerMessage> Ask(PeerCommandId command, PeerMessage arguments = {},
                                   std::chrono::milliseconds longer = {}) const;
    bool AskYes(PeerCommandId command, PeerMessage arguments = {}, std::chrono::milliseconds longer = {}) const;
    bool Ended() const;
    std::string LogTail() const;

    mutable PeerMailbox m_mailbox;
    bool m_launched = false;
    mutable bool m_ready = false;
};

// The agent's entry: a program run with "--peer-agent FOLDER" serves the
// requests of that mailbox until it is told to end; returns its exit code.
// None for any other command line.
std::optional<int> RunPeerAgentIfAsked(int argc, char** argv);

}  // namespace testenv
