// The pixel sizes the main window sets itself, at the window's DPI. Each is
// its size at 96 DPI scaled by dpi / 96, so at 96 DPI every size is the
// design's; the dialog templates' own sizes scale with their font.
#pragma once
#include <windows.h>

// pixels * dpi / 96, rounded to the nearest pixel.
int ScaleForDpi(int pixels, int dpi);

struct MainWindowSizes {
    int columnWidths[7];   // the job list's columns, 0 to 6
    int statusImage;       // the status images, square
    int exitIcon;          // the Exit button's icon, square
    int buttonIcon;        // the Settings and Show Logfile icons, square
    SIZE logo;             // the logo on its button
    int imageMargin;       // the image buttons' margin before the image
    int textGap;           // and their gap between image and text
};

MainWindowSizes MainWindowSizesAt(int dpi);

// The DPI the window is drawn at: the system's, or the window's own where
// the platform has one (Windows 10 and later).
int WindowDpi(HWND window);
