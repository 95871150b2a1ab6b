// The release artefacts of `make dist`, checked under Wine on a fresh prefix
// by tools/dist/make_dist.sh: the unzipped 64-bit and 32-bit packages (each
// drosmel.exe of its machine, carrying version 1.6, its copyright and its
// manifest with the invoker's rights, stripped with a debug link, running
// and working every example job; the administrators' texts in plain ASCII
// with CR LF, README.txt with a section for each of their questions and
// CHANGES.txt dated), the sums, and the setup program: its version, files,
// shortcuts started in the root of the drive of \lum, the logon start on
// request, drosmel.ini made only when missing, the uninstall entry's
// values, the event source registered with the installed program's message
// table and removed by the uninstaller; an upgrade of a running release
// that ends it and keeps the logon start and the drive and starts the new
// program again where the old one ran; a setup and an uninstaller that
// stop, with their exit codes and nothing changed, while drosmel cannot
// end, does not answer or its program cannot be replaced; wrong and unknown
// switches refused; and an uninstaller that takes it all away again.
//
// The runner names the artefacts on the drive: DIST_PACKAGE and
// DIST_PACKAGE32 (the unzipped folders), DIST_SETUP (the setup program),
// DIST_VERSION and DIST_NAME; the sums and the zips lie in the drive's root.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wincrypt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "events.h"
#include "res/resource.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/event_trace.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/manifest.h"
#include "tests/harness/test_env.h"

using namespace testenv;

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\drosmel";
// The event source of the Application log, which the setup registers.
const char kEventSourceKey[] = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\drosmel";
const char kExamples[][10] = {"alarm.job", "qro.job", "lum.job", "php.job"};
// The installer's name of the product, its menu folder and shortcuts, as
// the user sees them: tools/dist/drosmel.nsi's, not the window's title.
const char kApp[] = "Kelbrin Alarm Watchdir";
const char kCopyright[] = "Copyright (C) 2026 Kelbrin";

std::string Env(const char* name)
{
    char value[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? value : "";
}

bool KeyExists(const char* path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

bool UninstallKeyExists()
{
    return KeyExists(kUninstallKey);
}

// A value of a key of HKLM as text: a string as it is (an expandable one
// marked so), a DWORD in decimal; "(missing)" when there is none.
std::string RegistryValue(const char* path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS)
        return "(missing)";
    char data[1024] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    std::string value = "(missing)";
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS) {
        if (type == REG_SZ) value = data;
        else if (type == REG_EXPAND_SZ) value = std::string("(expandable) ") + data;
        else if (type == REG_DWORD) value = std::to_string(*reinterpret_cast<const DWORD*>(data));
        else value = "(type " + std::to_string(type) + ")";
    }
    RegCloseKey(key);
    return value;
}

std::string UninstallValue(const char* name)
{
    return RegistryValue(kUninstallKey, name);
}

// The bytes of every file under a folder.
unsigned long long FolderBytes(const std::string& dir)
{
    unsigned long long total = 0;
    for (const std::string& name : ListDir(dir)) {
        const std::string path = dir + "\\" + name;
        if (IsDirectory(path)) {
            total += FolderBytes(path);
        } else {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
                total += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
    }
    return total;
}

struct Shortcut {
    bool loaded = false;
    std::string target;
    std::string workingDirectory;
};

Shortcut ReadShortcut(const std::string& path)
{
    Shortcut shortcut;
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link)))) {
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
    }
    CoUninitialize();
    return shortcut;
}

std::string CommonFolder(int csidl)
{
    char path[MAX_PATH] = {};
    return SHGetFolderPathA(nullptr, csidl, nullptr, 0, path) == S_OK ? path : "";
}

// A shortcut to the installed program, started in the root of the drive of
// \lum ("D:"): given as "D:\." (the installer cannot write a trailing
// backslash), which names the root; a bare "D:" would be the drive's
// current directory.
void ExpectProgramShortcut(const std::string& lnk, const std::string& installDir, const std::string& lumDrive)
{
    ASSERT_TRUE(Exists(lnk)) << lnk;
    const Shortcut shortcut = ReadShortcut(lnk);
    ASSERT_TRUE(shortcut.loaded) << lnk;
    EXPECT_EQ(Lower(shortcut.target), Lower(installDir + "\\drosmel.exe"));
    char start[MAX_PATH] = {};
    GetFullPathNameA(shortcut.workingDirectory.c_str(), sizeof start, start, nullptr);
    EXPECT_EQ(Lower(start), Lower(lumDrive + "\\")) << shortcut.workingDirectory;
}

// "D:", as the setup writes a drive.
std::string CapitalDrive(std::string drive)
{
    if (!drive.empty()) drive[0] = static_cast<char>(toupper(static_cast<unsigned char>(drive[0])));
    return drive;
}

std::string WindowsDrive()
{
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, sizeof windows);
    return std::string(windows, 2);
}

