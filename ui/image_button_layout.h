// Where the image button puts its image, its text and its focus rectangle,
// as plain functions of sizes and state, so the arithmetic is testable with
// no window. CImageButton::DrawItem only paints what these return.
#pragma once
#include <windows.h>

// A coordinate of -1 means "centred on that axis".
constexpr int kCentred = -1;

// Resolves the -1 coordinates of pt for an object of cx x cy pixels in a
// client area of clientW x clientH. Halving rounds down, also below zero:
// an object 5 pixels larger than the client starts at -3.
POINT CenterInClient(POINT pt, int clientW, int clientH, int cx, int cy);

// Everything DrawItem needs to place the image and the text.
struct ButtonLayoutInput {
    int itemLeft = 0;            // left edge of the item rectangle
    int clientW = 0, clientH = 0;
    bool pressed = false;        // ODS_SELECTED: shift by one pixel
    bool autoLayout = true;
    POINT explicitImage = {kCentred, kCentred};
    POINT explicitText = {kCentred, kCentred};
    int imageMargin = 4;
    int textGap = 8;
    bool hasImage = false;
    SIZE image = {0, 0};
    bool hasText = false;
    SIZE text = {0, 0};          // measured extent of the whole text, ampersands included
};

// Top-left corners at which the image and the text are drawn, pressed shift
// and the text's one-pixel lift included. Only meaningful for the parts the
// input has (hasImage, hasText).
struct ButtonLayout {
    POINT image;
    POINT text;
};

ButtonLayout LayoutButton(const ButtonLayoutInput& in);

// The focus rectangle is the item rectangle shrunk on every side by this:
// a quarter of the smaller side, rounded down, at most 3.
int FocusInset(int width, int height);

// Whether a DrawItem call with this state and action draws (toggles) the
// focus rectangle, given the state of the call before it. The rectangle is
// drawn by XOR, so it must be drawn exactly when it has to appear or vanish.
bool ShouldDrawFocus(UINT itemState, UINT lastState, UINT itemAction);
