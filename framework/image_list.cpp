#include "framework/image_list.h"

CImageList& CImageList::operator=(CImageList&& other) noexcept
{
    if (this != &other) {
        DeleteImageList();
        m_hImageList = other.m_hImageList;
        other.m_hImageList = nullptr;
    }
    return *this;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow)
{
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, flags, initial, grow);
    return m_hImageList != nullptr;
}

int CImageList::Add(HICON icon)
{
    if (!m_hImageList || !icon) return -1;
    return ImageList_ReplaceIcon(m_hImageList, -1, icon);
}

int CImageList::GetImageCount() const
{
    return m_hImageList ? ImageList_GetImageCount(m_hImageList) : 0;
}

void CImageList::DeleteImageList()
{
    if (m_hImageList) ImageList_Destroy(m_hImageList);
    m_hImageList = nullptr;
}
