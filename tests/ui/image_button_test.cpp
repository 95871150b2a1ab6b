// The owner-drawn image button: the placement arithmetic as a table with no
// window, then real buttons under Xvfb drawn into memory, where the focus
// rectangle's XOR toggles are seen in the pixels.
#include "ui/image_button.h"
#include "ui/image_button_layout.h"
#include "res/resource.h"

#include "framework/wnd.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- placement ---------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int clientW, clientH;
    bool autoLayout;
    // Read only when autoLayout is false. A coordinate of -1 asks for centring on that axis, and
    // any other value is the position itself. The automatic rows leave it at {0, 0} and still
    // expect the icon at x 4, so it has no effect there.
    POINT explicitImage;
    SIZE image;     // {0, 0}: no image
    SIZE text;      // {0, 0}: no text
    // Pressing moves the expected image and text one pixel right and one pixel down, after all
    // centring is done.
    bool pressed;
    // Left at {} for a part the row does not have; the test skips the comparison for that part.
    POINT wantImage, wantText;
};

// In the first row the icon's y is (24 - 18) / 2 = 3. The text area starts at 30, and a text 40
// wide leaves 100 - 30 - 40 = 30 free, half of which puts it at 45. One pixel more text leaves 29,
// which halves down to 14 and gives 44. A text too wide for the area stays at 30 instead of moving
// left over the icon. The text's y of 4 is one less than (24 - 13) / 2 = 5.
const LayoutCase kLayouts[] = {
    {"icon and text", 100, 24, true, {}, {18, 18}, {40, 13}, false, {4, 3}, {45, 4}},
    {"icon and text pressed", 100, 24, true, {}, {18, 18}, {40, 13}, true, {5, 4}, {46, 5}},
    {"text 41 wide: free 29 halves to 14", 100, 24, true, {}, {18, 18}, {41, 13}, false, {4, 3}, {44, 4}},
    {"text wider than its area starts at the area", 100, 24, true, {}, {18, 18}, {90, 13}, false, {4, 3}, {30, 4}},
    {"no image: text centred", 100, 24, true, {}, {0, 0}, {40, 13}, false, {}, {30, 4}},
    {"no image pressed", 100, 24, true, {}, {0, 0}, {40, 13}, true, {}, {31, 5}},
    {"image without text is centred", 100, 24, true, {}, {18, 18}, {0, 0}, false, {41, 3}, {}},
    {"logo centred explicitly", 80, 24, false, {-1, -1}, {44, 22}, {0, 0}, false, {18, 1}, {}},
    {"logo pressed", 80, 24, false, {-1, -1}, {44, 22}, {0, 0}, true, {19, 2}, {}},
    {"explicit position kept", 80, 24, false, {5, 7}, {44, 22}, {0, 0}, false, {5, 7}, {}},
    {"explicit x, centred y", 80, 24, false, {5, -1}, {44, 22}, {0, 0}, true, {6, 2}, {}},
    {"image wider than the client", 20, 20, false, {-1, 5}, {25, 10}, {0, 0}, false, {-3, 5}, {}},
};

TEST(ImageButtonLayout, PlacesImageAndText)
{
    for (const LayoutCase& c : kLayouts) {
        SCOPED_TRACE(c.name);
        // The margin and the gap are not set here, so the expected x values also depend on the
        // defaults that ButtonLayoutInput gives them.
        ButtonLayoutInput in;
        in.clientW = c.clientW;
        in.clientH = c.clientH;
        in.pressed = c.pressed;
        in.autoLayout = c.autoLayout;
        in.explicitImage = c.explicitImage;
        // A zero width in the table means the part is absent, which the layout learns from these
        // flags and not from the size.
        in.hasImage = c.image.cx > 0;
        in.image = c.image;
        in.hasText = c.text.cx > 0;
        in.text = c.text;
        const ButtonLayout out = LayoutButton(in);
        if (in.hasImage) {
            EXPECT_EQ(c.wantImage.x, out.image.x);
            EXPECT_EQ(c.wantImage.y, out.image.y);
        }
        if (in.hasText) {
            EXPECT_EQ(c.wantText.x, out.text.x);
            EXPECT_EQ(c.wantText.y, out.text.y);
        }
    }
}

