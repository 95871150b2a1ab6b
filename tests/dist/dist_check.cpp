// The release artefacts of `make dist`, checked under Wine on a fresh prefix
// by tools/dist/make_dist.sh: the unzipped package (its drosmel.exe carries
// version 1.6 and its manifest, runs, and works every example job) and the
// setup program (files, Start-menu shortcut started in the drive root,
// uninstall entry, and an uninstaller that takes it all away again).
//
// The runner names the artefacts on the drive: DIST_PACKAGE (the unzipped
// folder), DIST_SETUP (the setup program) and DIST_VERSION.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/drosmel_process.h"
#include "tests/support/test_env.h"

using namespace testenv;

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\drosmel";
const char kExamples[][10] = {"alarm.job", "qro.job", "lum.job", "php.job"};

std::string Env(const char* name)
{
    char value[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? value : "";
}

std::string PackageDir() { return Env("DIST_PACKAGE"); }

std::string Lower(std::string text)
{
    for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

// Runs a program and waits for its end; its exit code, or -1.
long RunAndWait(const std::string& commandLine, DWORD limitMs)
{
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(info.hProcess, limitMs) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
    else TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<long>(code);
}

bool UninstallKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

struct Shortcut {
    bool loaded = false;
    std::string target;
    std::string workingDirectory;
};

Shortcut ReadShortcut(const std::string& path)
{
    Shortcut shortcut;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return shortcut;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        wchar_t widePath[MAX_PATH] = {};
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, widePath, MAX_PATH);
        if (SUCCEEDED(file->Load(widePath, STGM_READ))) {
            char text[MAX_PATH] = {};
            link->GetPath(text, sizeof text, nullptr, 0);
            shortcut.target = text;
            char dir[MAX_PATH] = {};
            link->GetWorkingDirectory(dir, sizeof dir);
            shortcut.workingDirectory = dir;
            shortcut.loaded = true;
        }
        file->Release();
    }
    link->Release();
    return shortcut;
}

TEST(Package, HoldsTheProgramTheReadmeAndAnExampleOfEachKind)
{
    ASSERT_FALSE(PackageDir().empty()) << "DIST_PACKAGE not set";
    std::vector<std::string> expected = {"README.txt", "drosmel.exe", "examples"};
    EXPECT_EQ(ListDir(PackageDir()), expected);
    EXPECT_EQ(ListDir(PackageDir() + "\\examples"),
              (std::vector<std::string>{"alarm.job", "lum.job", "php.job", "qro.job"}));
    bool allCrLf = false;
    std::vector<std::string> readme = ReadLines(PackageDir() + "\\README.txt", &allCrLf);
    ASSERT_FALSE(readme.empty());
    EXPECT_TRUE(allCrLf) << "README.txt must have CR LF line ends";
}

TEST(Package, ProgramCarriesItsVersionAndManifest)
{
    const std::string exe = PackageDir() + "\\drosmel.exe";
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> data(size);
    ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, data.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string fileVersion =
        std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS));
    EXPECT_EQ(fileVersion, Env("DIST_VERSION"));
    char* productVersion = nullptr;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904E4\\ProductVersion",
                               reinterpret_cast<void**>(&productVersion), &length));
    EXPECT_EQ(std::string(productVersion), Env("DIST_VERSION"));

    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC manifest = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(manifest, nullptr);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    std::string text(bytes, SizeofResource(module, manifest));
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    FreeLibrary(module);
}

