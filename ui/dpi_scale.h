// The pixel sizes the main window sets itself, taken from what its dialog
// became on this screen rather than from the DPI: the dialog font's base
// units and the job list's real width. The font does not grow by DPI / 96
// (a bitmap font has a few sizes only; under Wine "MS Sans Serif" 8 stops
// at its 144 DPI size), and the dialog's controls grow with the font, so a
// size that followed the DPI alone would outgrow its button or its list.
#pragma once
#include <windows.h>

#include "jobs/job_row.h"

// The pixels of 4 horizontal and of 8 vertical dialog units, as
// MapDialogRect gives them: the dialog font's average character width and
// its height.
struct DialogBaseUnits {
    int x;
    int y;
};

// The base units the design's pixel sizes were drawn for: "MS Sans Serif" 8
// at 96 DPI.
constexpr DialogBaseUnits kDesignBaseUnits = {6, 13};

struct MainWindowSizes {
    int columnWidths[kJobRowColumns];   // the job list's columns, in their order
    int statusImage;       // the status images, square
    int exitIcon;          // the Exit button's icon, square
    int buttonIcon;        // the Settings and Show Logfile icons, square
    SIZE logo;             // the logo on its button
    int imageMargin;       // the image buttons' margin before the image
    int textGap;           // and their gap between image and text
};

// The sizes for a dialog with these base units whose job list is listWidth
// pixels wide inside its border, with a vertical scroll bar scrollBarWidth
// wide. Images follow the font's height, as the buttons' and rows' heights
// do, and keep their shape; margins follow its width. The columns share the
// list's width less its vertical scroll bar in the design's proportions, as
// they do at 96 DPI, so a full list shows every column without a horizontal
// scroll bar.
MainWindowSizes MainWindowSizesFor(DialogBaseUnits units, int listWidth, int scrollBarWidth);

// The base units of a dialog window, from MapDialogRect.
DialogBaseUnits DialogBaseUnitsOf(HWND dialog);
