/*
 * Loads string-table text straight into the string's own storage, uncut.
 */
#include "framework/cstring.h"

#include "base/resource_text.h"

BOOL CString::LoadString(UINT id)
{
    return LoadResourceString(id, m_text) ? TRUE : FALSE;
}
