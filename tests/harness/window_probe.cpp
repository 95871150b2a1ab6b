/*
 * Drives and inspects windows through Win32 messages and copies screen pixels. Text reads and
 * writes go through one send with a time limit, so a window that stops answering costs a bounded
 * wait and then reads as empty. The finders pass a search record on their own stack through the
 * enumeration callbacks, which fill in the first match and stop. The pumping functions must run on
 * the thread that owns the windows, since a thread can only take messages from its own queue.
 */
#include "tests/harness/window_probe.h"

#include <atomic>
#include <thread>

#include "tests/harness/test_env.h"

namespace testenv {

namespace {

// The limit holds for one send, so WindowText, which sends twice, can take up to double this.
constexpr UINT kSendTimeoutMs = 5000;

}  // namespace

LRESULT SendWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* answered)
{
    DWORD_PTR result = 0;
    // The return value tells only whether the window answered; its answer arrives in `result`. An
    // answered 0 and a timeout therefore both return 0, and only `answered` separates them.
    const LRESULT ok = SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result);
    if (answered) *answered = ok != 0;
    return ok ? static_cast<LRESULT>(result) : 0;
}

void PumpPending()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // One last look after the deadline, so a condition that came true during the final wait
        // still counts.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        PumpPending();
        // Wakes at once for new input, but after 10 ms at the latest, because `done` may turn true
        // without any message arriving.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void RunOnWorkerWhilePumping(const std::function<void()>& work)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
    });
    // The limit is so long that the worker's end is what normally stops the pumping; joining
    // straight away would block any send from the worker to this thread's windows.
    PumpUntil([&] { return done.load(); }, std::chrono::hours(24));
    worker.join();
}

// WM_GETTEXT and WM_SETTEXT carry their text across processes.
std::string WindowText(HWND window)
{
    if (!window) return std::string();
    const LRESULT length = SendWithin(window, WM_GETTEXTLENGTH, 0, 0);
    // WM_GETTEXT counts the terminating null in its size: a length of 5 needs a buffer of 6, and
    // the 5 copied characters become the final size.
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    const LRESULT copied = SendWithin(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(copied > 0 && static_cast<size_t>(copied) < text.size() ? copied : 0));
    return text;
}

std::string ItemText(HWND dialog, int id)
{
    return WindowText(GetDlgItem(dialog, id));
}

void SetItemText(HWND dialog, int id, const std::string& text)
{
    SendWithin(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

namespace {

struct WindowSearch {
    DWORD processId;
    const std::string* title;
    bool wholeTitle;
    const std::string* windowClass;
    HWND except;
    HWND found;
};

bool TitleMatches(HWND window, const WindowSearch& search)
{
    const std::string text = WindowText(window);
    return search.wholeTitle ? text == *search.title : text.rfind(*search.title, 0) == 0;
}

BOOL CALLBACK MatchProcessWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // The cheap tests come before the title, which costs sends to the window. TRUE continues the
    // enumeration, FALSE ends it.
    if (owner != search->processId || window == search->except || !IsWindowVisible(window)) return TRUE;
    if (!TitleMatches(window, *search)) return TRUE;
    search->found = window;
    return FALSE;
}

BOOL CALLBACK MatchChildWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    if (lstrcmpiA(name, search->windowClass->c_str()) != 0) return TRUE;
    if (!TitleMatches(window, *search)) return TRUE;
    search->found = window;
    return FALSE;
}

}  // namespace

HWND FindProcessWindow(DWORD processId, const std::string& title, HWND except)
{
    WindowSearch search = {processId, &title, true, nullptr, except, nullptr};
    EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindProcessWindowTitled(DWORD processId, const std::string& titleStart)
{
    WindowSearch search = {processId, &titleStart, false, nullptr, nullptr, nullptr};
    EnumWindows(MatchProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindChildWindow(HWND parent, const std::string& windowClass, const std::string& textStart)
{
    // MatchChildWindow reads neither the process nor `except`, so both stay blank here.
    WindowSearch search = {0, &textStart, false, &windowClass, nullptr, nullptr};
    EnumChildWindows(parent, MatchChildWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void PressButton(HWND dialog, int id)
{
    PostMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

bool WaitForWindowGone(HWND window, std::chrono::milliseconds limit)
{
    return WaitUntil([&] { return !IsWindow(window); }, limit);
}

ScreenPixels CaptureScreen(const RECT& onScreen)
{
    ScreenPixels pixels;
    const int width = onScreen.right - onScreen.left;
    const int height = onScreen.bottom - onScreen.top;
    if (width <= 0 || height <= 0) return pixels;

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rounds the row up to a multiple of four: 5 pixels take 15 bytes, and (15 + 3) & ~3 gives 16.
    const int stride = (width * 3 + 3) & ~3;
    header.biSizeImage = static_cast<DWORD>(stride * height);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, onScreen.left, onScreen.top, SRCCOPY | CAPTUREBLT)) {
            // GDI may batch drawing calls, so the copy must be flushed before the bitmap's memory
            // is read directly.
            GdiFlush();
            pixels.header = header;
            pixels.stride = stride;
            const unsigned char* begin = static_cast<const unsigned char*>(bits);
            pixels.bits.assign(begin, begin + header.biSizeImage);
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memory, old);
    }
    if (bitmap) DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

}  // namespace testenv
