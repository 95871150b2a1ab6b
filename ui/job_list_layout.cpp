#include "ui/job_list_layout.h"

#include <commctrl.h>

int InsertJobRow(HWND list, const JobRow& row, LPARAM itemData)
{
    const auto texts = ColumnTexts(row);
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.lParam = itemData;
    item.iItem = 0;
    item.iSubItem = 0;
    item.pszText = const_cast<char*>(texts[0]);
    item.iImage = StatusImage(row.status);
    const int index = static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) return index;
    for (size_t column = 1; column < texts.size(); ++column) {
        LVITEMA text = {};
        text.mask = LVIF_TEXT;
        text.iItem = index;
        text.iSubItem = static_cast<int>(column);
        text.pszText = const_cast<char*>(texts[column]);
        SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&text));
    }
    return index;
}