// The current directory of a 64-bit process, as its process parameters
// keep it (the PEB's ProcessParameters at 0x20, their
// CurrentDirectory.DosPath at 0x38); "" when it cannot be read.
std::string CurrentDirectoryOf(DWORD processId)
{
    static_assert(sizeof(void*) == 8, "the offsets of a 64-bit process");
    struct BasicInformation {
        void* reserved1;
        char* peb;
        void* reserved2[4];
    };
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const auto query =
        reinterpret_cast<Query>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess"));
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process || !query) return "";
    std::string dir;
    BasicInformation basic = {};
    char* parameters = nullptr;
    struct {
        USHORT length, maximumLength;
        ULONG padding;
        wchar_t* buffer;
    } dosPath = {};
    SIZE_T done = 0;
    if (query(process, 0 /* ProcessBasicInformation */, &basic, sizeof basic, nullptr) == 0 &&
        ReadProcessMemory(process, basic.peb + 0x20, &parameters, sizeof parameters, &done) &&
        ReadProcessMemory(process, parameters + 0x38, &dosPath, sizeof dosPath, &done)) {
        std::wstring wide(dosPath.length / sizeof(wchar_t), L'\0');
        if (ReadProcessMemory(process, dosPath.buffer, &wide[0], dosPath.length, &done)) {
            char narrow[MAX_PATH] = {};
            WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
            dir = narrow;
        }
    }
    CloseHandle(process);
    return dir;
}

// The process of the drosmel window of this session, other than the
// process `except`; 0 when none shows.
DWORD RunningDrosmel(DWORD except = 0)
{
    for (HWND window = nullptr; (window = FindWindowExA(nullptr, window, "#32770", MainWindowTitle().c_str()));) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process != except && IsWindowVisible(window)) return process;
    }
    return 0;
}

// The machine and the section names of a program file.
struct ImageFacts {
    WORD machine = 0;
    std::set<std::string> sections;
};

ImageFacts ReadImage(const std::string& path)
{
    ImageFacts facts;
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes || bytes->size() < sizeof(IMAGE_DOS_HEADER)) return facts;
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(bytes->data());
    const size_t nt = static_cast<size_t>(dos->e_lfanew);
    if (nt + 4 + sizeof(IMAGE_FILE_HEADER) > bytes->size()) return facts;
    const auto* file = reinterpret_cast<const IMAGE_FILE_HEADER*>(bytes->data() + nt + 4);
    facts.machine = file->Machine;
    // Long section names ("/<offset>") lie in the string table after the symbols.
    const size_t strings = file->PointerToSymbolTable + static_cast<size_t>(file->NumberOfSymbols) * 18;
    size_t at = nt + 4 + sizeof(IMAGE_FILE_HEADER) + file->SizeOfOptionalHeader;
    for (int i = 0; i < file->NumberOfSections && at + sizeof(IMAGE_SECTION_HEADER) <= bytes->size(); ++i) {
        const auto* header = reinterpret_cast<const IMAGE_SECTION_HEADER*>(bytes->data() + at);
        const char* raw = reinterpret_cast<const char*>(header->Name);
        std::string name(raw, strnlen(raw, 8));
        if (name.size() > 1 && name[0] == '/' && file->PointerToSymbolTable) {
            const size_t offset = strings + std::strtoul(name.c_str() + 1, nullptr, 10);
            if (offset < bytes->size()) name = bytes->c_str() + offset;
        }
        facts.sections.insert(name);
        at += sizeof(IMAGE_SECTION_HEADER);
    }
    return facts;
}

std::vector<char> VersionInfo(const std::string& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, data.data())) data.clear();
    return data;
}

// A string of the version resource, in whichever code page it was written.
std::string VersionString(const std::vector<char>& data, const char* name)
{
    for (const char* block : {"040904E4", "040904B0"}) {
        char* value = nullptr;
        UINT length = 0;
        const std::string path = std::string("\\StringFileInfo\\") + block + "\\" + name;
        if (VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value)
            return value;
    }
    return "";
}

std::string Sha256(const std::string& bytes)
{
    HCRYPTPROV provider = 0;
    std::string hex;
    if (!CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return hex;
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
        CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
        BYTE digest[32];
        DWORD length = sizeof digest;
        if (CryptGetHashParam(hash, HP_HASHVAL, digest, &length, 0)) {
            static const char kHex[] = "0123456789abcdef";
            for (DWORD i = 0; i < length; ++i) {
                hex += kHex[digest[i] >> 4];
                hex += kHex[digest[i] & 15];
            }
        }
        CryptDestroyHash(hash);
    }
    CryptReleaseContext(provider, 0);
    return hex;
}

// A text for Windows administrators: plain ASCII (or UTF-8 with its byte
// order mark), every line ending in CR LF.
void ExpectWindowsText(const std::string& path)
{
    const std::optional<std::string> bytes = ReadFileBytes(path);
    ASSERT_TRUE(bytes && !bytes->empty()) << path;
    if (bytes->rfind("\xEF\xBB\xBF", 0) != 0) {
        for (unsigned char c : *bytes) ASSERT_LT(c, 0x80) << path << " is not plain ASCII";
    }
    bool allCrLf = false;
    ReadLines(path, &allCrLf);
    EXPECT_TRUE(allCrLf) << path << " must have CR LF line ends";
}

// The sections of an administrators' text: each heading, the line above a
// line of as many dashes, with the text up to the next heading (its line
// ends CR LF), by heading.
std::vector<std::pair<std::string, std::string>> SectionList(const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    std::vector<std::pair<std::string, std::string>> sections;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool underlined = i + 1 < lines.size() && !lines[i].empty() &&
                                lines[i + 1] == std::string(lines[i].size(), '-');
        if (underlined) {
            sections.push_back({lines[i], ""});
            ++i;
        } else if (!sections.empty()) {
            sections.back().second += "\n" + lines[i];
        }
    }
    return sections;
}

std::map<std::string, std::string> Sections(const std::string& text)
{
    const auto list = SectionList(text);
    return {list.begin(), list.end()};
}

