/*
 * Turns what a dialog became on this screen into pixel sizes: DialogBaseUnitsOf measures the base
 * units, and MainWindowSizesFor scales images and margins by them and divides the list's width
 * among the columns.
 */
#include "ui/dpi_scale.h"

#include "ui/job_list_layout.h"

namespace {

int ScaleWidth(int pixels, DialogBaseUnits units) { return MulDiv(pixels, units.x, kDesignBaseUnits.x); }
int ScaleHeight(int pixels, DialogBaseUnits units) { return MulDiv(pixels, units.y, kDesignBaseUnits.y); }

}  // namespace

MainWindowSizes MainWindowSizesFor(DialogBaseUnits units, int listWidth, int scrollBarWidth)
{
    MainWindowSizes sizes = {};
    int designTotal = 0;
    for (const JobColumn& column : kJobColumns) designTotal += column.width96;
    const int available = listWidth - scrollBarWidth;
    // Each column ends where its share of the design's total ends, rounded:
    // the widths add up to the available width exactly.
    int designEnd = 0;
    int end = 0;
    for (size_t column = 0; column < kJobRowColumns; ++column) {
        designEnd += kJobColumns[column].width96;
        // With 1000 pixels available and a design total of 729, the first end is 165 and the
        // second (210) is 288, so the second column gets 123; the last end is exactly 1000.
        const int nextEnd = MulDiv(designEnd, available, designTotal);
        sizes.columnWidths[column] = nextEnd - end;
        end = nextEnd;
    }
    sizes.statusImage = ScaleHeight(13, units);
    sizes.exitIcon = ScaleHeight(20, units);
    sizes.buttonIcon = ScaleHeight(18, units);
    sizes.logo = {ScaleHeight(44, units), ScaleHeight(22, units)};
    sizes.imageMargin = ScaleWidth(4, units);
    sizes.textGap = ScaleWidth(8, units);
    return sizes;
}

DialogBaseUnits DialogBaseUnitsOf(HWND dialog)
{
    // With left and top zero, right and bottom come back as the base units; on failure the
    // design's own leave images and margins unscaled.
    RECT units = {0, 0, 4, 8};
    if (!MapDialogRect(dialog, &units)) return kDesignBaseUnits;
    return {units.right, units.bottom};
}
