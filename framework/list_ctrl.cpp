/*
 * Turns each list operation into one synchronous message to the bound control, packing the
 * arguments into wParam, lParam or a structure and casting the reply back. Only GetItem reworks
 * the answer afterwards.
 */
#include "framework/list_ctrl.h"

#include "base/bounded_text.h"
#include "framework/image_list.h"

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width)
{
    LVCOLUMNA col = {};
    // A negative width leaves LVCF_WIDTH out of the mask, so the control ignores cx and the
    // default -1 is never taken as a width.
    col.mask = LVCF_FMT | LVCF_TEXT | LVCF_SUBITEM | (width >= 0 ? LVCF_WIDTH : 0);
    col.fmt = format;
    col.cx = width;
    col.pszText = const_cast<char*>(heading ? heading : "");
    col.iSubItem = column;
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col)));
}

int CListCtrl::GetItemCount() const
{
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
}

BOOL CListCtrl::DeleteItem(int item)
{
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(item)));
}

int CListCtrl::GetNextItem(int start, int flags) const
{
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start), MAKELPARAM(flags, 0)));
}

BOOL CListCtrl::GetItem(LVITEMA* item) const
{
    // Saved before the send because the control may replace pszText, and the comparison below
    // needs the caller's own pointer.
    char* buffer = item->pszText;
    BOOL ok = static_cast<BOOL>(SendMessage(LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(item)));
    // The control may answer with a pointer to its own text instead of
    // copying; the caller's buffer gets the text either way.
    if ((item->mask & LVIF_TEXT) && buffer && item->cchTextMax > 0 && item->pszText != buffer) {
        // A null pointer or the callback marker is not readable text, so the caller gets an empty
        // string.
        const char* text = item->pszText && item->pszText != LPSTR_TEXTCALLBACKA ? item->pszText : "";
        CopyText(buffer, static_cast<size_t>(item->cchTextMax), text);
        item->pszText = buffer;
    }
    return ok;
}

HIMAGELIST CListCtrl::SetImageList(CImageList* imageList, int which)
{
    HIMAGELIST handle = imageList ? imageList->GetSafeHandle() : nullptr;
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(handle)));
}
