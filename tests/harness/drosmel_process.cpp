/*
 * Launches the program, finds its main window and works its job list through window messages and
 * memory allocated inside the target process. A start fills m_info and then m_main; the row and
 * button methods need both, and closing or restarting clears them together. Values come back by
 * polling with a time limit, since the other process runs at its own pace. List records are
 * written into the target, handled there by a send and read back, with a separate layout when the
 * target is 32-bit. Screen captures go to bitmap files and are judged by their number of colours.
 */
#include "tests/harness/drosmel_process.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>

#include "jobs/job_row.h"
#include "res/resource.h"
#include "tests/harness/test_env.h"

namespace testenv {

// The title the program gives its main window, from the program's own string
// table, so the tests look for the window the user sees.
const std::string& MainWindowTitle()
{
    // Loaded once, at the first call, and kept for the whole test run. Opening the module as a
    // data file gives access to its resources without running any of its code. If the module or
    // the string is missing, the title stays empty and the calling test records a failure.
    static const std::string title = [] {
        char text[256] = {};
        const std::string program = Drive() + "\\bin\\drosmel.exe";
        if (HMODULE module = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
            LoadStringA(module, IDS_MAIN_TITLE, text, sizeof text);
            FreeLibrary(module);
        }
        EXPECT_NE(text[0], '\0') << "no main window title in " << program;
        return std::string(text);
    }();
    return title;
}

namespace {

constexpr int kExitId = IDOK;
// Size of the text area in the target and of the local copy. The terminator counts, so a cell
// yields at most 4095 characters.
constexpr size_t kRemoteTextCapacity = 4096;

// A block of memory inside another process. List-view messages carry
// pointers that the platform does not carry across processes, so their
// records and text buffers must live in the list's own process.
class RemoteBuffer {
public:
    // The process handle is borrowed, not owned: it must stay open until the destructor has freed
    // the block. Allocation can fail, so callers check valid() before they use an address.
    RemoteBuffer(HANDLE process, size_t size)
        : m_process(process),
          m_address(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)),
          m_size(size)
    {
    }
    ~RemoteBuffer()
    {
        if (m_address) VirtualFreeEx(m_process, m_address, 0, MEM_RELEASE);
    }
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    bool valid() const { return m_address != nullptr; }
    char* at(size_t offset) const { return static_cast<char*>(m_address) + offset; }
    bool Write(size_t offset, const void* data, size_t size) const
    {
        SIZE_T done = 0;
        // Refuses a range that runs past the block, and counts a partial copy as a failure.
        return offset + size <= m_size && WriteProcessMemory(m_process, at(offset), data, size, &done) && done == size;
    }
    bool Read(size_t offset, void* data, size_t size) const
    {
        SIZE_T done = 0;
        return offset + size <= m_size && ReadProcessMemory(m_process, at(offset), data, size, &done) && done == size;
    }

private:
    HANDLE m_process;
    void* m_address;
    size_t m_size;
};

std::string ScreenshotDir()
{
    char dir[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA("DROSMEL_SCREENSHOT_DIR", dir, sizeof dir);
    // For a value that does not fit, the call returns the size needed, not the length copied. A
    // result of sizeof dir or more therefore means dir is unusable, and the fallback directory is
    // taken.
    if (n > 0 && n < sizeof dir) return dir;
    MakeDirs("\\shots");
    return "\\shots";
}

size_t CountColours(const ScreenPixels& pixels)
{
    std::set<unsigned> seen;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const unsigned char* p = pixels.At(x, y);
            // Packs three bytes into one number, so bytes 1, 2, 3 become 0x030201. Which byte is
            // which colour does not matter for counting distinct values.
            seen.insert(p[0] | (p[1] << 8) | (p[2] << 16));
        }
    }
    return seen.size();
}

void WriteBitmapFile(const std::string& path, const ScreenPixels& pixels)
{
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;   // "BM"
    // The pixels follow both headers directly: 14 bytes of file header plus the info header, so 54
    // with a 40-byte one.
    file.bfOffBits = sizeof file + sizeof pixels.header;
    file.bfSize = file.bfOffBits + pixels.header.biSizeImage;
    FILE* out = fopen(path.c_str(), "wb");
    if (!out) {
        ADD_FAILURE() << "cannot write " << path;
        return;
    }
    fwrite(&file, sizeof file, 1, out);
    fwrite(&pixels.header, sizeof pixels.header, 1, out);
    fwrite(pixels.bits.data(), 1, pixels.bits.size(), out);
    fclose(out);
}

}  // namespace

