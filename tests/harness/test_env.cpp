#include "tests/harness/test_env.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace testenv {

std::string Drive()
{
    char dir[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir, 2);
}

void RemoveTree(const std::string& path)
{
    // A path that is not there ends the call quietly, so callers need not check first.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFileA refuses a read-only file, so the attributes are reset first; the same is
        // done below for a directory.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        return;
    }
    // RemoveDirectoryA takes only an empty directory, so the contents go first. ListDir has closed
    // its search before the first deletion.
    for (const std::string& name : ListDir(path)) RemoveTree(path + "\\" + name);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(path.c_str());
}

void MakeDirs(const std::string& path)
{
    // Makes each prefix that ends before a backslash, parents first: "\lum\log" gives "\lum" at i
    // = 4, then the whole path at i = 8. A directory that already exists just makes its call fail,
    // which is ignored.
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            std::string part = path.substr(0, i);
            // Passes over a bare drive such as "X:", but lets a two-character path such as "\a"
            // through.
            if (part.size() > 2 || (part.size() == 2 && part[1] != ':')) CreateDirectoryA(part.c_str(), nullptr);
        }
    }
}

void ResetDir(const std::string& path)
{
    RemoveTree(path);
    MakeDirs(path);
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so a missing path must be
    // ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        // Marks the test as failed but does not stop it; the caller goes on without the file.
        ADD_FAILURE_AT(__FILE__, __LINE__);
        return;
    }
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
}

void WriteFileBytesW(const std::wstring& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A fatal assertion returns from this function only, so the calling test still runs on after
    // it.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::optional<std::string> ReadFileBytes(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    // No value means the file could not be opened; an empty file gives an empty string.
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    fclose(file);
    return bytes;
}

std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = data.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &data));
    FindClose(search);
    // The order in which a search returns names depends on the file system; sorting by bytes makes
    // it fixed.
    std::sort(names.begin(), names.end());
    return names;
}

std::string SettingsFilePath()
{
    char dir[MAX_PATH] = {};
    GetWindowsDirectoryA(dir, sizeof dir);
    return std::string(dir) + "\\drosmel.ini";
}

void DeleteSettingsFile()
{
    DeleteFileA(SettingsFilePath().c_str());
}

