#include "ui/image_button.h"

#include <commctrl.h>

#include "framework/app.h"
#include "ui/image_button_layout.h"

namespace {

// The bitmap resource with one colour replaced, stretched to cx x cy; null
// when either step fails.
HBITMAP LoadMappedBitmap(HINSTANCE module, UINT id, COLORMAP* map, int cx, int cy)
{
    HBITMAP mapped = CreateMappedBitmap(module, id, 0, map, 1);
    if (!mapped) return nullptr;
    HBITMAP copy = static_cast<HBITMAP>(CopyImage(mapped, IMAGE_BITMAP, cx, cy, LR_COPYDELETEORG));
    // CopyImage deletes the source only when the copy succeeded.
    if (!copy) DeleteObject(mapped);
    return copy;
}

}  // namespace

const MessageMap CImageButton::messageMap = MakeMessageMap(&CButton::messageMap);

CImageButton::CImageButton()
    : m_bAutoLayout(TRUE),
      m_ptImage{kCentred, kCentred},
      m_ptText{kCentred, kCentred},
      m_nImageMargin(4),
      m_nTextGap(8),
      m_sizeImage{0, 0},
      m_nLastState(0)
{
}

CImageButton::~CImageButton()
{
    m_hIcon.reset();
    m_hBitmap.reset();
    m_hBitmapDisabled.reset();
}

void CImageButton::Repaint()
{
    if (m_hWnd) Invalidate(TRUE);
}

BOOL CImageButton::SetButtonIcon(UINT nIconId, int cx, int cy)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(nIconId), RT_GROUP_ICON);
    m_hIcon.reset(static_cast<HICON>(
        LoadImageA(module, MAKEINTRESOURCEA(nIconId), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR)));
    if (!m_hIcon) return FALSE;
    m_sizeImage = {cx, cy};
    m_hBitmap.reset();   // the icon is drawn from now on
    Repaint();
    return TRUE;
}

BOOL CImageButton::SetButtonBitmaps(UINT nBitmapId, int cx, int cy, COLORREF crTransparent)
{
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEA(nBitmapId), RT_BITMAP);
    // The face colour is taken now; a later change of the system colours
    // does not re-map the bitmap.
    COLORMAP map = {crTransparent, GetSysColor(COLOR_BTNFACE)};
    m_hBitmap.reset(LoadMappedBitmap(module, nBitmapId, &map, cx, cy));
    map.to = RGB(255, 255, 255);
    m_hBitmapDisabled.reset(LoadMappedBitmap(module, nBitmapId, &map, cx, cy));
    if (!m_hBitmap || !m_hBitmapDisabled) return FALSE;
    m_sizeImage = {cx, cy};
    m_hIcon.reset();
    Repaint();
    return TRUE;
}

void CImageButton::SetMargins(int imageMargin, int textGap)
{
    m_nImageMargin = imageMargin;
    m_nTextGap = textGap;
    Repaint();
}

POINT CImageButton::SetImagePos(int x, int y)
{
    const POINT before = m_ptImage;
    m_ptImage = {x, y};
    m_bAutoLayout = FALSE;
    Repaint();
    return before;
}

void CImageButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    const UINT state = drawItem->itemState;
    HDC dc = drawItem->hDC;
    RECT r = drawItem->rcItem;
    const bool pressed = (state & ODS_SELECTED) != 0;
    const bool disabled = (state & ODS_DISABLED) != 0;
    const UINT look = disabled ? DSS_DISABLED : 0;

    if (drawItem->itemAction != ODA_FOCUS) {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

        RECT client = {};
        GetClientRect(&client);
        const CString text = GetWindowText();
        ButtonLayoutInput in;
        in.itemLeft = r.left;
        in.clientW = client.right - client.left;
        in.clientH = client.bottom - client.top;
        in.pressed = pressed;
        in.autoLayout = m_bAutoLayout != FALSE;
        in.explicitImage = m_ptImage;
        in.explicitText = m_ptText;
        in.imageMargin = m_nImageMargin;
        in.textGap = m_nTextGap;
        in.hasImage = HasImage();
        in.image = m_sizeImage;
        in.hasText = !text.IsEmpty();
        // Measured with its ampersands, though the prefix one is not drawn.
        if (in.hasText) GetTextExtentPoint32A(dc, text, text.GetLength(), &in.text);
        const ButtonLayout at = LayoutButton(in);

        if (in.hasImage) {
            if (m_hIcon) {
                DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(m_hIcon.get()), 0,
                           at.image.x, at.image.y, m_sizeImage.cx, m_sizeImage.cy, DST_ICON | look);
            } else {
                HBITMAP bitmap = disabled ? m_hBitmapDisabled.get() : m_hBitmap.get();
                DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(bitmap), 0,
                           at.image.x, at.image.y, m_sizeImage.cx, m_sizeImage.cy, DST_BITMAP | look);
            }
        }
        if (in.hasText) {
            DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(text.GetString()), 0,
                       at.text.x, at.text.y, 0, 0, DST_PREFIXTEXT | look);
        }
    }

    // XOR: drawn exactly when it has to appear or vanish, and afresh after
    // a full drawing repainted the face. The pressed shift does not move it.
    if (ShouldDrawFocus(state, m_nLastState, drawItem->itemAction)) {
        RECT focus = r;
        const int inset = FocusInset(r.right - r.left, r.bottom - r.top);
        InflateRect(&focus, -inset, -inset);
        DrawFocusRect(dc, &focus);
    }
    m_nLastState = state;
}
