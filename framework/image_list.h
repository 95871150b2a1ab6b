// CImageList: owns one image list and destroys it exactly once. A control
// that shows the list must not destroy it too (list views: the shared
// image-list style).
#pragma once
#include <windows.h>
#include <commctrl.h>

#include "base/unique_handle.h"

class CImageList {
public:
    CImageList() = default;

    // An empty list of cx x cy images (ImageList_Create flags), room for
    // `initial` images, growing by `grow`. Replaces a list held before.
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    // Appends the icon as the next image; its index, or -1.
    int Add(HICON icon);
    HIMAGELIST GetSafeHandle() const { return m_hImageList.get(); }

private:
    UniqueImageList m_hImageList;
};