std::string FirstHeading(const std::string& text)
{
    const auto list = SectionList(text);
    return list.empty() ? "" : list.front().first;
}

// YYYY-MM-DD.
bool IsIsoDate(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isdigit(static_cast<unsigned char>(text[i]))) return false;
    const int month = std::atoi(text.substr(5, 2).c_str());
    const int day = std::atoi(text.substr(8, 2).c_str());
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// The two packages, 64-bit first.
struct Package {
    const char* label;
    const char* variable;
    WORD machine;
};
const Package kPackages[] = {{"win64", "DIST_PACKAGE", IMAGE_FILE_MACHINE_AMD64},
                             {"win32", "DIST_PACKAGE32", IMAGE_FILE_MACHINE_I386}};

void PrintTo(const Package& p, std::ostream* out)
{
    *out << p.label;
}

class Packages : public testing::TestWithParam<Package> {
protected:
    std::string Dir() const { return Env(GetParam().variable); }
};

TEST_P(Packages, HoldTheProgramTheTextsAndAnExampleOfEachKind)
{
    ASSERT_FALSE(Dir().empty()) << GetParam().variable << " not set";
    EXPECT_EQ(ListDir(Dir()), (std::vector<std::string>{"CHANGES.txt", "README.txt", "drosmel.exe", "examples"}));
    EXPECT_EQ(ListDir(Dir() + "\\examples"), (std::vector<std::string>{"alarm.job", "lum.job", "php.job", "qro.job"}));
    ExpectWindowsText(Dir() + "\\README.txt");
    ExpectWindowsText(Dir() + "\\CHANGES.txt");
    // The administrators' text, not the developers' Markdown, with a section
    // for each of their questions.
    const std::string readme = ReadFileBytes(Dir() + "\\README.txt").value_or("");
    EXPECT_EQ(readme.find("```"), std::string::npos);
    const std::map<std::string, std::string> sections = Sections(readme);
    const struct {
        const char* heading;
        std::vector<const char*> says;
    } questions[] = {
        {"Writing a job file safely", {"rename"}},
        {"Where the sibling programs must be found", {"PATH"}},
        {"Installing and upgrading", {"10 seconds", "Retry", "another session", "does not answer", "/NORESTART"}},
        {"Silent installation", {"/S", "/s opens", "/AUTOSTART", "/NOAUTOSTART", "/LUMDRIVE=D:", "/NORESTART", "/D=",
                                 "is refused with exit"}},
        {"Uninstalling", {"uninstall.exe\" /S", "_?=", "unquoted", "exit code 2"}},
        {"Exit codes", {"\n  0  ", "\n  1  ", "\n  2  ", "\n  3  ", "\n  4  "}},
        {"The uninstall entry", {"EstimatedSize", "LumDrive", "QuietUninstallString"}},
        {"\\lum on another drive", {"/LUMDRIVE=D:"}},
        {"Starting at logon", {"every user who logs on", "\"Several sessions and standby machines\""}},
        {"Several sessions and standby machines",
         {"drosmel.lock", "Standby for drosmel on HOST", "which works \\lum\\start", "last seen", "older than a minute",
          "\\\\server\\share", "may be made twice", "drosmel.rows", "same ShowMaxItems"}},
        {"In the control room",
         {"\\lum\\start", "\\lum\\log", "drosmel.exe", "10 seconds", "clocks", "Logging off", "Standby for",
          "not seen since", "the same rows"}},
        {"Running without anyone logged on", {"At startup", "stands by", "session 0", "does not make this task"}},
        {"A year of archives",
         {"forfiles /p C:\\lum\\start\\done ", "forfiles /p C:\\lum\\log /m *.l1 ", "/d -30", "drosmel.log",
          "younger than a day", "schtasks /create", "fsutil 8dot3name set D: 1", "What it changes"}},
        {"Messages in the log", {"(error n)", "net helpmsg", "Row journal"}},
        {"What to secure", {"icacls C:\\lum ", "icacls C:\\lum\\start ", "drosmel.ini"}},
        {"Monitoring drosmel",
         {"Application log", "reg add HKLM\\SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\drosmel",
          "EventMessageFile", "\n  Error        3000", "\n  Warning      2000", "\n  Information  1000",
          "\\lum\\log\\drosmel-session1.prom", "drosmel_worker", "drosmel_state", "drosmel_jobs_done_total",
          "drosmel_oldest_job_age_seconds", "drosmel_holder_silent_seconds", "--collector.textfile.directories",
          "eventlog[Application,", "vfs.file.time[", "check_eventlog", "check_files", "older than 30 seconds"}},
    };
    for (const auto& question : questions) {
        SCOPED_TRACE(question.heading);
        const auto section = sections.find(question.heading);
        ASSERT_NE(section, sections.end()) << "no section";
        for (const char* text : question.says) EXPECT_NE(section->second.find(text), std::string::npos) << text;
    }

    // The release, dated, first.
    const std::string changes = ReadFileBytes(Dir() + "\\CHANGES.txt").value_or("");
    const std::string first = FirstHeading(changes);
    const std::string prefix = Env("DIST_VERSION") + " (";
    ASSERT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_TRUE(IsIsoDate(first.substr(prefix.size(), 10)) && first.size() == prefix.size() + 11) << first;
}