static std::string StandinRecordPath()
{
    char path[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA("STANDIN_RECORD", path, sizeof path);
    // The call gives 0 for an unset variable and the size needed for one that does not fit; both
    // fall back to the default path.
    if (n == 0 || n >= sizeof path) return "\\standin-calls.txt";
    return path;
}

// A line still being written (the batch stand-ins write theirs in more
// than one piece) counts once it has its end. A record file that is there
// but cannot be read just now is read again.
std::vector<StandinCall> ReadStandinCalls()
{
    std::vector<StandinCall> calls;
    const std::string path = StandinRecordPath();
    std::optional<std::string> bytes = ReadFileBytes(path);
    // Up to 100 tries 10 ms apart, about a second in all. A record that does not exist is not
    // waited for: it means no calls.
    for (int tries = 0; !bytes && Exists(path) && tries < 100; ++tries) {
        Sleep(10);
        bytes = ReadFileBytes(path);
    }
    if (!bytes) return calls;
    size_t start = 0;
    for (size_t end; (end = bytes->find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = bytes->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        // Splits at the first tab only, so further tabs stay in the command: "1", tab, "a.exe x"
        // gives showMode 1 and "a.exe x". A line without a tab is passed over.
        if (tab != std::string::npos)
            calls.push_back({std::atoi(line.substr(0, tab).c_str()), line.substr(tab + 1)});
    }
    return calls;
}

void ClearStandinCalls()
{
    DeleteFileA(StandinRecordPath().c_str());
    // The record's lock, should a stand-in have been ended holding it.
    RemoveDirectoryA((StandinRecordPath() + ".lock").c_str());
}

namespace {

bool CreateFor(const std::string& commandLine, PROCESS_INFORMATION& info)
{
    // CreateProcessA takes a writable, null-terminated command line, hence the copy. On success
    // the caller owns both handles in `info`.
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info) != 0;
}

}  // namespace

bool Launch(const std::string& commandLine, PROCESS_INFORMATION* info)
{
    PROCESS_INFORMATION started = {};
    if (!CreateFor(commandLine, started)) return false;
    if (info) {
        *info = started;
        return true;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return true;
}

long RunAndWait(const std::string& commandLine, unsigned long limitMs)
{
    PROCESS_INFORMATION info = {};
    if (!CreateFor(commandLine, info)) return -1;
    // Stays -1 unless the process ends in time; the 1 given to TerminateProcess is never returned.
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(info.hProcess, limitMs) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
    else TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<long>(code);
}

std::string HostDrive()
{
    char dir[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("DROSMEL_TEST_DRIVE_HOST", dir, sizeof dir);
    return n > 0 && n < sizeof dir ? dir : "";
}

std::string HostPath(const std::string& path)
{
    std::string host = HostDrive();
    // With "/tmp/d" as the host folder, "\lum\start" becomes "/tmp/d/lum/start".
    for (char c : path) host += c == '\\' ? '/' : c;
    return host;
}

bool RunOnHost(const std::string& commandLine, const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return Launch(commandLine) && WaitUntil(done, limit);
}

int HostShell(const std::string& script, std::chrono::milliseconds limit)
{
    static int count = 0;
    // Process id and counter keep each call's file apart; a leftover of the same name would end
    // the wait at once.
    const std::string rc = "\\host-shell-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count) + ".rc";
    const std::string written = rc + ".done";
    // Started through Wine's start.exe: Wine's start of a host program
    // closes a handle of the process that makes it (seen: the value 0x2c,
    // whatever it then held, a lock file's handle among them), so that start
    // is made in a process of its own. start.exe does not wait for a host
    // program, so the status is written under another name and renamed when
    // the script is done.
    const std::string hostRc = HostPath(rc), hostDone = HostPath(written);
    // The script stands inside the double quotes of sh -c, and its last command gives the status.
    // It must not call exit itself: the shell would end before writing the status, and the call
    // would wait out its limit and return -1.
    if (!RunOnHost("start.exe /b /unix /bin/sh -c \"" + script + "; echo $? > '" + hostRc + "'; mv '" + hostRc +
                       "' '" + hostDone + "'\"",
                   [&] { return Exists(written); }, limit))
        return -1;
    const std::string status = ReadFileBytes(written).value_or("");
    DeleteFileA(written.c_str());
    return status.empty() ? -1 : atoi(status.c_str());
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // One last look after the deadline catches a condition that came true during the final
        // sleep. `done` is thus called at least once, even with a zero limit, and must bear
        // repeated calls.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string Lower(std::string text)
{
    // tolower is undefined for negative values, which bytes above 0x7F have where char is signed.
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<std::string> ReadLines(const std::string& path, bool* allCrLf)
{
    std::vector<std::string> lines;
    // Set before the read, so a missing or empty file gives no lines and true.
    if (allCrLf) *allCrLf = true;
    std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return lines;
    size_t start = 0;
    while (start < bytes->size()) {
        size_t end = bytes->find('\n', start);
        // A last line without LF is still returned, with any CR at its end kept.
        if (end == std::string::npos) {
            lines.push_back(bytes->substr(start));
            if (allCrLf) *allCrLf = false;
            break;
        }
        // For an empty line end equals start, and the byte before belongs to the previous line or
        // does not exist. "a\r\nb\n" gives "a" and "b", with `allCrLf` false because of the
        // second.
        bool crlf = end > start && (*bytes)[end - 1] == '\r';
        if (!crlf && allCrLf) *allCrLf = false;
        lines.push_back(bytes->substr(start, end - start - (crlf ? 1 : 0)));
        start = end + 1;
    }
    return lines;
}

}  // namespace testenv