TEST(ImageButtonLayout, CentringHalvesDownAndKeepsSetCoordinates)
{
    // The client area is w x h and the image cx x cy. Each axis of the input is judged by itself,
    // so one may be centred while the other is kept.
    struct Case { POINT in; int w, h, cx, cy; POINT want; };
    const Case cases[] = {
        {{-1, -1}, 20, 20, 25, 25, {-3, -3}},   // -5 halves to -3, not -2
        {{-1, -1}, 20, 20, 24, 21, {-2, -1}},
        {{-1, -1}, 80, 24, 44, 22, {18, 1}},
        {{-1, -1}, 81, 25, 44, 22, {18, 1}},    // odd space rounds down
        {{7, -1}, 100, 24, 18, 18, {7, 3}},
        {{-1, 0}, 100, 24, 18, 18, {41, 0}},
        {{-2, -5}, 100, 24, 18, 18, {-2, -5}},  // only -1 means centred
    };
    for (const Case& c : cases) {
        const POINT p = CenterInClient(c.in, c.w, c.h, c.cx, c.cy);
        EXPECT_EQ(c.want.x, p.x) << c.in.x << "," << c.in.y << " in " << c.w << "x" << c.h;
        EXPECT_EQ(c.want.y, p.y) << c.in.x << "," << c.in.y << " in " << c.w << "x" << c.h;
    }
}

TEST(ImageButtonLayout, FocusInsetIsAQuarterOfTheSmallerSideAtMostThree)
{
    // The inset is the smaller side divided by 4, rounded down and capped at 3: 40 x 10 gives 10 /
    // 4 = 2, 3 x 30 gives 0, and 100 x 24 would give 6 but stops at 3.
    struct Case { int w, h, want; };
    const Case cases[] = {{100, 24, 3}, {40, 10, 2}, {7, 30, 1}, {3, 30, 0}, {12, 12, 3}, {11, 50, 2}};
    for (const Case& c : cases) EXPECT_EQ(c.want, FocusInset(c.w, c.h)) << c.w << "x" << c.h;
}