TEST_P(Packages, ProgramIsOfItsMachineCarriesItsVersionAndManifestAndIsStripped)
{
    const std::string exe = Dir() + "\\drosmel.exe";
    const ImageFacts image = ReadImage(exe);
    EXPECT_EQ(image.machine, GetParam().machine);
    EXPECT_EQ(image.sections.count(".gnu_debuglink"), 1u) << "no debug link";
    for (const std::string& section : image.sections) EXPECT_NE(section.rfind(".debug", 0), 0u) << section;

    const std::vector<char> data = VersionInfo(exe);
    ASSERT_FALSE(data.empty());
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string fileVersion =
        std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS));
    EXPECT_EQ(fileVersion, Env("DIST_VERSION"));
    EXPECT_EQ(VersionString(data, "ProductVersion"), Env("DIST_VERSION"));
    EXPECT_EQ(VersionString(data, "LegalCopyright"), kCopyright);

    // The manifest as Windows reads it from the shipped file: common
    // controls 6, and the invoker's rights, so the 32-bit build gets no file
    // virtualisation either.
    HMODULE module = LoadLibraryExA(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    const std::string manifest = ManifestOf(module);
    FreeLibrary(module);
    EXPECT_NE(manifest.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_EQ(ManifestAttribute(manifest, "requestedExecutionLevel", "level"), "asInvoker");
    EXPECT_EQ(ManifestAttribute(manifest, "requestedExecutionLevel", "uiAccess"), "false");
}

// The unzipped program on a drive where the sibling family has \lum\log:
// every example, dropped into the watch directory, is done.
TEST_P(Packages, ProgramRunsAndWorksEveryExample)
{
    RemoveTree("\\lum");
    MakeDirs(kLum.log);
    DeleteSettingsFile();
    ClearStandinCalls();

    DrosmelProcess app;
    ASSERT_NE(app.StartAndWait(Dir() + "\\drosmel.exe"), nullptr);
    ASSERT_TRUE(IsDirectory(kLum.watch));
    for (const char* name : kExamples) {
        std::optional<std::string> bytes = ReadFileBytes(Dir() + "\\examples\\" + name);
        ASSERT_TRUE(bytes) << name;
        DropJob(name, *bytes);
    }
    ASSERT_TRUE(app.WaitForRowCount(4));
    std::set<std::string> types;
    for (const ListRow& row : app.Rows()) {
        EXPECT_EQ(row.image, 0) << row.columns[1];
        types.insert(row.columns[2]);
    }
    EXPECT_EQ(types, (std::set<std::string>{"Alarm", "QRO Module", "LUM Module", "PHP Application"}));

    // The command lines that the examples' comments promise.
    for (const char* command : {"qro.exe callback 1  -s1hall2  -i15 ", "lumque.exe batchpost 2 notify  -s1hall2 ",
                                "\\kb_web\\bin\\kbphp.bat report.php"})
        EXPECT_TRUE(WaitForCommand(command, -2, 10s)) << command;
    EXPECT_TRUE(app.Exit());
}

INSTANTIATE_TEST_SUITE_P(Dist, Packages, testing::ValuesIn(kPackages),
                         [](const testing::TestParamInfo<Package>& info) { return info.param.label; });

TEST(Sums, NameEveryArtefactWithItsSha256)
{
    const std::string name = Env("DIST_NAME");
    const std::vector<std::string> expected = {name + "-win64.zip", name + "-win32.zip", name + "-setup.exe"};
    bool allCrLf = false;
    const std::vector<std::string> lines = ReadLines("\\SHA256SUMS.txt", &allCrLf);
    EXPECT_TRUE(allCrLf);
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        ASSERT_EQ(lines[i].size(), 64 + 2 + expected[i].size()) << lines[i];
        EXPECT_EQ(lines[i].substr(66), expected[i]);
        EXPECT_EQ(lines[i].substr(0, 64), Sha256(ReadFileBytes("\\" + expected[i]).value_or("")));
    }
}

TEST(SetupProgram, CarriesItsVersion)
{
    const std::vector<char> data = VersionInfo(Env("DIST_SETUP"));
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(VersionString(data, "ProductVersion"), Env("DIST_VERSION"));
    EXPECT_EQ(VersionString(data, "FileVersion"), Env("DIST_VERSION"));
    EXPECT_EQ(VersionString(data, "CompanyName"), "Kelbrin");
    EXPECT_EQ(VersionString(data, "ProductName"), kApp);
    EXPECT_EQ(VersionString(data, "LegalCopyright"), kCopyright);
}