// The unzipped program on a drive where the sibling family has \lum\log:
// every example, dropped into the watch directory, is done.
TEST(Package, ProgramRunsAndWorksEveryExample)
{
    RemoveTree("\\lum");
    MakeDirs("\\lum\\log");
    ResetDir("\\stage");
    DeleteSettingsFile();
    ClearStandinCalls();

    DrosmelProcess app;
    ASSERT_NE(app.StartAndWait(PackageDir() + "\\drosmel.exe"), nullptr);
    ASSERT_TRUE(IsDirectory("\\lum\\start"));
    for (const char* name : kExamples) {
        std::optional<std::string> bytes = ReadFileBytes(PackageDir() + "\\examples\\" + name);
        ASSERT_TRUE(bytes) << name;
        WriteFileBytes(std::string("\\stage\\") + name, *bytes);
        ASSERT_TRUE(MoveFileA((std::string("\\stage\\") + name).c_str(), (std::string("\\lum\\start\\") + name).c_str()));
    }
    ASSERT_TRUE(app.WaitForRowCount(4));
    std::set<std::string> types;
    for (const ListRow& row : app.Rows()) {
        EXPECT_EQ(row.image, 0) << row.columns[1];
        types.insert(row.columns[2]);
    }
    EXPECT_EQ(types, (std::set<std::string>{"Alarm", "QRO Module", "LUM Module", "PHP Application"}));

    // The command lines that the examples' comments promise.
    std::set<std::string> expected = {"qro.exe callback 1  -s1hall2  -i15 ", "lumque.exe batchpost 2 notify  -s1hall2 ",
                                      "\\kb_web\\bin\\kbphp.bat report.php"};
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::set<std::string> seen;
            for (const StandinCall& call : ReadStandinCalls()) seen.insert(call.command);
            for (const std::string& command : expected)
                if (!seen.count(command)) return false;
            return true;
        },
        10s));
    EXPECT_TRUE(app.Exit());
}

TEST(Setup, InstallsWithShortcutInTheDriveRootAndUninstalls)
{
    const std::string setup = Env("DIST_SETUP");
    ASSERT_TRUE(Exists(setup)) << setup;
    const std::string installDir = Drive() + "\\Programs\\drosmel";
    RemoveTree(installDir);

    // /D must come last and unquoted.
    ASSERT_EQ(RunAndWait(setup + " /S /D=" + installDir, 120000), 0);
    EXPECT_EQ(ListDir(installDir), (std::vector<std::string>{"README.txt", "drosmel.exe", "examples", "uninstall.exe"}));
    EXPECT_EQ(ReadFileBytes(installDir + "\\drosmel.exe"), ReadFileBytes(PackageDir() + "\\drosmel.exe"));
    EXPECT_EQ(ListDir(installDir + "\\examples"), (std::vector<std::string>{"alarm.job", "lum.job", "php.job", "qro.job"}));
    EXPECT_TRUE(UninstallKeyExists());

    char programs[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_PROGRAMS, nullptr, 0, programs), S_OK);
    const std::string menu = std::string(programs) + "\\Kelbrin Alarm Watchdir";
    const std::string lnk = menu + "\\Kelbrin Alarm Watchdir.lnk";
    ASSERT_TRUE(Exists(lnk)) << lnk;
    EXPECT_TRUE(Exists(menu + "\\Uninstall Kelbrin Alarm Watchdir.lnk"));

    CoInitialize(nullptr);
    Shortcut shortcut = ReadShortcut(lnk);
    CoUninitialize();
    ASSERT_TRUE(shortcut.loaded);
    EXPECT_EQ(Lower(shortcut.target), Lower(installDir + "\\drosmel.exe"));
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    // Given as "C:\." (the installer cannot write a trailing backslash),
    // which names the root; a bare "C:" would be the drive's current directory.
    EXPECT_EQ(Lower(shortcut.workingDirectory.substr(0, 3)), Lower(std::string(windows, 3)));
    char start[MAX_PATH] = {};
    GetFullPathNameA(shortcut.workingDirectory.c_str(), sizeof start, start, nullptr);
    EXPECT_EQ(Lower(start), Lower(std::string(windows, 3))) << shortcut.workingDirectory;

    // The uninstaller copies itself away and returns at once; its copy
    // removes the files, the menu and the entry.
    ASSERT_EQ(RunAndWait(installDir + "\\uninstall.exe /S", 60000), 0);
    EXPECT_TRUE(WaitUntil([&] { return !Exists(installDir) && !Exists(menu) && !UninstallKeyExists(); }, 60s))
        << "left: " << (Exists(installDir) ? installDir : "") << " " << (Exists(menu) ? menu : "");
}

}  // namespace
