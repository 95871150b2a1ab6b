// CImageButton: the owner-drawn push button of the main window. It paints a
// push-button frame, one image (an icon, or a bitmap whose transparent
// colour became the button face), its window text beside or instead of the
// image, a one-pixel shift while pressed, a disabled look and a focus
// rectangle. Pressing, focus and enabling stay the platform button's; the
// template control carries BS_OWNERDRAW and the framework hands each
// WM_DRAWITEM of the parent back to DrawItem.
#pragma once
#include <windows.h>

#include "framework/button.h"
#include "base/unique_handle.h"

class CImageButton : public CButton {
public:
    CImageButton();
    ~CImageButton() override;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    void DrawItem(LPDRAWITEMSTRUCT drawItem) override;

    // Loads icon resource nIconId at cx x cy and makes this an icon button.
    BOOL SetButtonIcon(UINT nIconId, int cx, int cy);
    // Builds the normal bitmap (crTransparent mapped to the button face of
    // this moment) and the disabled one (mapped to white) from bitmap
    // resource nBitmapId, each stretched to cx x cy; makes this a bitmap button.
    BOOL SetButtonBitmaps(UINT nBitmapId, int cx, int cy, COLORREF crTransparent);
    // The margin before the image and the gap between image and text of the
    // automatic layout, in pixels (4 and 8 at 96 DPI).
    void SetMargins(int imageMargin, int textGap);
    // Switches image and text to explicit positions for good; -1 on an axis
    // centres on it. Returns the explicit image position held before.
    POINT SetImagePos(int x, int y);

private:
    bool HasImage() const { return m_hIcon || m_hBitmap; }
    void Repaint();

    BOOL m_bAutoLayout;
    POINT m_ptImage;
    POINT m_ptText;
    int m_nImageMargin;
    int m_nTextGap;
    UniqueIcon m_hIcon;
    UniqueBitmap m_hBitmap;
    UniqueBitmap m_hBitmapDisabled;
    SIZE m_sizeImage;
    UINT m_nLastState;
};