// The folder, shortcuts and key the setup makes, and its silent runs and
// the uninstaller's; a test that stops early leaves no installation behind.
class Setup : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Exists(setup)) << setup;
        RemoveTree(installDir);
        ASSERT_FALSE(UninstallKeyExists()) << "an earlier test left an installation";
    }
    void TearDown() override
    {
        if (UninstallKeyExists()) Uninstall();
        RemoveTree(installDir);
    }

    // /D must come last and unquoted.
    long Install(const std::string& switches = "")
    {
        return RunAndWait(setup + " /S " + switches + (switches.empty() ? "" : " ") + "/D=" + installDir, 120000);
    }
    // In place (_?=), so the run waits for its end and its exit code is the
    // uninstaller's own; it then leaves itself and the folder.
    long Uninstall()
    {
        const long code = RunAndWait(installDir + "\\uninstall.exe /S _?=" + installDir, 60000);
        if (code == 0) {
            DeleteFileA((installDir + "\\uninstall.exe").c_str());
            RemoveDirectoryA(installDir.c_str());
        }
        return code;
    }

    // The uninstall key as Apps & features reads it.
    void ExpectUninstallKey(const std::string& lumDrive)
    {
        const std::string uninstaller = installDir + "\\uninstall.exe";
        const struct {
            const char* name;
            std::string value;
        } values[] = {
            {"DisplayName", kApp},
            {"DisplayVersion", Env("DIST_VERSION")},
            {"Publisher", "Kelbrin"},
            {"DisplayIcon", installDir + "\\drosmel.exe"},
            {"InstallLocation", installDir},
            {"UninstallString", "\"" + uninstaller + "\""},
            {"QuietUninstallString", "\"" + uninstaller + "\" /S"},
            {"LumDrive", lumDrive},
            {"NoModify", "1"},
            {"NoRepair", "1"},
        };
        for (const auto& v : values) EXPECT_EQ(UninstallValue(v.name), v.value) << v.name;
        // In KiB, of what was installed.
        const long long estimated = std::atoll(UninstallValue("EstimatedSize").c_str());
        const long long installed = static_cast<long long>(FolderBytes(installDir) / 1024);
        EXPECT_GT(installed, 100);
        EXPECT_LE(std::llabs(estimated - installed), 1) << "EstimatedSize " << estimated << ", installed " << installed;
    }

    // The 32-bit program in place of the installed one: a release other
    // than the setup's, whose replacement shows.
    void PutOlderProgramInPlace()
    {
        ASSERT_TRUE(CopyFileA((Env("DIST_PACKAGE32") + "\\drosmel.exe").c_str(), (installDir + "\\drosmel.exe").c_str(),
                              FALSE));
    }
    // The older program started as its shortcut starts it, with its
    // Settings dialog open, so that it cannot end now; the dialog, or null.
    HWND RunOlderWithSettingsOpen(DrosmelProcess& running)
    {
        PutOlderProgramInPlace();
        if (!running.StartAndWait(installDir + "\\drosmel.exe", Drive() + "\\")) return nullptr;
        PressButton(running.mainWindow(), IDC_SETTINGS);
        return running.WaitForWindow("Settings");
    }
    // A drosmel runs again, other than the process `ended`: the installed
    // program, started as its shortcut starts it, in the root of the drive
    // of \\lum.
    void ExpectStartedAgain(DWORD ended, const std::string& lumDrive)
    {
        DWORD process = 0;
        ASSERT_TRUE(WaitUntil([&] { return (process = RunningDrosmel(ended)) != 0; }, 20s)) << "no drosmel runs";
        HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process);
        ASSERT_NE(handle, nullptr);
        char image[MAX_PATH] = {};
        DWORD size = sizeof image;
        QueryFullProcessImageNameA(handle, 0, image, &size);
        CloseHandle(handle);
        EXPECT_EQ(Lower(image), Lower(installDir + "\\drosmel.exe"));
        EXPECT_EQ(Lower(CurrentDirectoryOf(process)), Lower(lumDrive + "\\"));
    }
    bool InstalledProgramIs(const char* package) const
    {
        const std::optional<std::string> installed = ReadFileBytes(installDir + "\\drosmel.exe");
        return installed && installed == ReadFileBytes(Env(package) + "\\drosmel.exe");
    }

    const std::string setup = Env("DIST_SETUP");
    const std::string installDir = Drive() + "\\Programs\\drosmel";
    const std::string menu = CommonFolder(CSIDL_COMMON_PROGRAMS) + "\\" + kApp;
    const std::string logon = CommonFolder(CSIDL_COMMON_STARTUP) + "\\" + kApp + ".lnk";
    const std::string ini = SettingsFilePath();
};

// A silent install with the logon start, over no settings file; then one
// without it, over a settings file of the user's, which stays as it is;
// each uninstall takes the program, the shortcuts and the entry away and
// leaves drosmel.ini.
TEST_F(Setup, InstallsWithShortcutsInTheDriveRootMakesTheSettingsFileAndUninstalls)
{
    DeleteSettingsFile();
    ASSERT_EQ(Install("/AUTOSTART"), 0);
    EXPECT_EQ(ListDir(installDir),
              (std::vector<std::string>{"CHANGES.txt", "README.txt", "drosmel.exe", "examples", "uninstall.exe"}));
    // Wine runs the setup as on 64-bit Windows: the 64-bit program.
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE"));
    EXPECT_EQ(ListDir(installDir + "\\examples"), (std::vector<std::string>{"alarm.job", "lum.job", "php.job", "qro.job"}));
    ExpectUninstallKey(WindowsDrive());
    ExpectProgramShortcut(menu + "\\" + kApp + ".lnk", installDir, WindowsDrive());
    EXPECT_TRUE(Exists(menu + "\\Uninstall " + kApp + ".lnk"));
    ExpectProgramShortcut(logon, installDir, WindowsDrive());
    EXPECT_EQ(ReadLines(ini), (std::vector<std::string>{"[Config]", "WatchDir=\\lum\\start", "WatchFile=*.job",
                                                        "DoneDir=\\lum\\start\\done", "ErrorDir=\\lum\\start\\error",
                                                        "WatchTimeout=2", "ShowMaxItems=500"}));

    // Run as Apps & features runs it, the uninstaller copies itself away and
    // returns at once; its copy removes the files, the shortcuts and the entry.
    auto uninstallAndWait = [&] {
        ASSERT_EQ(RunAndWait(installDir + "\\uninstall.exe /S", 60000), 0);
        EXPECT_TRUE(WaitUntil(
            [&] { return !Exists(installDir) && !Exists(menu) && !Exists(logon) && !UninstallKeyExists(); }, 60s))
            << "left: " << (Exists(installDir) ? installDir : "") << " " << (Exists(menu) ? menu : "") << " "
            << (Exists(logon) ? logon : "");
    };
    uninstallAndWait();
    EXPECT_TRUE(Exists(ini));

    const std::string mine = "[Config]\r\nWatchDir=\\jobs\\in\r\nWatchTimeout=9\r\n";
    WriteFileBytes(ini, mine);
    ASSERT_EQ(Install(), 0);
    EXPECT_FALSE(Exists(logon)) << "a logon start nobody asked for";
    EXPECT_EQ(ReadFileBytes(ini), mine);
    uninstallAndWait();
    EXPECT_EQ(ReadFileBytes(ini), mine);
    DeleteSettingsFile();
}