DrosmelProcess::~DrosmelProcess()
{
    // Kill needs the process handle, so it has to come before Close.
    if (Running()) Kill();
    Close();
}

// Wine runs a host program given by its path on Z: and hands back no
// process: the script tells how many processes it signalled in a file.
bool DrosmelProcess::SignalOnHost(const char* name) const
{
    char script[MAX_PATH] = {};
    char driveHost[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("DROSMEL_SIGNAL_SCRIPT", script, sizeof script);
    const DWORD m = GetEnvironmentVariableA("DROSMEL_TEST_DRIVE_HOST", driveHost, sizeof driveHost);
    // Zero means unset or empty, and a length of the buffer size or more means the value did not
    // fit. Either way no command can be built.
    if (n == 0 || n >= sizeof script || m == 0 || m >= sizeof driveHost || !Running()) {
        ADD_FAILURE() << "a host signal needs DROSMEL_SIGNAL_SCRIPT and DROSMEL_TEST_DRIVE_HOST, which tools/wine's "
                         "run_on_drive gives the program it runs, and a running program";
        return false;
    }
    const char kResult[] = "signal-result.txt";
    // The wait below takes any non-empty file as the answer, so a result left from an earlier
    // signal must be gone before the script runs.
    DeleteFileA((std::string("\\") + kResult).c_str());
    const std::string command = "Z:\\bin\\bash \"" + std::string(script) + "\" " + name + " \"" + m_program + "\" \"" +
                                driveHost + "/" + kResult + "\"";
    if (!Launch(command)) return false;
    std::string told;
    WaitUntil(
        [&] {
            // A file not yet there reads as empty, which keeps the wait going.
            told = ReadFileBytes(std::string("\\") + kResult).value_or("");
            return !told.empty();
        },
        20s);
    // Exactly one process must have been signalled. A count of 0 or 2, or no answer within 20
    // seconds, fails the test and returns false.
    EXPECT_EQ(told, "1\n") << "the Wine processes of " << m_program << " signalled " << name;
    return told == "1\n";
}

void DrosmelProcess::Close()
{
    if (m_info.hThread) CloseHandle(m_info.hThread);
    if (m_info.hProcess) CloseHandle(m_info.hProcess);
    // Clearing the handles makes a second Close harmless and lets Running() answer false.
    m_info = {};
    m_main = nullptr;
}

bool DrosmelProcess::Start(const std::string& path, const std::string& currentDir)
{
    // An object holds one process at a time. The old one is ended and its handles closed before
    // CreateProcessA overwrites m_info, or they would leak.
    if (Running()) Kill();
    Close();
    std::string root = Drive() + "\\";
    std::string program = path.empty() ? root + "bin\\drosmel.exe" : path;
    m_program = program;
    std::string commandLine = "\"" + program + "\"";
    // CreateProcessA takes the command line as a non-const pointer, so it gets a writable copy
    // with its own terminator.
    std::vector<char> command(commandLine.begin(), commandLine.end());
    command.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    const std::string directory = currentDir.empty() ? root : currentDir;
    return CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(),
                          &startup, &m_info) != 0;
}

// The window is looked for by title within this process only, and counts
// once it is visible: the dialog shows itself after its initialisation, so
// the job list then has its columns and images.
HWND DrosmelProcess::WaitForMainWindow(std::chrono::milliseconds limit)
{
    WaitUntil(
        [&] {
            m_main = FindProcessWindow(processId(), MainWindowTitle().c_str());
            // Also stops when the process has ended, so a start that exits at once returns null
            // without using up the limit.
            return m_main != nullptr || !Running();
        },
        limit);
    return m_main;
}

HWND DrosmelProcess::StartAndWait(const std::string& program, const std::string& currentDir)
{
    return Start(program, currentDir) ? WaitForMainWindow() : nullptr;
}

