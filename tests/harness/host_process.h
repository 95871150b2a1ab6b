// Wine processes as the host sees them, read through drive Z: (/proc), and
// the host's signals sent to them: a kill -9, a stop and a resume as a
// machine's own trouble would give them, where TerminateProcess is the
// system's own end of a process.
//
// A process that a Wine program starts is forked from it and shows the
// program's command line on the host for a moment before its exec, so the
// program itself is the earliest started of the host processes that bear
// its command line; a newer one may be a start it is making.
#pragma once
#include <string>

namespace testenv {

// The host process id of the Windows program whose command line holds
// `image` (case-insensitive), among the processes of the Wine prefix
// `prefix` (a host path; this program's own prefix when empty): the
// earliest started of them. 0 when there is none.
long HostProcessOf(const std::string& image, const std::string& prefix = {});

// The host prefix of this program's Wine state, and of its peer's
// (tools/wine/peer.sh makes the peer's state inside its caller's).
std::string OwnHostPrefix();
std::string PeerHostPrefix();

// The state letter of a host process as /proc/PID/stat gives it ('R', 'S',
// 'T' for a stopped one, ...); 0 when there is no such process.
char HostProcessState(long pid);

// Sends the host signal `signal` ("KILL", "STOP", "CONT") to the host
// process by the host's kill, and waits until it took effect: a killed or
// stopped process no longer runs, a resumed one no longer is stopped.
// False when it did not within a few seconds.
bool SignalHostProcess(long pid, const std::string& signal);

}  // namespace testenv