// An upgrade of a release that runs, as its shortcut started it: the setup
// ends it by its own Exit and puts the new program in place, and keeps the
// logon start and the drive of \lum that were chosen, until told otherwise.
TEST_F(Setup, UpgradesARunningReleaseAndKeepsItsLogonStartAndItsDrive)
{
    ResetJobDrive();
    // The drive as an administrator may type it.
    ASSERT_EQ(Install("/AUTOSTART /LUMDRIVE=" + Lower(Drive()) + "\\"), 0);
    ExpectUninstallKey(CapitalDrive(Drive()));
    ExpectProgramShortcut(menu + "\\" + kApp + ".lnk", installDir, Drive());
    ExpectProgramShortcut(logon, installDir, Drive());

    PutOlderProgramInPlace();
    DrosmelProcess running;
    ASSERT_NE(running.StartAndWait(installDir + "\\drosmel.exe", Drive() + "\\"), nullptr);

    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(running.WaitForExit(0s), std::optional<DWORD>(0)) << "the old instance still runs, or was killed";
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE"));
    ExpectUninstallKey(CapitalDrive(Drive()));
    ExpectProgramShortcut(menu + "\\" + kApp + ".lnk", installDir, Drive());
    ExpectProgramShortcut(logon, installDir, Drive());
    // The new program runs where the old one ran, and works the folder.
    ExpectStartedAgain(running.processId(), Drive());
    DropJob("after-upgrade.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=After the upgrade\nRefNbr=upgr0001\n"));
    EXPECT_TRUE(WaitUntil([] { return Exists(std::string(kLum.done) + "\\upgr0001_after-upgrade.job"); }, 20s))
        << "the started drosmel works no job";

    // Told to stop starting at logon, and then left so by the next upgrade,
    // which leaves the drosmel it ended stopped when told so.
    const DWORD restarted = RunningDrosmel();
    ASSERT_EQ(Install("/NOAUTOSTART"), 0);
    EXPECT_FALSE(Exists(logon));
    ExpectStartedAgain(restarted, Drive());
    ASSERT_EQ(Install("/NORESTART"), 0);
    EXPECT_FALSE(Exists(logon));
    Sleep(2000);
    EXPECT_EQ(RunningDrosmel(), 0u) << "a drosmel was started in spite of /NORESTART";
    ExpectProgramShortcut(menu + "\\" + kApp + ".lnk", installDir, Drive());
    EXPECT_EQ(UninstallValue("LumDrive"), CapitalDrive(Drive()));
}

// A drosmel that does not answer (stopped on the host, as a hung one is)
// is asked nothing: the setup and the uninstaller stop with exit code 3 and
// change nothing, and nothing waits in its queue, so that once it goes on
// it runs on and works its jobs; then it ends when asked.
TEST_F(Setup, AsksNothingOfADrosmelThatDoesNotAnswerAndLeavesItRunning)
{
    ResetJobDrive();
    ASSERT_EQ(Install("/AUTOSTART"), 0);
    PutOlderProgramInPlace();
    DrosmelProcess running;
    ASSERT_NE(running.StartAndWait(installDir + "\\drosmel.exe", Drive() + "\\"), nullptr);
    ASSERT_TRUE(running.SignalOnHost("STOP"));
    struct GoOn {
        DrosmelProcess& process;
        bool stopped = true;
        void Now()
        {
            if (stopped) EXPECT_TRUE(process.SignalOnHost("CONT"));
            stopped = false;
        }
        ~GoOn() { Now(); }
    } goOn{running};

    EXPECT_EQ(Install("/NOAUTOSTART"), 3);
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE32")) << "the program was replaced";
    EXPECT_TRUE(Exists(logon)) << "the logon start was changed";
    EXPECT_EQ(Uninstall(), 3);
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE32"));
    EXPECT_TRUE(UninstallKeyExists());
    EXPECT_TRUE(Exists(menu + "\\" + kApp + ".lnk"));

    goOn.Now();
    Sleep(3000);
    EXPECT_TRUE(running.Running()) << "drosmel found an Exit waiting once it went on";
    bool answered = false;
    SendWithin(running.mainWindow(), WM_NULL, 0, 0, &answered);
    EXPECT_TRUE(answered);
    DropJob("went-on.job", CrLf("[Alarm]\nAlarmKey=7001\nMsg=Still here\nRefNbr=goon0001\n"));
    EXPECT_TRUE(running.WaitForRowCount(1, 20s));
    EXPECT_TRUE(running.Running());

    EXPECT_EQ(Uninstall(), 0);
    EXPECT_EQ(running.WaitForExit(0s), std::optional<DWORD>(0));
    EXPECT_FALSE(UninstallKeyExists());
}

