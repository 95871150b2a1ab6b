// The main window's own pixel sizes at the DPIs users run: at 96 exactly the
// design's, and in proportion at 120, 144 and 192.
#include <gtest/gtest.h>

#include "ui/dpi_scale.h"

namespace {

TEST(DpiScale, EverySizeTheWindowSetsGrowsWithTheDpi)
{
    const struct {
        int dpi;
        int columns[7];
        int statusImage, exitIcon, buttonIcon, logoCx, logoCy, margin, gap;
    } cases[] = {
        {96, {120, 90, 82, 80, 166, 100, 91}, 13, 20, 18, 44, 22, 4, 8},
        {120, {150, 113, 103, 100, 208, 125, 114}, 16, 25, 23, 55, 28, 5, 10},
        {144, {180, 135, 123, 120, 249, 150, 137}, 20, 30, 27, 66, 33, 6, 12},
        {192, {240, 180, 164, 160, 332, 200, 182}, 26, 40, 36, 88, 44, 8, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        const MainWindowSizes s = MainWindowSizesAt(c.dpi);
        for (int column = 0; column < 7; ++column) EXPECT_EQ(s.columnWidths[column], c.columns[column]) << column;
        EXPECT_EQ(s.statusImage, c.statusImage);
        EXPECT_EQ(s.exitIcon, c.exitIcon);
        EXPECT_EQ(s.buttonIcon, c.buttonIcon);
        EXPECT_EQ(s.logo.cx, c.logoCx);
        EXPECT_EQ(s.logo.cy, c.logoCy);
        EXPECT_EQ(s.imageMargin, c.margin);
        EXPECT_EQ(s.textGap, c.gap);
    }
}

}  // namespace
