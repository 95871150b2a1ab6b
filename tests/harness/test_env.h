// What the tests share: the drive they run on, real files and directories,
// the settings file in the Windows directory, and the stand-ins' record.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testenv {

// "X:" — the drive letter the runner gave this test executable; the current
// directory is its root.
std::string Drive();

// Removes a directory tree (if present) and creates it empty, parents included.
void ResetDir(const std::string& path);
void MakeDirs(const std::string& path);
void RemoveTree(const std::string& path);
bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);

// Whole-file reads and writes, in binary (no CR LF translation).
void WriteFileBytes(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadFileBytes(const std::string& path);
// The same write under a wide name: one that need not fit the ANSI code
// page, or in the \\?\ form, which takes names the plain form reads as
// devices.
void WriteFileBytesW(const std::wstring& path, const std::string& bytes);

// Names in a directory, without "." and "..", sorted.
std::vector<std::string> ListDir(const std::string& path);

// The settings file "drosmel.ini" in the Windows directory.
std::string SettingsFilePath();
void DeleteSettingsFile();

// The stand-ins' record: one entry per start, in start order.
struct StandinCall {
    int showMode;          // as the starter asked, -1 when none
    std::string command;   // the exact command line
};
std::vector<StandinCall> ReadStandinCalls();
void ClearStandinCalls();

// Starts a command line, the program found as CreateProcessA finds it;
// false when it could not be started. With `info` the caller keeps the
// process and thread handles and closes them.
bool Launch(const std::string& commandLine, PROCESS_INFORMATION* info = nullptr);
// Runs a command line and waits up to `limitMs` for its end: its exit code,
// or -1 when it could not start or had to be ended at the limit.
long RunAndWait(const std::string& commandLine, unsigned long limitMs);

// The host-side folder of this drive, as the runner gave it, in the form a
// host program takes; empty when the runner gave none.
std::string HostDrive();
// A path of this drive from its root ("\lum\start") as the host names it.
std::string HostPath(const std::string& path);

// Runs a host program (Wine starts one given by its path on Z:) and waits
// until `done` holds, since Wine gives no handle that waits for a host
// program's end: files whose names Windows cannot make, or many files at
// once, come from the host.
bool RunOnHost(const std::string& commandLine, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// Runs a host shell script (no double quotes in it) and waits for its end:
// its exit status, or -1 when it did not end within `limit`. For what only
// the host can do to a file: remove or rename it behind Wine's back, link
// it, make it immutable.
int HostShell(const std::string& script, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Polls until `done` holds or the time runs out; returns the last result.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// The text in lower case, byte by byte, for paths compared as Windows
// compares them.
std::string Lower(std::string text);

// Lines of a text file, with their line ends removed; each must end in
// CR LF, otherwise `allCrLf` is set false.
std::vector<std::string> ReadLines(const std::string& path, bool* allCrLf = nullptr);

}  // namespace testenv