// A drosmel that shows its Settings dialog cannot end now: neither the
// setup nor the uninstaller asks it, each waits its 10 s and stops with
// exit code 3, and nothing has changed; the program runs on as it was.
// Once the dialog is closed, both end it and do their work.
TEST_F(Setup, StopsAndChangesNothingWhileDrosmelCannotEnd)
{
    ResetJobDrive();
    ASSERT_EQ(Install("/AUTOSTART"), 0);
    DrosmelProcess running;
    HWND settings = RunOlderWithSettingsOpen(running);
    ASSERT_NE(settings, nullptr);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(Install("/NOAUTOSTART"), 3);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 9s) << "gave up before its 10 s";
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE32")) << "the program was replaced";
    EXPECT_TRUE(Exists(logon)) << "the logon start was changed";
    EXPECT_EQ(Uninstall(), 3);
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE32"));
    EXPECT_TRUE(UninstallKeyExists());
    EXPECT_TRUE(Exists(menu + "\\" + kApp + ".lnk"));

    PressButton(settings, IDCANCEL);
    EXPECT_TRUE(WaitForWindowGone(settings));
    Sleep(500);
    EXPECT_TRUE(running.Running()) << "a setup that gave up ended drosmel";
    EXPECT_TRUE(IsWindowVisible(running.mainWindow()));

    EXPECT_EQ(Uninstall(), 0);
    EXPECT_EQ(running.WaitForExit(0s), std::optional<DWORD>(0));
    EXPECT_FALSE(UninstallKeyExists());
    EXPECT_FALSE(Exists(menu));
    EXPECT_FALSE(Exists(logon));
    EXPECT_FALSE(Exists(installDir));
}

