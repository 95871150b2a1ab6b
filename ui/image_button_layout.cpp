#include "ui/image_button_layout.h"

#include <algorithm>

namespace {

// Halving as an arithmetic shift right: rounds toward minus infinity, where
// plain division would round -5 / 2 toward zero.
int HalveDown(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

}  // namespace

POINT CenterInClient(POINT pt, int clientW, int clientH, int cx, int cy)
{
    if (pt.x == kCentred) pt.x = HalveDown(clientW - cx);
    if (pt.y == kCentred) pt.y = HalveDown(clientH - cy);
    return pt;
}

ButtonLayout LayoutButton(const ButtonLayoutInput& in)
{
    const int d = in.pressed ? 1 : 0;
    ButtonLayout out = {{0, 0}, {0, 0}};

    if (in.hasImage) {
        POINT p;
        if (!in.autoLayout) p = in.explicitImage;
        else if (in.hasText) p = {in.itemLeft + in.imageMargin, kCentred};
        else p = {kCentred, kCentred};
        p = CenterInClient(p, in.clientW, in.clientH, in.image.cx, in.image.cy);
        out.image = {p.x + d, p.y + d};
    }

    if (in.hasText) {
        POINT p;
        if (!in.autoLayout) {
            p = in.explicitText;
        } else if (in.hasImage) {
            // Centred in the area right of the image; never further left than its start.
            const int free = in.clientW - in.textGap - in.image.cx - in.imageMargin - in.text.cx;
            p.x = in.textGap + std::max(0, free) / 2 + in.image.cx + in.imageMargin;
            p.y = kCentred;
        } else {
            p = {kCentred, kCentred};
        }
        // A vertically centred text sits one pixel higher: it looks centred then.
        const int lift = p.y == kCentred ? 1 : 0;
        p = CenterInClient(p, in.clientW, in.clientH, in.text.cx, in.text.cy);
        out.text = {p.x + d, p.y + d - lift};
    }
    return out;
}

int FocusInset(int width, int height)
{
    const int k = std::min(width, height);
    return std::min(k >= 0 ? k / 4 : 0, 3);
}

bool ShouldDrawFocus(UINT itemState, UINT lastState, UINT itemAction)
{
    if (itemState & ODS_DISABLED) return false;
    const bool focusChanged = ((itemState ^ lastState) & ODS_FOCUS) != 0;
    const bool fullDrawing = itemAction != ODA_FOCUS;
    return focusChanged || (fullDrawing && (itemState & ODS_FOCUS));
}
