// Drives the real drosmel.exe from outside its process, as a user and the
// sibling programs would: starts \bin\drosmel.exe with the drive root as its
// current directory, finds its windows, reads its job list across the
// process boundary, presses its buttons, fills the edits of its dialogs,
// captures its windows from the screen and ends it. A process still running
// when the holder goes is ended by force.
#pragma once
#include <windows.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/harness/job_list_window.h"
#include "tests/harness/window_probe.h"

namespace testenv {

using namespace std::chrono_literals;

// The main window's title, as the program's string table holds it.
const std::string& MainWindowTitle();

class DrosmelProcess {
public:
    DrosmelProcess() = default;
    ~DrosmelProcess();
    DrosmelProcess(const DrosmelProcess&) = delete;
    DrosmelProcess& operator=(const DrosmelProcess&) = delete;

    // Starts the program (by default \bin\drosmel.exe of this drive) with
    // the drive root as current directory, unless another is given; false
    // when it cannot be started.
    bool Start(const std::string& program = {}, const std::string& currentDir = {});
    // Waits until the process shows its main window; null on time-out.
    HWND WaitForMainWindow(std::chrono::milliseconds limit = 15s);
    // Start() and WaitForMainWindow() together.
    HWND StartAndWait(const std::string& program = {}, const std::string& currentDir = {});
    // Starts \bin\drosmel.exe of this drive as StartAndWait does, but from
    // the host (tools/wine/traced.sh), with Wine's debug channels `channels`
    // (WINEDEBUG) written to the file `traceFile` of this drive, and waits
    // for its main window; null when none came. Wine hands back no process
    // started so: the process is the one that shows the window.
    HWND StartTracedAndWait(const std::string& traceFile, const std::string& channels,
                            const std::string& currentDir = {});

    HWND mainWindow() const { return m_main; }
    HWND jobList() const;
    DWORD processId() const { return m_info.dwProcessId; }
    bool Running() const;

    // Waits for the process to end; its exit code, or none on time-out.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds limit = 10s);
    // Presses Exit and waits for the end; true when the process ended.
    bool Exit(std::chrono::milliseconds limit = 10s);
    // Ends the process by force and waits for it.
    void Kill();
    // Sends the host signal `name` ("STOP", "CONT") to the program's Wine
    // process, as the host's kill does: a stopped program keeps its windows
    // and answers nothing until it is let go on. False when it was not sent.
    bool SignalOnHost(const char* name) const;

    // The job list, read across the process boundary.
    int RowCount() const;
    ListRow Row(int index) const;
    std::vector<ListRow> Rows() const;
    // The caption of the job list's frame.
    std::string FrameCaption() const;
    // Where row `index` shows its image, on the screen (LVM_GETITEMRECT
    // with LVIR_ICON); empty when it cannot be read.
    RECT RowImageRect(int index) const;
    // At least `count` rows, the newest one with all its texts set.
    bool WaitForRowCount(int count, std::chrono::milliseconds limit = 15s) const;

    // Makes `index` the only selected row (LVM_SETITEMSTATE).
    bool SelectRow(int index) const;
    // A left double-click on the row's first column, as the mouse sends it
    // to the list, which tells its parent NM_DBLCLK.
    bool DoubleClickRow(int index) const;

    // A top-level window of this process with exactly this title (one of
    // its dialogs); null on time-out.
    HWND WaitForWindow(const char* title, std::chrono::milliseconds limit = 10s) const;

private:
    void Close();

    PROCESS_INFORMATION m_info = {};
    HWND m_main = nullptr;
    std::string m_program;
};

// Row `index` of a list view of another process (`process` opened with
// the rights to read and write its memory), its first `columns` texts.
ListRow ReadListRowOf(HANDLE process, HWND list, int index, int columns);

// Copies the window's rectangle from the screen into a 24-bit bottom-up BMP
// called `name`, in %DROSMEL_SCREENSHOT_DIR% when set (the README's
// pictures are made from these), else in \shots on this drive. Returns the
// number of distinct colours captured (0 when nothing could be), so a test
// can see that the window was drawn.
size_t CaptureWindow(HWND window, const std::string& name);

}  // namespace testenv
