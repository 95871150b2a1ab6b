// The main window's own pixel sizes for the dialogs users get: at the
// design's base units the design's, and otherwise following the font's
// height (images) and width (margins), with the columns filling the list
// less its vertical scroll bar. The design's columns (729 pixels) are one
// pixel wider than the 96 DPI list beside its scroll bar, so there the
// Key/Module column gives up that pixel. The base units, list widths, scroll
// bars and text widths are those "MS Sans Serif" 8 gives at 96, 120, 144
// and 192 DPI; at 192 the font keeps its 144 DPI size, while the scroll bar
// grows.
#include <gtest/gtest.h>

#include "ui/dpi_scale.h"
#include "ui/image_button_layout.h"

namespace {

struct Case {
    int dpi;
    DialogBaseUnits units;
    int listWidth, scrollBar;
    int columns[kJobRowColumns];
    int statusImage, exitIcon, buttonIcon, logoCx, logoCy, margin, gap;
    int showLogfileText;   // the width of "Show Logfile" in the dialog's font
};

const Case kCases[] = {
    {96, {6, 13}, 745, 17, {120, 90, 82, 79, 166, 100, 91}, 13, 20, 18, 44, 22, 4, 8, 61},
    {120, {8, 16}, 994, 21, {160, 120, 110, 107, 221, 134, 121}, 16, 25, 22, 54, 27, 5, 11, 76},
    {144, {9, 20}, 1119, 26, {180, 135, 123, 120, 249, 150, 136}, 20, 31, 28, 68, 34, 6, 12, 91},
    {192, {9, 20}, 1119, 34, {179, 134, 122, 119, 247, 149, 135}, 20, 31, 28, 68, 34, 6, 12, 91},
};

TEST(DpiScale, EverySizeFollowsWhatTheDialogBecame)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dpi);
        const MainWindowSizes s = MainWindowSizesFor(c.units, c.listWidth, c.scrollBar);
        int total = 0;
        for (size_t column = 0; column < kJobRowColumns; ++column) {
            EXPECT_EQ(s.columnWidths[column], c.columns[column]) << column;
            total += s.columnWidths[column];
        }
        // A full list, with its vertical scroll bar, still shows every column.
        EXPECT_EQ(total, c.listWidth - c.scrollBar);
        EXPECT_EQ(s.statusImage, c.statusImage);
        EXPECT_EQ(s.exitIcon, c.exitIcon);
        EXPECT_EQ(s.buttonIcon, c.buttonIcon);
        EXPECT_EQ(s.logo.cx, c.logoCx);
        EXPECT_EQ(s.logo.cy, c.logoCy);
        EXPECT_EQ(s.imageMargin, c.margin);
        EXPECT_EQ(s.textGap, c.gap);
    }
}

// The Show Logfile button (70 x 16 dialog units) holds the most: its icon,
// the gap and its text stay inside the face, clear of the two-pixel frame.
TEST(DpiScale, TheShowLogfileIconAndTextStayInsideTheirButton)
{
    constexpr int kFrame = 2;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.dpi);
        const MainWindowSizes s = MainWindowSizesFor(c.units, c.listWidth, c.scrollBar);
        ButtonLayoutInput in;
        in.clientW = MulDiv(70, c.units.x, 4);
        in.clientH = MulDiv(16, c.units.y, 8);
        in.imageMargin = s.imageMargin;
        in.textGap = s.textGap;
        in.hasImage = true;
        in.image = {s.buttonIcon, s.buttonIcon};
        in.hasText = true;
        in.text = {c.showLogfileText, c.units.y};
        const ButtonLayout at = LayoutButton(in);
        EXPECT_GT(at.image.x, kFrame);
        EXPECT_GT(at.image.y, kFrame);
        EXPECT_LT(at.image.y + s.buttonIcon, in.clientH - kFrame);
        EXPECT_GT(at.text.x, at.image.x + s.buttonIcon);
        EXPECT_LT(at.text.x + c.showLogfileText, in.clientW - kFrame);
    }
}

}  // namespace