namespace {

// The processes that show a main window of drosmel now.
struct MainWindows {
    const std::string* title = nullptr;
    std::set<DWORD> processes;
    HWND newest = nullptr;   // of a process not in `known`
    const std::set<DWORD>* known = nullptr;
};

BOOL CALLBACK CollectMainWindow(HWND window, LPARAM context)
{
    auto* windows = reinterpret_cast<MainWindows*>(context);
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    // The comparison is exact, letter case included. TRUE continues the enumeration, so all
    // top-level windows are looked at.
    if (*windows->title != text || !IsWindowVisible(window)) return TRUE;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    windows->processes.insert(process);
    // The first enumeration has no known set and only gathers process ids; the second picks a
    // window whose process was not among them.
    if (windows->known && !windows->known->count(process)) windows->newest = window;
    return TRUE;
}

}  // namespace

HWND DrosmelProcess::StartTracedAndWait(const std::string& traceFile, const std::string& channels,
                                        const std::string& currentDir)
{
    if (Running()) Kill();
    Close();
    char script[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("DROSMEL_TRACED_SCRIPT", script, sizeof script);
    if (length == 0 || length >= sizeof script || HostDrive().empty()) {
        ADD_FAILURE() << "a traced start needs DROSMEL_TRACED_SCRIPT and DROSMEL_TEST_DRIVE_HOST, which tools/wine's "
                         "run_on_drive gives the program it runs";
        return nullptr;
    }
    // Must be taken before the launch: a drosmel already on screen would otherwise be mistaken for
    // the traced one.
    MainWindows before;
    before.title = &MainWindowTitle();
    EnumWindows(CollectMainWindow, reinterpret_cast<LPARAM>(&before));
    // A folder ending in a backslash would escape its closing quote: the
    // root is given as "X:\.".
    std::string directory = currentDir.empty() ? Drive() + "\\" : currentDir;
    if (directory.back() == '\\') directory += ".";
    // Wine runs a host program given by its path on Z:.
    const std::string command = "Z:\\bin\\bash \"" + std::string(script) + "\" \"" + HostPath(traceFile) + "\" \"" +
                                channels + "\" \"" + directory + "\" \"" + Drive() + "\\bin\\drosmel.exe\"";
    if (!Launch(command)) {
        ADD_FAILURE() << "cannot run " << command << " (error " << GetLastError() << ")";
        return nullptr;
    }
    MainWindows now;
    now.title = &MainWindowTitle();
    now.known = &before.processes;
    WaitUntil(
        [&] {
            now.processes.clear();
            EnumWindows(CollectMainWindow, reinterpret_cast<LPARAM>(&now));
            return now.newest != nullptr;
        },
        30s);
    if (!now.newest) return nullptr;
    // m_info is filled by hand here. There is no thread handle, which Close allows for.
    GetWindowThreadProcessId(now.newest, &m_info.dwProcessId);
    // The query right serves the exit code and the 32-bit check, the memory rights serve
    // RemoteBuffer, terminate serves Kill, and SYNCHRONIZE serves the waits in Running and
    // WaitForExit.
    m_info.hProcess = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | PROCESS_VM_OPERATION |
                                      PROCESS_VM_READ | PROCESS_VM_WRITE | SYNCHRONIZE,
                                  FALSE, m_info.dwProcessId);
    if (!m_info.hProcess) {
        ADD_FAILURE() << "cannot open the traced drosmel's process (error " << GetLastError() << ")";
        m_info = {};
        return nullptr;
    }
    m_main = now.newest;
    return m_main;
}

HWND DrosmelProcess::jobList() const
{
    return m_main ? GetDlgItem(m_main, IDC_JOB_LIST) : nullptr;
}

