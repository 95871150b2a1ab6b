#include "tests/harness/job_drive.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <regex>

#include "tests/harness/test_env.h"

namespace testenv {

const JobFolders kLum = {"\\lum\\start", "\\lum\\start\\done", "\\lum\\start\\error", "\\lum\\log",
                         "\\lum\\log\\drosmel.log", "\\stage"};

void ResetJobDrive()
{
    DeleteSettingsFile();
    RemoveTree("\\lum");
    MakeDirs(kLum.log);
    ResetDir(kLum.stage);
    ClearStandinCalls();
}

bool SmallDriveFolders(std::string* drive, JobFolders* folders, std::string* whyNot)
{
    char small[8] = {};
    if (GetEnvironmentVariableA("DROSMEL_TEST_SMALL_DRIVE", small, sizeof small) == 0) {
        char why[128] = "no small drive";
        GetEnvironmentVariableA("DROSMEL_TEST_SMALL_DRIVE_MISSING", why, sizeof why);
        *whyNot = why;
        return false;
    }
    *drive = small;
    *folders = kLum;
    // Works because the default paths begin at the root without a drive: "X:" and "\lum\start"
    // give "X:\lum\start". A path added to JobFolders must be listed here too, or it stays on the
    // current drive.
    for (std::string* path :
         {&folders->watch, &folders->done, &folders->error, &folders->log, &folders->logFile, &folders->stage})
        *path = *drive + *path;
    return true;
}

std::string CrLf(const std::string& lines)
{
    std::string bytes;
    for (char c : lines) {
        // Expects bare "\n" ends: "a\nb" becomes "a\r\nb", but a text already in CR LF would get a
        // second '\r'.
        if (c == '\n') bytes += '\r';
        bytes += c;
    }
    return bytes;
}

void StageJob(const std::string& name, const std::string& bytes, const JobFolders& folders)
{
    MakeDirs(folders.stage);
    WriteFileBytes(folders.stage + "\\" + name, bytes);
}

void RenameJobIn(const std::string& name, const JobFolders& folders)
{
    // The watch folder must exist by now, and ResetJobDrive does not make it. The move also fails
    // if the name is already taken there. Both folders should be on one volume, since across
    // volumes MoveFileA copies and deletes instead of renaming. A failure marks the test failed
    // but lets it go on.
    EXPECT_TRUE(MoveFileA((folders.stage + "\\" + name).c_str(), (folders.watch + "\\" + name).c_str())) << name;
}

void DropJob(const std::string& name, const std::string& bytes, const JobFolders& folders)
{
    StageJob(name, bytes, folders);
    RenameJobIn(name, folders);
}

void WriteJobInPlace(const std::string& name, const std::string& bytes, const JobFolders& folders)
{
    WriteFileBytes(folders.watch + "\\" + name, bytes);
}

bool IsRunLine(const std::string& message)
{
    static const std::regex run(R"(drosmel \S+ \(process \d+, session \d+\) (started in |ended: ).*)");
    return std::regex_match(message, run);
}

std::vector<std::string> LogMessages(const JobFolders& folders)
{
    std::vector<std::string> messages;
    // The checks on form and line ends run inside AllLogMessages, so they cover the run lines
    // dropped here as well.
    for (std::string& message : AllLogMessages(folders))
        if (!IsRunLine(message)) messages.push_back(std::move(message));
    return messages;
}

std::string HealthFileName()
{
    DWORD session = 0;
    // This is the test program's own session, so the name fits only a drosmel started in the same
    // one. If the lookup fails, the session stays 0.
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return "drosmel-session" + std::to_string(session) + ".prom";
}

std::vector<std::string> AllLogMessages(const JobFolders& folders)
{
    std::vector<std::string> messages;
    bool crlf = false;
    const std::regex line(R"(\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d, (.*))");
    for (const std::string& l : ReadLines(folders.logFile, &crlf)) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, line)) << l.substr(0, 200);
        // After a failed match m is empty, so the whole line is kept and still shows up in what
        // the test compares.
        messages.push_back(m.size() > 1 ? m[1].str() : l);
    }
    EXPECT_TRUE(crlf || messages.empty()) << "a line of the log does not end in CR LF";
    return messages;
}

std::vector<std::string> Commands()
{
    std::vector<std::string> commands;
    for (const StandinCall& call : ReadStandinCalls()) commands.push_back(call.command);
    return commands;
}

bool WaitForCommand(const std::string& command, int showMode, std::chrono::milliseconds limit)
{
    return WaitUntil(
        [&] {
            // Reads the whole record at every look, so a command recorded before the wait began
            // satisfies it at once.
            for (const StandinCall& call : ReadStandinCalls())
                if (call.command == command && (showMode == -2 || call.showMode == showMode)) return true;
            return false;
        },
        limit);
}

std::map<std::string, int> ArchivedJobs(const std::string& dir)
{
    std::map<std::string, int> archived;
    for (const std::string& name : ListDir(dir)) {
        // Splits at the first underscore, so the job's own name may hold more of them:
        // "17_a_b.job" counts as "a_b.job". Names without one are passed over.
        const size_t underscore = name.find('_');
        if (underscore != std::string::npos) ++archived[name.substr(underscore + 1)];
    }
    return archived;
}

std::map<std::string, int> StartCounts(const std::string& prefix)
{
    std::map<std::string, int> starts;
    // Looks for the prefix at position 0 only, and counts under the full command line: two starts
    // of "kbarun.cmd a" and one of "kbarun.cmd b" give two entries, 2 and 1.
    for (const std::string& command : Commands())
        if (command.rfind(prefix, 0) == 0) ++starts[command];
    return starts;
}

}  // namespace testenv
