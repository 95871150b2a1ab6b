// What a test does with windows, of its own thread or of another process:
// serve this thread's messages, read and type texts, press buttons, and copy
// the screen's pixels.
#pragma once
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testenv {

// Dispatches every message waiting for this thread (and serves the sends
// of other threads).
void PumpPending();

// Serves this thread's messages until `done` holds or the time runs out;
// returns the last result.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Runs `work` on a second thread while this thread serves its messages, as
// the user-interface thread serves the watcher's sends; returns when done.
void RunOnWorkerWhilePumping(const std::function<void()>& work);

// A send that gives up after a few seconds on a hung window, so no test
// hangs on another process; 0 when it gave up (`answered` says which).
LRESULT SendWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* answered = nullptr);

// A window's whole text (a caption, or a control's text). Read with a send
// that gives up on a hung window, so it serves windows of any process.
std::string WindowText(HWND window);
std::string ItemText(HWND dialog, int id);
void SetItemText(HWND dialog, int id, const std::string& text);

// A visible top-level window of the process with exactly this title, other
// than `except`; null when there is none.
HWND FindProcessWindow(DWORD processId, const std::string& title, HWND except = nullptr);
// The same for a title that begins with `titleStart` (a wizard that names
// its page after its own).
HWND FindProcessWindowTitled(DWORD processId, const std::string& titleStart);
// A child window of `parent`, at any depth, of this window class whose text
// begins with `textStart`; null when there is none.
HWND FindChildWindow(HWND parent, const std::string& windowClass, const std::string& textStart);

// The click is posted, so a button that runs a modal dialog does not hold
// up the caller.
void PressButton(HWND dialog, int id);
bool WaitForWindowGone(HWND window, std::chrono::milliseconds limit = std::chrono::seconds(10));

// A rectangle of the screen as drawn, 24 bits a pixel, bottom row first,
// each row padded to four bytes: the layout of a BMP file.
struct ScreenPixels {
    BITMAPINFOHEADER header = {};
    int stride = 0;
    std::vector<unsigned char> bits;

    int width() const { return header.biWidth; }
    int height() const { return header.biHeight; }
    // Blue, green, red of the pixel at (x, y), y counted from the top.
    const unsigned char* At(int x, int y) const
    {
        return &bits[static_cast<size_t>(height() - 1 - y) * stride + static_cast<size_t>(x) * 3];
    }
};

// Empty (width 0) when the rectangle is empty or could not be copied.
ScreenPixels CaptureScreen(const RECT& onScreen);

}  // namespace testenv