bool DrosmelProcess::Running() const
{
    // A wait of zero only polls: a process handle is signalled once its process has ended, so a
    // time-out means it still runs.
    return m_info.hProcess && WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> DrosmelProcess::WaitForExit(std::chrono::milliseconds limit)
{
    if (!m_info.hProcess) return std::nullopt;
    if (WaitForSingleObject(m_info.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
    // Read only after the wait has succeeded, so the code is final and not the still-active
    // placeholder.
    DWORD code = 0;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

bool DrosmelProcess::Exit(std::chrono::milliseconds limit)
{
    if (!m_main) return false;
    PressButton(m_main, kExitId);
    return WaitForExit(limit).has_value();
}

void DrosmelProcess::Kill()
{
    if (!m_info.hProcess) return;
    TerminateProcess(m_info.hProcess, 1);
    // TerminateProcess returns before the process is gone. The handle stays open, so WaitForExit
    // can still report exit code 1 until Close.
    WaitForSingleObject(m_info.hProcess, 5000);
}

int DrosmelProcess::RowCount() const
{
    HWND list = jobList();
    return list ? static_cast<int>(SendWithin(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

namespace {

// LVITEMA as a 32-bit list view reads it: the same fields, the pointers 32
// bits wide. A 32-bit drosmel.exe is read with this record.
struct LvItem32 {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    // At byte 20 here, but at byte 24 in a 64-bit LVITEMA because of pointer alignment. From this
    // field on the two layouts differ.
    uint32_t pszText;
    int cchTextMax;
    int iImage;
    uint32_t lParam;
    int iIndent;
    int iGroupId;
    UINT cColumns;
    uint32_t puColumns;
    uint32_t piColFmt;
    int iGroup;
};

bool IsThirtyTwoBit(HANDLE process)
{
    BOOL wow64 = FALSE;
    // False also for a 32-bit process on 32-bit Windows, where LVITEMA itself already has the
    // narrow layout. A failed query counts as not narrow.
    return IsWow64Process(process, &wow64) && wow64;
}

}  // namespace

ListRow ReadListRowOf(HANDLE process, HWND list, int index, int columns)
{
    ListRow row;
    const bool narrow = IsThirtyTwoBit(process);
    const size_t record = narrow ? sizeof(LvItem32) : sizeof(LVITEMA);
    // One block holds both parts: the item record at offset 0 and the text right behind it, at
    // offset record.
    RemoteBuffer remote(process, record + kRemoteTextCapacity);
    if (!list || !remote.valid()) return row;
    for (int sub = 0; sub < columns; ++sub) {
        // The image belongs to the row, so it is asked for once, with column 0.
        const UINT mask = LVIF_TEXT | (sub == 0 ? LVIF_IMAGE : 0);
        const char empty = '\0';
        // Empties the text first, so a send that brings nothing gives an empty column rather than
        // the previous column's text.
        remote.Write(record, &empty, 1);
        if (narrow) {
            LvItem32 item = {};
            item.mask = mask;
            item.iItem = index;
            item.iSubItem = sub;
            // The address lies in a 32-bit process, so it fits in 32 bits and the cast loses
            // nothing.
            item.pszText = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(remote.at(record)));
            item.cchTextMax = static_cast<int>(kRemoteTextCapacity);
            remote.Write(0, &item, sizeof item);
        } else {
            LVITEMA item = {};
            item.mask = mask;
            item.iItem = index;
            item.iSubItem = sub;
            item.pszText = remote.at(record);
            item.cchTextMax = static_cast<int>(kRemoteTextCapacity);
            remote.Write(0, &item, sizeof item);
        }
        SendWithin(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.at(0)));

        char text[kRemoteTextCapacity] = {};
        remote.Read(record, text, sizeof text);
        // Guarantees an end to the string before it is copied into the row.
        text[sizeof text - 1] = '\0';
        if (sub == 0) {
            if (narrow) {
                LvItem32 item = {};
                remote.Read(0, &item, sizeof item);
                row.image = item.iImage;
            } else {
                LVITEMA item = {};
                remote.Read(0, &item, sizeof item);
                row.image = item.iImage;
            }
        }
        row.columns.push_back(text);
    }
    return row;
}

ListRow DrosmelProcess::Row(int index) const
{
    return ReadListRowOf(m_info.hProcess, jobList(), index, static_cast<int>(kJobRowColumns));
}

RECT DrosmelProcess::RowImageRect(int index) const
{
    // LVM_GETITEMRECT takes its request in the left field: the code for the wanted part goes in,
    // and the rectangle comes back in the same record.
    RECT rect = {LVIR_ICON, 0, 0, 0};
    HWND list = jobList();
    RemoteBuffer remote(m_info.hProcess, sizeof rect);
    if (!list || !remote.valid() || !remote.Write(0, &rect, sizeof rect) ||
        !SendWithin(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(remote.at(0))) ||
        !remote.Read(0, &rect, sizeof rect))
        return RECT{};
    // The list answers in its own client coordinates. The RECT is passed as two points, its top
    // left and bottom right corners, to turn them into screen coordinates.
    MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

std::vector<ListRow> DrosmelProcess::Rows() const
{
    std::vector<ListRow> rows;
    const int count = RowCount();
    for (int i = 0; i < count; ++i) rows.push_back(Row(i));
    return rows;
}

// A send of WM_GETTEXT, which carries its text across processes.
std::string DrosmelProcess::FrameCaption() const
{
    return m_main ? ItemText(m_main, IDC_JOB_FRAME) : std::string();
}

// The watcher inserts a row with its image and date, then sets its other
// texts one send at a time, so the newest row is read until it holds still.
bool DrosmelProcess::WaitForRowCount(int count, std::chrono::milliseconds limit) const
{
    if (!WaitUntil([&] { return RowCount() >= count; }, limit)) return false;
    // Row 0 is taken as the newest. Each change restarts a quiet period of 200 ms, so a change
    // after 150 ms means waiting 200 ms more. A row that keeps changing is given up after 5
    // seconds, still with true, since the count was reached.
    ListRow last = Row(0);
    auto stillSince = std::chrono::steady_clock::now();
    const auto deadline = stillSince + 5s;
    while (std::chrono::steady_clock::now() - stillSince < 200ms && std::chrono::steady_clock::now() < deadline) {
        Sleep(20);
        ListRow now = Row(0);
        if (now.columns != last.columns || now.image != last.image) {
            last = std::move(now);
            stillSince = std::chrono::steady_clock::now();
        }
    }
    return true;
}

bool DrosmelProcess::SelectRow(int index) const
{
    HWND list = jobList();
    RemoteBuffer remote(m_info.hProcess, sizeof(LVITEMA));
    if (!list || !remote.valid()) return false;
    // The native record serves a 32-bit list too: this message uses only state and stateMask, at
    // bytes 12 and 16 in both layouts, ahead of the first pointer.
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // Item -1 stands for every row: all deselected first.
    remote.Write(0, &item, sizeof item);
    SendWithin(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(remote.at(0)));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    remote.Write(0, &item, sizeof item);
    return SendWithin(list, LVM_SETITEMSTATE, index, reinterpret_cast<LPARAM>(remote.at(0))) != 0;
}

bool DrosmelProcess::DoubleClickRow(int index) const
{
    HWND list = jobList();
    RemoteBuffer remote(m_info.hProcess, sizeof(RECT));
    if (!list || !remote.valid()) return false;
    RECT rect = {};
    rect.left = LVIR_LABEL;
    remote.Write(0, &rect, sizeof rect);
    if (!SendWithin(list, LVM_GETITEMRECT, index, reinterpret_cast<LPARAM>(remote.at(0)))) return false;
    remote.Read(0, &rect, sizeof rect);
    // Four pixels inside the label's left edge, at mid-height: a label from top 20 to bottom 38 is
    // hit at 29. Mouse messages take client coordinates, as the list returned them, so no mapping
    // is needed.
    const LPARAM point = MAKELPARAM(rect.left + 4, (rect.top + rect.bottom) / 2);
    // Posted, not sent, so this call returns at once even if the double-click opens a modal dialog
    // in the program.
    PostMessageA(list, WM_LBUTTONDBLCLK, MK_LBUTTON, point);
    PostMessageA(list, WM_LBUTTONUP, 0, point);
    return true;
}

HWND DrosmelProcess::WaitForWindow(const char* title, std::chrono::milliseconds limit) const
{
    HWND found = nullptr;
    WaitUntil(
        [&] {
            found = FindProcessWindow(m_info.dwProcessId, title);
            return found != nullptr;
        },
        limit);
    return found;
}

// Copied from the screen rather than asked of the window, so the picture
// holds the frame and caption as drawn.
size_t CaptureWindow(HWND window, const std::string& name)
{
    RECT r;
    if (!GetWindowRect(window, &r)) return 0;
    const ScreenPixels pixels = CaptureScreen(r);
    // No pixels means no file is written, and the caller sees 0 colours.
    if (pixels.width() == 0) return 0;
    WriteBitmapFile(ScreenshotDir() + "\\" + name, pixels);
    return CountColours(pixels);
}

}  // namespace testenv
