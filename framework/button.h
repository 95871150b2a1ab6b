// CButton: a push button bound to a template control. An owner-drawn
// button overrides DrawItem, which the framework calls for every
// WM_DRAWITEM the parent window receives from this button (reflection by
// DRAWITEMSTRUCT::hwndItem); the parent need not know the button.
#pragma once
#include <windows.h>
#include "framework/wnd.h"

class CButton : public CWnd {
public:
    CButton() = default;
    ~CButton() override = default;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    // Paints the button as the DRAWITEMSTRUCT asks. This base draws nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};
