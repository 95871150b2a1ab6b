/*
 * Creates and fills an image list; Add needs an earlier successful Create and otherwise returns
 * -1.
 */
#include "framework/image_list.h"

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    m_hImageList.reset(ImageList_Create(cx, cy, flags, initial, grow));
    return m_hImageList ? TRUE : FALSE;
}

int CImageList::Add(HICON icon)
{
    if (!m_hImageList || !icon) return -1;
    return ImageList_ReplaceIcon(m_hImageList.get(), -1, icon);
}
