#include "ui/dpi_scale.h"

int ScaleForDpi(int pixels, int dpi)
{
    return MulDiv(pixels, dpi, 96);
}

MainWindowSizes MainWindowSizesAt(int dpi)
{
    const int widths96[7] = {120, 90, 82, 80, 166, 100, 91};
    MainWindowSizes sizes = {};
    for (int column = 0; column < 7; ++column) sizes.columnWidths[column] = ScaleForDpi(widths96[column], dpi);
    sizes.statusImage = ScaleForDpi(13, dpi);
    sizes.exitIcon = ScaleForDpi(20, dpi);
    sizes.buttonIcon = ScaleForDpi(18, dpi);
    sizes.logo = {ScaleForDpi(44, dpi), ScaleForDpi(22, dpi)};
    sizes.imageMargin = ScaleForDpi(4, dpi);
    sizes.textGap = ScaleForDpi(8, dpi);
    return sizes;
}

int WindowDpi(HWND window)
{
    // GetDpiForWindow exists from Windows 10 1607 on; Windows 7 has the
    // system's DPI only.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && window) {
        if (const UINT dpi = getDpiForWindow(window)) return static_cast<int>(dpi);
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}
