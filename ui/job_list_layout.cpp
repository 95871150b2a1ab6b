#include "ui/job_list_layout.h"

#include <cstring>

#include "base/bounded_text.h"

const char* PackedRowText(const char* packed, size_t size, size_t index)
{
    size_t at = 0;
    for (; index > 0 && at < size; --index) at += std::strlen(packed + at) + 1;
    return at < size ? packed + at : "";
}

void AnswerRowText(NMLVDISPINFOA* question, const char* packed, size_t size)
{
    LVITEMA& item = question->item;
    if (!(item.mask & LVIF_TEXT) || !item.pszText || item.cchTextMax <= 0) return;
    const bool column = item.iSubItem >= 0 && static_cast<size_t>(item.iSubItem) < kJobRowColumns;
    const char* text = packed && column ? PackedRowText(packed, size, static_cast<size_t>(item.iSubItem)) : "";
    CopyText(item.pszText, static_cast<size_t>(item.cchTextMax), text);
}

int InsertJobRow(HWND list, JobStatus status, LPARAM itemData)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.lParam = itemData;
    item.iItem = 0;
    item.iSubItem = 0;
    item.pszText = LPSTR_TEXTCALLBACKA;
    item.iImage = StatusImage(status);
    const int index = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) return index;
    for (size_t column = 1; column < kJobRowColumns; ++column) {
        LVITEMA text = {};
        text.mask = LVIF_TEXT;
        text.iItem = index;
        text.iSubItem = static_cast<int>(column);
        text.pszText = LPSTR_TEXTCALLBACKA;
        SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&text));
    }
    return index;
}