TEST(ImageButtonLayout, FocusIsDrawnWhenItMustAppearOrVanish)
{
    const UINT F = ODS_FOCUS, D = ODS_DISABLED, S = ODS_SELECTED;
    // The rows add up to this order of decisions: a disabled button gets no rectangle; otherwise a
    // focus bit that differs between last and state gets one; otherwise only a focused button
    // does, and only when the action is more than a focus change.
    struct Case { const char* name; UINT state, last, action; bool want; };
    const Case cases[] = {
        {"focus-only, bit unchanged (set)", F, F, ODA_FOCUS, false},
        {"focus-only, bit unchanged (clear)", 0, 0, ODA_FOCUS, false},
        {"focus-only, gained", F, 0, ODA_FOCUS, true},
        {"focus-only, lost", 0, F, ODA_FOCUS, true},
        {"full drawing, focused", F, F, ODA_DRAWENTIRE, true},
        {"full drawing, not focused", 0, 0, ODA_DRAWENTIRE, false},
        {"full drawing, focus just lost", 0, F, ODA_DRAWENTIRE, true},
        {"selection change, focused and pressed", F | S, F, ODA_SELECT, true},
        {"selection change, unfocused", S, 0, ODA_SELECT, false},
        {"disabled and focused, full", D | F, 0, ODA_DRAWENTIRE, false},
        {"disabled, focus changed", D | F, 0, ODA_FOCUS, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.want, ShouldDrawFocus(c.state, c.last, c.action)) << c.name;
}

// --- real buttons ------------------------------------------------------------

// A 32-bit top-down memory canvas to draw into and read back.
class Canvas {
public:
    Canvas(int w, int h) : m_w(w), m_h(h)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        // A negative height puts the top row first in memory, so the pixel at x, y is word y * w +
        // x.
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(nullptr);
        // The bitmap owns the memory that m_bits points to, so the pointer is good only until the
        // bitmap is deleted and is never freed by itself.
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
    }
    ~Canvas()
    {
        // A bitmap must not be deleted while it is selected into a device context, so the old one
        // goes back in first.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    // A copy would release the same device context and bitmap a second time.
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    void Fill(COLORREF colour)
    {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all = {0, 0, m_w, m_h};
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    std::vector<uint32_t> Pixels() const
    {
        // GDI may hold drawing calls back in a batch. Without the flush, reading the memory
        // directly could miss the latest ones.
        GdiFlush();
        // At 32 bits a pixel the rows have no padding, so w * h words are the whole picture.
        return std::vector<uint32_t>(m_bits, m_bits + m_w * m_h);
    }
    // Gives a COLORREF, with red in the low byte, while Pixels() gives raw bitmap words with blue
    // there. Values from the two must not be compared with each other.
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }
    // The focus rectangle exactly as the button must draw it: the item
    // rectangle shrunk by the inset, XORed in.
    void ToggleFocus()
    {
        const int inset = FocusInset(m_w, m_h);
        RECT focus = {inset, inset, m_w - inset, m_h - inset};
        // DrawFocusRect inverts by XOR, so a second call with the same rectangle restores what was
        // there. On 100 x 24 the inset is 3 and the rectangle runs from (3, 3) to (97, 21).
        DrawFocusRect(m_dc, &focus);
    }

private:
    int m_w, m_h;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};

// Fills a canvas before a drawing call, so that pixels the call leaves alone can be recognised.
const COLORREF kSentinel = RGB(10, 200, 30);

// A parent window run by the framework, so WM_DRAWITEM reaches its button.
class ButtonHost {
public:
    ButtonHost()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ImageButtonTestHost";
        // The class stays registered for the life of the process, so this call fails for every
        // host after the first. The result is ignored because the existing registration serves
        // them as well.
        RegisterClassA(&wc);
        // Never shown: nothing here needs the screen, and a shown window
        // takes Wine seconds to destroy.
        m_window = CreateWindowExA(0, wc.lpszClassName, "host", WS_POPUP, 0, 0, 300, 200,
                                   nullptr, nullptr, wc.hInstance, nullptr);
        m_host.SubclassWindow(m_window);
    }
    // Destroying the parent also destroys the buttons that Add created in it.
    ~ButtonHost() { DestroyWindow(m_window); }
    ButtonHost(const ButtonHost&) = delete;
    ButtonHost& operator=(const ButtonHost&) = delete;

    // A BS_OWNERDRAW button of w x h with this text, bound to `button`.
    HWND Add(CImageButton& button, int id, const char* text, int w, int h)
    {
        // The id is both the control's identifier and its place in the column: id 1 sits at y 40
        // and id 2 at y 70. Two buttons in one host need different ids, or they overlap.
        HWND control = CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                       10, 10 + 30 * id, w, h, m_window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                       GetModuleHandleA(nullptr), nullptr);
        EXPECT_TRUE(button.SubclassWindow(control));
        return control;
    }

private:
    HWND m_window = nullptr;
    CWnd m_host;
};

// Calls DrawItem directly, without the parent or a message, so a test can choose any pair of
// action and state, including ones that do not match the real window's focus or enabled state.
void Draw(CImageButton& button, Canvas& canvas, UINT action, UINT state)
{
    DRAWITEMSTRUCT dis = {};
    dis.CtlType = ODT_BUTTON;
    dis.itemAction = action;
    dis.itemState = state;
    dis.hwndItem = button.m_hWnd;
    dis.hDC = canvas.dc();
    // The item rectangle comes from the button's window and not from the canvas, so the two must
    // be created with the same size.
    button.GetClientRect(&dis.rcItem);
    button.DrawItem(&dis);
}

