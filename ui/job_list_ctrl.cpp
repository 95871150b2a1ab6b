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

const CJobListCtrl::RowText* CJobListCtrl::TextsOf(int item) const
{
    LVITEMA data = {};
    data.mask = LVIF_PARAM;
    data.iItem = item;
    if (!GetItem(&data)) return nullptr;
    auto texts = m_rows.find(data.lParam);
    return texts == m_rows.end() ? nullptr : &texts->second;
}

const char* CJobListCtrl::ArchivePathOf(int item) const
{
    const RowText* texts = TextsOf(item);
    if (!texts) return nullptr;
    const char* path = PackedRowText(texts->data(), texts->size(), kPackedArchivePath);
    return path[0] != '\0' ? path : nullptr;
}

void CJobListCtrl::AnswerTextQuestion(NMLVDISPINFOA* question) const
{
    // The question names the item's data; a list view that left it out
    // is answered by the item's index.
    auto texts = m_rows.find(question->item.lParam);
    const RowText* found = texts != m_rows.end() ? &texts->second : TextsOf(question->item.iItem);
    AnswerRowText(question, found ? found->data() : nullptr, found ? found->size() : 0);
}

LRESULT CJobListCtrl::ShowRow(const JobRow* row)
{
    if (!row) return -1;
    HoldRedraw();
    const LPARAM key = ++m_lastKey;
    RowText texts{RowText::allocator_type(m_rowHeap)};
    PackRowTexts(*row, texts);
    m_rows.insert_or_assign(key, std::move(texts));
    const int index = InsertJobRow(m_hWnd, row->status, key);
    if (index < 0) m_rows.erase(key);
    return index;
}

LRESULT CJobListCtrl::DeleteRow(WPARAM wParam, LPARAM lParam)
{
    LVITEMA data = {};
    data.mask = LVIF_PARAM;
    data.iItem = static_cast<int>(wParam);
    const bool known = GetItem(&data) != FALSE;
    const LRESULT deleted = CListCtrl::WindowProc(LVM_DELETEITEM, wParam, lParam);
    if (deleted && known) m_rows.erase(data.lParam);
    return deleted;
}

LRESULT CJobListCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kShowRowMessage:
        return ShowRow(reinterpret_cast<const JobRow*>(lParam));
    case LVM_DELETEITEM:
        return DeleteRow(wParam, lParam);
    case LVM_DELETEALLITEMS: {
        const LRESULT deleted = CListCtrl::WindowProc(message, wParam, lParam);
        if (deleted) m_rows.clear();
        return deleted;
    }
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
