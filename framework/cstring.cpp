// CString::LoadString reads the entry's own length from the string table,
// so no text is cut, whatever its length.
#include "framework/cstring.h"

#include "framework/resource_module.h"

BOOL CString::LoadString(UINT id)
{
    m_text.clear();
    const wchar_t* wide = nullptr;
    // With a zero capacity LoadStringW hands out a pointer into the resource
    // and the entry's length instead of copying.
    int wideLength = LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&wide), 0);
    if (wideLength <= 0 || !wide) return FALSE;
    int length = WideCharToMultiByte(CP_ACP, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return FALSE;
    m_text.resize(static_cast<size_t>(length));
    WideCharToMultiByte(CP_ACP, 0, wide, wideLength, &m_text[0], length, nullptr, nullptr);
    return TRUE;
}
