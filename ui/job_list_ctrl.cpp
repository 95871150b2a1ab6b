#include "ui/job_list_ctrl.h"

#include <commctrl.h>

#include "jobs/job_list_window.h"
#include "ui/job_list_layout.h"

namespace {

// The list view's own timers have small ids; this one is the list's redraw.
constexpr UINT_PTR kRedrawTimer = 0x4452;

}  // namespace

UINT RedrawDelayMs(ULONGLONG now, ULONGLONG lastChange, ULONGLONG lastDrawn)
{
    const ULONGLONG quiet = lastChange + kRedrawDelayMs;
    const ULONGLONG interval = lastDrawn + kRedrawIntervalMs;
    const ULONGLONG due = quiet > interval ? quiet : interval;
    return due > now ? static_cast<UINT>(due - now) : 0;
}

void CJobListCtrl::HoldRedraw()
{
    m_lastChange = GetTickCount64();
    if (m_redrawHeld) return;   // the timer is set; it looks at the last change
    DefWindowProc(WM_SETREDRAW, FALSE, 0);
    m_redrawHeld = true;
    SetTimer(kRedrawTimer, RedrawDelayMs(m_lastChange, m_lastChange, m_lastDrawn));
}

// The list is drawn a moment after its last change, so in a pause of the
// watcher's and not while it waits on its next row's sends, and at most
// once in kRedrawIntervalMs; until then the timer waits for what is left.
void CJobListCtrl::OnRedrawTimer()
{
    const UINT wait = RedrawDelayMs(GetTickCount64(), m_lastChange, m_lastDrawn);
    if (wait > 0) {
        SetTimer(kRedrawTimer, wait);
        return;
    }
    ReleaseRedraw();
}

void CJobListCtrl::ReleaseRedraw()
{
    KillTimer(m_hWnd, kRedrawTimer);
    if (!m_redrawHeld) return;
    m_redrawHeld = false;
    DefWindowProc(WM_SETREDRAW, TRUE, 0);
    RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    m_lastDrawn = GetTickCount64();
}

const char* CJobListCtrl::ArchivePathOf(int item) const
{
    return m_rows.ArchivePathOf(item);
}

LRESULT CJobListCtrl::ShowRow(const JobRow* row)
{
    if (!row) return -1;
    HoldRedraw();
    return ShowRowOnTop(m_hWnd, m_rows, *row);
}

void CJobListCtrl::KeepNewestRows(int count)
{
    if (count < 0) count = 0;
    if (static_cast<size_t>(count) >= m_rows.size()) return;
    // Drawn a moment later, as after a row: under Wine the list view would
    // repaint its scroll bar at once, and the trim would hold the window.
    HoldRedraw();
    m_rows.KeepNewest(static_cast<size_t>(count));
    KeepTopRows(m_hWnd, count);
}

// Whoever deletes a row, the list's own rows stay the view's.
LRESULT CJobListCtrl::DeleteRow(WPARAM wParam, LPARAM lParam)
{
    const LRESULT deleted = CListCtrl::WindowProc(LVM_DELETEITEM, wParam, lParam);
    if (deleted) m_rows.Remove(wParam);
    return deleted;
}

LRESULT CJobListCtrl::DeleteAllRows(WPARAM wParam, LPARAM lParam)
{
    const LRESULT deleted = CListCtrl::WindowProc(LVM_DELETEALLITEMS, wParam, lParam);
    if (deleted) m_rows.Clear();
    return deleted;
}

LRESULT CJobListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kShowRowMessage:
        return ShowRow(reinterpret_cast<const JobRow*>(lParam));
    case LVM_DELETEITEM:
        return DeleteRow(wParam, lParam);
    case LVM_DELETEALLITEMS:
        return DeleteAllRows(wParam, lParam);
    case WM_TIMER:
        if (wParam == kRedrawTimer) {
            OnRedrawTimer();
            return 0;
        }
        break;
    default:
        break;
    }
    return CListCtrl::WindowProc(message, wParam, lParam);
}
