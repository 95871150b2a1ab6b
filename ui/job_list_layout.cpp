/*
 * Reads a row's texts out of its packed block and keeps a virtual list view's count and per-index
 * state in step with its rows. AnswerRowText finds its text through PackedRowText; AddTopRow reads
 * the old state, raises the count, then sets the state again one index further down.
 */
#include "ui/job_list_layout.h"

#include <cstring>
#include <vector>

#include "base/bounded_text.h"

const char* PackedRowText(const char* packed, size_t size, size_t index)
{
    size_t at = 0;
    // With "a", zero, "bc", zero (size 5), index 1 moves at to 2, which is "bc"; index 2 moves it
    // to 5, past the end.
    for (; index > 0 && at < size; --index) at += std::strlen(packed + at) + 1;
    return at < size ? packed + at : "";
}

void AnswerRowText(NMLVDISPINFOA* question, const char* packed, size_t size)
{
    LVITEMA& item = question->item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    // The archive path is packed right after the last column, so without this bound subitem 7
    // would show it.
    const bool column = item.iSubItem >= 0 && static_cast<size_t>(item.iSubItem) < kJobRowColumns;
    const char* text = packed && column ? PackedRowText(packed, size, static_cast<size_t>(item.iSubItem)) : "";
    CopyText(item.pszText, static_cast<size_t>(item.cchTextMax), text);
}

namespace {

void SetItemState(HWND list, int item, UINT state, UINT mask)
{
    LVITEMA change = {};
    change.state = state;
    change.stateMask = mask;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
}

}  // namespace

bool AddTopRow(HWND list)
{
    auto send = [list](UINT message, WPARAM wParam, LPARAM lParam) {
        return static_cast<int>(SendMessageA(list, message, wParam, lParam));
    };
    const int count = send(LVM_GETITEMCOUNT, 0, 0);
    // Mostly nothing is selected, and nothing is moved.
    std::vector<int> selected;
    if (send(LVM_GETSELECTEDCOUNT, 0, 0) > 0)
        for (int item = -1; (item = send(LVM_GETNEXTITEM, static_cast<WPARAM>(item), LVNI_SELECTED)) >= 0;)
            selected.push_back(item);
    const int focused = send(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    const int mark = send(LVM_GETSELECTIONMARK, 0, 0);
    if (!send(LVM_SETITEMCOUNT, static_cast<WPARAM>(count + 1), LVSICF_NOSCROLL)) return false;
    if (!selected.empty()) {
        // Item -1 means all items. With rows 0 and 1 selected, clearing first leaves 1 and 2
        // selected; otherwise the new row 0 would be too.
        SetItemState(list, -1, 0, LVIS_SELECTED);
        for (int item : selected) SetItemState(list, item + 1, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (focused >= 0) SetItemState(list, focused + 1, LVIS_FOCUSED, LVIS_FOCUSED);
    if (mark >= 0) send(LVM_SETSELECTIONMARK, 0, mark + 1);
    return true;
}

void KeepTopRows(HWND list, int count)
{
    SendMessageA(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
}
