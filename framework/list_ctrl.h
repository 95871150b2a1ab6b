// CListCtrl: the list-view operations the windows use, as sends to the
// bound control.
#pragma once
#include <windows.h>
#include <commctrl.h>
#include "framework/wnd.h"

class CImageList;

class CListCtrl : public CWnd {
public:
    // A report column; its index, or -1.
    int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1);
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    // The next item after `start` (-1: from the top) with the LVNI_ flags, or -1.
    int GetNextItem(int start, int flags) const;
    // Fills the fields that item->mask names; text goes into item->pszText
    // (capacity item->cchTextMax), cut to fit.
    BOOL GetItem(LVITEMA* item) const;
    // Shows the image list (LVSIL_SMALL, LVSIL_NORMAL, ...); the list stays
    // the caller's. Returns the list shown before.
    HIMAGELIST SetImageList(CImageList* imageList, int which);
};
