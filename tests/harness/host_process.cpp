/*
 * Finds Wine processes in the host's /proc, reads their state and sends them signals.
 * HostProcessOf scans the numbered folders for a command line and a prefix and keeps the earliest
 * started match; its result can be handed to HostProcessState and SignalHostProcess. StatFields
 * supplies both the start time and the state. Files that cannot be read come back as empty text,
 * so a process that ends during the scan drops out as no match, or shows state 0.
 */
#include "tests/harness/host_process.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "tests/harness/test_env.h"

namespace testenv {

namespace {

std::string ReadHostFile(const std::string& path)
{
    return ReadFileBytes(path).value_or(std::string());
}

std::string Environment(const char* name)
{
    char value[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    // For a value that does not fit, the call returns the size needed, so an overlong value gives
    // an empty string and not a cut one.
    return n > 0 && n < sizeof value ? value : "";
}

// The fields of /proc/PID/stat after the command's name, which may itself
// hold blanks and parentheses: the state is the first, the start time (in
// clock ticks since boot) the twentieth.
std::vector<std::string> StatFields(long pid)
{
    const std::string stat = ReadHostFile("Z:\\proc\\" + std::to_string(pid) + "\\stat");
    std::vector<std::string> fields;
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return fields;
    // Skips the parenthesis and the blank behind it. "7 (a) b) S 1" is split after its last ')'
    // and gives "S" and "1".
    size_t at = close + 2;
    while (at < stat.size()) {
        size_t end = stat.find(' ', at);
        if (end == std::string::npos) end = stat.size();
        fields.push_back(stat.substr(at, end - at));
        at = end + 1;
    }
    return fields;
}

}  // namespace

std::string OwnHostPrefix()
{
    return Environment("WINEPREFIX");
}

std::string PeerHostPrefix()
{
    const std::string state = Environment("WINE_STATE");
    return state.empty() ? "" : state + "/peer/prefix";
}

long HostProcessOf(const std::string& image, const std::string& prefix)
{
    const std::string mark = "WINEPREFIX=" + (prefix.empty() ? OwnHostPrefix() : prefix);
    long found = 0;
    unsigned long long earliest = 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9') continue;
        const std::string dir = std::string("Z:\\proc\\") + entry.cFileName;
        std::string command = ReadHostFile(dir + "\\cmdline");
        std::replace(command.begin(), command.end(), '\0', ' ');
        if (Lower(command).find(Lower(image)) == std::string::npos) continue;
        std::string environment = ReadHostFile(dir + "\\environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        // The line ends on both sides make a whole entry match: "WINEPREFIX=/w" is not found in
        // "WINEPREFIX=/w/peer/prefix".
        if (("\n" + environment + "\n").find("\n" + mark + "\n") == std::string::npos) continue;
        const long pid = std::strtol(entry.cFileName, nullptr, 10);
        const std::vector<std::string> fields = StatFields(pid);
        // In the file's own numbering the state is field 3 and the start time field 22, so the
        // latter has index 22 - 3 = 19 here.
        if (fields.size() < 20) continue;
        const unsigned long long started = std::strtoull(fields[19].c_str(), nullptr, 10);
        // The test for 0 lets the first match in, as no start time is below the initial 0.
        if (found == 0 || started < earliest) {
            earliest = started;
            found = pid;
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

char HostProcessState(long pid)
{
    const std::vector<std::string> fields = StatFields(pid);
    return fields.empty() || fields[0].empty() ? 0 : fields[0][0];
}

bool SignalHostProcess(long pid, const std::string& signal)
{
    // For kill, 0 and negative numbers stand for groups of processes, so the 0 that HostProcessOf
    // returns for "none" must stop here.
    if (pid <= 0) return false;
    const auto tookEffect = [pid, &signal] {
        const char state = HostProcessState(pid);
        if (signal == "STOP") return state == 'T' || state == 't';
        if (signal == "CONT") return state != 'T' && state != 't';
        // A killed process keeps its entry as 'Z' until its parent collects it, so waiting for the
        // entry to vanish could take too long.
        return state == 0 || state == 'Z' || state == 'X';
    };
    // Wine runs a host program given by its path on Z:.
    return RunOnHost("Z:\\bin\\kill -" + signal + " " + std::to_string(pid), tookEffect, std::chrono::seconds(10));
}

}  // namespace testenv
