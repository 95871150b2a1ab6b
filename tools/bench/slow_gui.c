/* A GUI stand-in for a sibling program that is slow to reach its message
   loop: it does nothing for SLOW_GUI_MS (default 3000) milliseconds, then
   creates a window, serves messages for a moment and ends. WinExec, which
   waits until a started GUI program is idle, returns only once it serves
   its first messages. */
#include <windows.h>
#include <stdlib.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)previous;
    (void)commandLine;
    (void)show;
    char text[32];
    DWORD n = GetEnvironmentVariableA("SLOW_GUI_MS", text, sizeof text);
    DWORD delay = (n > 0 && n < sizeof text) ? (DWORD)strtoul(text, NULL, 10) : 3000;
    Sleep(delay);

    WNDCLASSA wc = {0};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = instance;
    wc.lpszClassName = "DrosmelBenchSlowGui";
    RegisterClassA(&wc);
    HWND window = CreateWindowA(wc.lpszClassName, "slow gui", WS_OVERLAPPED, 0, 0, 100, 100, NULL, NULL, instance,
                                NULL);
    SetTimer(window, 1, 500, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER) break;
        DispatchMessageA(&msg);
    }
    DestroyWindow(window);
    return 0;
}