// Two identical icon buttons: the one under test and a reference that is only
// ever drawn without focus, which gives the face a step must show.
class IconButtonPair {
public:
    static constexpr int W = 100, H = 24;

    IconButtonPair()
    {
        // Text, size and icon are the same for both, so any difference in pixels comes from the
        // state each was drawn with.
        m_host.Add(m_button, 1, "Settings", W, H);
        m_host.Add(m_reference, 2, "Settings", W, H);
        EXPECT_TRUE(m_button.SetButtonIcon(IDI_SETTINGS, 18, 18));
        EXPECT_TRUE(m_reference.SetButtonIcon(IDI_SETTINGS, 18, 18));
    }

    // What a call must leave on the canvas: for a focus-only call the
    // untouched canvas, otherwise a full drawing without focus; then the
    // focus rectangle when it is to be drawn.
    std::vector<uint32_t> Expected(UINT action, UINT state, bool focus)
    {
        Canvas c(W, H);
        c.Fill(kSentinel);
        // The focus bit is removed but the pressed and disabled bits stay. As the reference never
        // sees the focus bit, it has no change of focus to remember and draws no rectangle of its
        // own.
        if (action != ODA_FOCUS) Draw(m_reference, c, ODA_DRAWENTIRE, state & ~ODS_FOCUS);
        if (focus) c.ToggleFocus();
        return c.Pixels();
    }

    std::vector<uint32_t> Actual(UINT action, UINT state)
    {
        // The canvas is new for each call, but the focus state the button remembers carries over
        // from step to step. A rectangle that would erase an earlier one on the screen therefore
        // shows up here as a drawn one.
        Canvas c(W, H);
        c.Fill(kSentinel);
        Draw(m_button, c, action, state);
        return c.Pixels();
    }

    CImageButton& button() { return m_button; }

private:
    // Declared first, so its window exists before buttons are added, and it is destroyed last,
    // after both button objects.
    ButtonHost m_host;
    CImageButton m_button;
    CImageButton m_reference;
};

TEST(ImageButton, FocusRectangleFollowsStateAndAction)
{
    const UINT F = ODS_FOCUS, D = ODS_DISABLED, S = ODS_SELECTED;
    // The flag says whether the call toggles the rectangle, not whether the button has the focus
    // afterwards. Losing the focus is state 0 with the flag true, because the toggle is what
    // removes the rectangle.
    struct Step { UINT action, state; bool focus; };
    struct Case { const char* name; std::vector<Step> steps; };
    const Case cases[] = {
        {"first full drawing of a focused button", {{ODA_DRAWENTIRE, F, true}}},
        {"focus-only, bit unchanged: nothing", {{ODA_DRAWENTIRE, F, true}, {ODA_FOCUS, F, false}}},
        {"focus-only, unfocused and unchanged: nothing", {{ODA_DRAWENTIRE, 0, false}, {ODA_FOCUS, 0, false}}},
        {"focus gained, then lost, toggles", {{ODA_DRAWENTIRE, 0, false}, {ODA_FOCUS, F, true}, {ODA_FOCUS, 0, true}}},
        {"full drawing after the focus was lost", {{ODA_DRAWENTIRE, F, true}, {ODA_DRAWENTIRE, 0, true}}},
        {"selection change of a focused button, pressed and released",
         {{ODA_DRAWENTIRE, F, true}, {ODA_SELECT, F | S, true}, {ODA_SELECT, F, true}}},
        {"selection change unfocused", {{ODA_DRAWENTIRE, 0, false}, {ODA_SELECT, S, false}, {ODA_SELECT, 0, false}}},
        {"disabled never draws focus", {{ODA_DRAWENTIRE, 0, false}, {ODA_DRAWENTIRE, D | F, false},
                                        {ODA_FOCUS, D, false}, {ODA_FOCUS, D | F, false}}},
        // The disabled focus-only call draws nothing but is remembered: the
        // focus bit it carried counts as seen.
        {"disabled state is remembered", {{ODA_DRAWENTIRE, 0, false}, {ODA_FOCUS, D | F, false}, {ODA_FOCUS, F, false}}},
        {"disabled full drawing is remembered", {{ODA_DRAWENTIRE, 0, false}, {ODA_DRAWENTIRE, D | F, false},
                                                 {ODA_FOCUS, F, false}}},
    };
    for (const Case& c : cases) {
        IconButtonPair pair;   // fresh: no state remembered yet
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE(std::string(c.name) + ", step " + std::to_string(i + 1));
            // The order in which the two arguments are evaluated does not matter, since one draws
            // only the reference and the other only the tested button. Comparing inside
            // EXPECT_TRUE keeps a failure from printing 2400 pixel values.
            EXPECT_TRUE(pair.Expected(step.action, step.state, step.focus) == pair.Actual(step.action, step.state));
        }
    }
}

