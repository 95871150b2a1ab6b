#include "ui/job_list_ctrl.h"

#include <commctrl.h>

namespace {

// The list view's own timers have small ids; this one is the list's redraw.
constexpr UINT_PTR kRedrawTimer = 0x4452;
// The shortest timer there is: rows that arrive together (seven sends a
// row) are drawn once, and a single row still shows at once to the eye.
constexpr UINT kRedrawDelayMs = USER_TIMER_MINIMUM;

}  // namespace

void CJobListCtrl::HoldRedraw()
{
    if (!m_redrawHeld) {
        DefWindowProc(WM_SETREDRAW, FALSE, 0);
        m_redrawHeld = true;
    }
    SetTimer(kRedrawTimer, kRedrawDelayMs);
}

void CJobListCtrl::ReleaseRedraw()
{
    KillTimer(m_hWnd, kRedrawTimer);
    if (!m_redrawHeld) return;
    m_redrawHeld = false;
    DefWindowProc(WM_SETREDRAW, TRUE, 0);
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

LRESULT CJobListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case LVM_INSERTITEMA:
    case LVM_SETITEMA:
        HoldRedraw();
        break;
    case WM_TIMER:
        if (wParam == kRedrawTimer) {
            ReleaseRedraw();
            return 0;
        }
        break;
    default:
        break;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}
