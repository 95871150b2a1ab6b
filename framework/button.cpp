// CButton: WM_DRAWITEM reflected from the parent becomes DrawItem.
#include "framework/button.h"

const MessageMap CButton::messageMap = MakeMessageMap(&CWnd::messageMap);

void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
    // For WM_DRAWITEM, lParam points at the sender's DRAWITEMSTRUCT, which an override must not
    // keep after the message returns.
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *result = TRUE;
    return TRUE;
}