TEST(ImageButton, PressedShiftsTheIconByOnePixel)
{
    IconButtonPair pair;
    Canvas up(IconButtonPair::W, IconButtonPair::H), down(IconButtonPair::W, IconButtonPair::H);
    Draw(pair.button(), up, ODA_DRAWENTIRE, 0);
    Draw(pair.button(), down, ODA_DRAWENTIRE, ODS_SELECTED);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int iconPixels = 0;
    // The loops cover the 18 x 18 icon at its unpressed place (4, 3). Each of its pixels must
    // reappear one step right and down in the pressed drawing.
    for (int y = 3; y < 21; ++y) {
        for (int x = 4; x < 22; ++x) {
            EXPECT_EQ(up.At(x, y), down.At(x + 1, y + 1)) << x << "," << y;
            // Two blank faces would also match each other, so the pixels that differ from the face
            // are counted as proof of an icon.
            if (up.At(x, y) != face) ++iconPixels;
        }
    }
    EXPECT_GT(iconPixels, 50);   // the icon is really there
    // Left of the icon only the face.
    for (int y = 3; y < 21; ++y) EXPECT_EQ(face, up.At(3, y));
}

TEST(ImageButton, LogoWhiteBecomesTheFaceAndItsDisabledLookIsEmbossed)
{
    ButtonHost host;
    CImageButton logo;
    host.Add(logo, 1, "", 80, 24);
    // White is passed as the colour to be treated as transparent; the corner checks below depend
    // on it.
    ASSERT_TRUE(logo.SetButtonBitmaps(IDB_LOGO, 44, 22, RGB(255, 255, 255)));
    logo.SetImagePos(-1, -1);

    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    Canvas normal(80, 24);
    Draw(logo, normal, ODA_DRAWENTIRE, 0);
    // The bitmap sits at (18, 1): its white corners show the face.
    EXPECT_EQ(face, normal.At(18, 1));
    // The last pixel of the 44 x 22 bitmap, (61, 22), opposite the corner at (18, 1).
    EXPECT_EQ(face, normal.At(18 + 43, 1 + 21));
    // Counts pixels with some blue and little red, which leaves out pure black as well as light
    // colours.
    int dark = 0;
    for (int y = 1; y < 23; ++y)
        for (int x = 18; x < 62; ++x) dark += GetBValue(normal.At(x, y)) > 0 && GetRValue(normal.At(x, y)) < 64;
    EXPECT_GT(dark, 30);   // the navy letters

    // Disabled: only face, highlight and shadow, no logo colours.
    Canvas disabled(80, 24);
    Draw(logo, disabled, ODA_DRAWENTIRE, ODS_DISABLED);
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    int shaded = 0;
    // Stays inside the button's edge, which may have colours of its own.
    for (int y = 2; y < 22; ++y) {
        for (int x = 3; x < 77; ++x) {
            const COLORREF c = disabled.At(x, y);
            EXPECT_TRUE(c == face || c == shadow || c == light) << x << "," << y << " " << std::hex << c;
            shaded += c == shadow;
        }
    }
    // A drawing of nothing but face would pass the colour check above, so some shadow must be
    // present too.
    EXPECT_GT(shaded, 30);
}

