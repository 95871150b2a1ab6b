// The module that holds the program's resources (dialog templates, strings,
// icons, bitmaps): the executable itself, in the program and in every test.
#pragma once
#include <windows.h>

HINSTANCE AfxGetResourceHandle();

// The module holding resource `name` of `type` (RT_GROUP_ICON, RT_BITMAP, ...).
HINSTANCE AfxFindResourceHandle(LPCSTR name, LPCSTR type);