// The setup as an administrator runs it, over an installed release that
// runs with its Settings dialog open: its page shows the logon start and
// the drive that are installed; while drosmel cannot end it says so and
// offers to try again, and once the dialog is closed, Retry goes on to the
// end.
TEST_F(Setup, InteractiveUpgradeShowsWhatIsInstalledAndOffersRetryWhileDrosmelCannotEnd)
{
    ResetJobDrive();
    ASSERT_EQ(Install("/AUTOSTART /LUMDRIVE=" + Drive()), 0);
    DrosmelProcess running;
    HWND settings = RunOlderWithSettingsOpen(running);
    ASSERT_NE(settings, nullptr);

    // Ended by force if the test stops before the wizard does.
    struct Wizard : PROCESS_INFORMATION {
        ~Wizard()
        {
            if (hProcess && WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(hProcess, 1);
            if (hThread) CloseHandle(hThread);
            if (hProcess) CloseHandle(hProcess);
        }
    } wizard = {};
    ASSERT_TRUE(Launch(setup + " /D=" + installDir, &wizard));
    const std::string caption = std::string(kApp) + " " + Env("DIST_VERSION") + " Setup";
    // The wizard names its page after its caption; a message box has the
    // caption alone.
    HWND window = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (window = FindProcessWindowTitled(wizard.dwProcessId, caption + ":")); }, 30s));
    PressButton(window, IDOK);   // Next: from the folder to the options

    HWND logonBox = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (logonBox = FindChildWindow(window, "Button", "Start " + std::string(kApp))); }, 10s));
    EXPECT_EQ(SendWithin(logonBox, BM_GETCHECK, 0, 0), BST_CHECKED) << "the logon start that is installed";
    HWND driveField = FindChildWindow(window, "Edit", "");
    ASSERT_NE(driveField, nullptr);
    EXPECT_EQ(WindowText(driveField), CapitalDrive(Drive()));
    PressButton(window, IDOK);   // Install

    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = FindProcessWindow(wizard.dwProcessId, caption, window)) != nullptr; }, 30s))
        << "no word that drosmel still runs";
    EXPECT_TRUE(FindChildWindow(box, "Static", std::string(kApp) + " is still running"));
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE32"));
    PressButton(settings, IDCANCEL);
    ASSERT_TRUE(WaitForWindowGone(settings));
    PressButton(box, IDRETRY);

    EXPECT_EQ(running.WaitForExit(20s), std::optional<DWORD>(0));
    // The last page: Next has become Close, and can be pressed; its last
    // line says that drosmel runs again.
    HWND next = GetDlgItem(window, IDOK);
    EXPECT_TRUE(WaitUntil(
        [&] { return WindowText(next).find("Close") != std::string::npos && IsWindowEnabled(next); }, 30s));
    HWND details = FindChildWindow(window, "SysListView32", "");
    ASSERT_NE(details, nullptr);
    const int lines = static_cast<int>(SendWithin(details, LVM_GETITEMCOUNT, 0, 0));
    ASSERT_GT(lines, 1);
    EXPECT_EQ(ReadListRowOf(wizard.hProcess, details, lines - 1, 1).columns.at(0), "Completed");
    EXPECT_EQ(ReadListRowOf(wizard.hProcess, details, lines - 2, 1).columns.at(0),
              std::string(kApp) + " has been started again in " + CapitalDrive(Drive()) + "\\");
    PressButton(window, IDOK);
    EXPECT_EQ(WaitForSingleObject(wizard.hProcess, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(wizard.hProcess, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE"));
    ExpectProgramShortcut(logon, installDir, Drive());
    ExpectStartedAgain(running.processId(), Drive());
}

// A program file that another process holds (as a drosmel running in
// another session does, which no window of this one shows): the setup
// cannot replace it and stops with exit code 2, the uninstaller cannot
// remove it and removes nothing; neither exits 0.
TEST_F(Setup, StopsWhenTheProgramCannotBeReplaced)
{
    ASSERT_EQ(Install("/AUTOSTART"), 0);
    PutOlderProgramInPlace();
    HANDLE held = CreateFileA((installDir + "\\drosmel.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Install("/NOAUTOSTART"), 2);
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE32"));
    EXPECT_TRUE(Exists(logon)) << "the logon start was changed";
    EXPECT_EQ(Uninstall(), 2);
    EXPECT_TRUE(UninstallKeyExists());
    EXPECT_TRUE(Exists(menu + "\\" + kApp + ".lnk"));
    EXPECT_TRUE(Exists(installDir + "\\README.txt"));
    CloseHandle(held);
    EXPECT_EQ(Uninstall(), 0);
    EXPECT_FALSE(UninstallKeyExists());
}

// The setup registers the event source "drosmel": the installed program
// holds its message table, of the three types; an upgrade keeps it so,
// and the uninstaller removes it. The event viewer's way to a message,
// FormatMessage from the file that the key names, renders every event.
TEST_F(Setup, RegistersTheEventSourceAndTheUninstallerRemovesIt)
{
    ASSERT_FALSE(KeyExists(kEventSourceKey)) << "registered before the setup ran";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "installed" : "upgraded");
        ASSERT_EQ(Install(), 0);
        EXPECT_EQ(RegistryValue(kEventSourceKey, "EventMessageFile"), "(expandable) " + installDir + "\\drosmel.exe");
        EXPECT_EQ(RegistryValue(kEventSourceKey, "TypesSupported"), "7");
    }
    char file[MAX_PATH] = {};
    const std::string named = RegistryValue(kEventSourceKey, "EventMessageFile").substr(13);
    ASSERT_GT(ExpandEnvironmentStringsA(named.c_str(), file, sizeof file), 0u);
    HMODULE module = LoadLibraryExA(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << file;
    const std::vector<DWORD> ids = MessageIdsOf(module);
    EXPECT_GE(ids.size(), 20u);
    for (DWORD id : {static_cast<DWORD>(EVT_STARTED), static_cast<DWORD>(EVT_HOLDER_SILENT),
                     static_cast<DWORD>(EVT_START_FAILED)})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    for (DWORD id : ids) {
        const char* line = "the line of the log";
        const DWORD_PTR arguments[] = {reinterpret_cast<DWORD_PTR>(line)};
        char text[1024] = {};
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, id, 0, text, sizeof text,
                           reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(arguments)));
        EXPECT_NE(std::string(text, length).find(std::string(".\r\n") + line), std::string::npos) << id << ": " << text;
    }
    FreeLibrary(module);
    EXPECT_EQ(Uninstall(), 0);
    EXPECT_FALSE(KeyExists(kEventSourceKey));
}

// A switch with a wrong value, and one the setup does not know (a typo
// too), stops a silent setup with exit code 4 before it changes anything;
// so does one the uninstaller does not know, and a folder for _?= that
// holds no installation. A quoted folder is refused by NSIS itself, before
// the uninstaller's own code, with its exit code 2.
TEST_F(Setup, RefusesAWrongSwitch)
{
    // A letter no drive of this prefix has.
    const DWORD drives = GetLogicalDrives();
    char missing = 0;
    for (char letter = 'Z'; letter >= 'D' && !missing; --letter)
        if (!(drives & (1u << (letter - 'A')))) missing = letter;
    ASSERT_NE(missing, 0);
    for (const std::string& switches : {std::string("/LUMDRIVE="), std::string("/LUMDRIVE=1:"),
                                        std::string("/LUMDRIVE=DD"), std::string("/LUMDRIVE=") + missing + ":",
                                        std::string("/AUTOSTART /NOAUTOSTART"), std::string("/FOO"),
                                        std::string("/AUTOSTRAT"), std::string("/AUTOSTARTED"),
                                        std::string("/NORESTART /LUMDRIVES=C:"), std::string("AUTOSTART")}) {
        SCOPED_TRACE(switches);
        EXPECT_EQ(Install(switches), 4);
        EXPECT_FALSE(Exists(installDir));
        EXPECT_FALSE(UninstallKeyExists());
    }

    // Over an installation: an upgrade with a typo keeps what is installed.
    ASSERT_EQ(Install("/AUTOSTART"), 0);
    PutOlderProgramInPlace();
    EXPECT_EQ(Install("/NOAUTOSTRAT"), 4);
    EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE32"));
    EXPECT_TRUE(Exists(logon));
    MakeDirs(Drive() + "\\Elsewhere");
    const struct {
        std::string switches;
        long code;
    } uninstalls[] = {{"/S /FOO _?=" + installDir, 4},
                      {"/S /s2 _?=" + installDir, 4},
                      {"/S _?=" + Drive() + "\\Elsewhere", 4},
                      {"/S _?=\"" + installDir + "\"", 2}};
    for (const auto& [switches, code] : uninstalls) {
        SCOPED_TRACE(switches);
        EXPECT_EQ(RunAndWait(installDir + "\\uninstall.exe " + switches, 60000), code);
        EXPECT_TRUE(UninstallKeyExists());
        EXPECT_TRUE(InstalledProgramIs("DIST_PACKAGE32"));
        EXPECT_TRUE(Exists(menu + "\\" + kApp + ".lnk"));
    }
}

}  // namespace