TEST(ImageButton, LoadsReportFailureAndKeepTheOtherImage)
{
    ButtonHost host;
    CImageButton button;
    host.Add(button, 1, "Exit", 100, 24);
    // No resource has the number 4242, so both loads fail while the button has no image at all,
    // and the valid load after them must still work.
    EXPECT_FALSE(button.SetButtonIcon(4242, 20, 20));
    EXPECT_FALSE(button.SetButtonBitmaps(4242, 44, 22, RGB(255, 255, 255)));
    EXPECT_TRUE(button.SetButtonIcon(IDI_EXIT, 20, 20));
    // A failed bitmap load leaves the icon in place: the image still draws.
    EXPECT_FALSE(button.SetButtonBitmaps(4242, 44, 22, RGB(255, 255, 255)));
    Canvas c(100, 24);
    Draw(button, c, ODA_DRAWENTIRE, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    int iconPixels = 0;
    // The 20 x 20 icon lies at x 4 and y (24 - 20) / 2 = 2, which gives these bounds.
    for (int y = 2; y < 22; ++y)
        for (int x = 4; x < 24; ++x) iconPixels += c.At(x, y) != face;
    EXPECT_GT(iconPixels, 50);

    // The explicit position in force before is handed back.
    EXPECT_EQ(kCentred, button.SetImagePos(3, 4).x);
    // Returns the position set by the call just before, and puts both axes back to centred.
    const POINT before = button.SetImagePos(-1, -1);
    EXPECT_EQ(3, before.x);
    EXPECT_EQ(4, before.y);
}

// The real path: the platform button paints, the framework reflects the
// parent's WM_DRAWITEM to the button, with the state the platform derives.
TEST(ImageButton, ParentReflectsDrawItemWithThePlatformState)
{
    ButtonHost host;
    CImageButton logo, reference;
    HWND window = host.Add(logo, 1, "", 80, 24);
    host.Add(reference, 2, "", 80, 24);
    ASSERT_TRUE(logo.SetButtonBitmaps(IDB_LOGO, 44, 22, RGB(255, 255, 255)));
    ASSERT_TRUE(reference.SetButtonBitmaps(IDB_LOGO, 44, 22, RGB(255, 255, 255)));
    logo.SetImagePos(-1, -1);
    reference.SetImagePos(-1, -1);

    struct Case { const char* name; UINT state; bool focus; };
    const Case cases[] = {
        {"plain", 0, false},
        {"pressed", ODS_SELECTED, false},
        {"focused", ODS_FOCUS, true},
        {"disabled", ODS_DISABLED, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets the pressed, enabled and focus state anew, so nothing is left over from
        // the case before. Enabling comes before SetFocus because a disabled window cannot take
        // the focus.
        SendMessageA(window, BM_SETSTATE, (c.state & ODS_SELECTED) ? TRUE : FALSE, 0);
        EnableWindow(window, (c.state & ODS_DISABLED) ? FALSE : TRUE);
        if (c.state & ODS_FOCUS) SetFocus(window);
        else SetFocus(nullptr);

        Canvas printed(80, 24), expected(80, 24);
        printed.Fill(kSentinel);
        expected.Fill(kSentinel);
        // Makes the platform button paint into the canvas instead of the screen. For an
        // owner-drawn button that means a WM_DRAWITEM to the parent, whose state bits come from
        // the window itself and not from the test.
        SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(printed.dc()), PRF_CLIENT);
        // The reference is drawn directly with the state the platform is expected to report, so
        // equal pixels show that the message arrived and carried that state.
        Draw(reference, expected, ODA_DRAWENTIRE, c.state & ~ODS_FOCUS);
        if (c.focus) expected.ToggleFocus();
        EXPECT_TRUE(expected.Pixels() == printed.Pixels());
    }
}

}  // namespace
