// The resources are linked into the executable, so the module is always the
// executable's own.
#include "framework/resource_module.h"

HINSTANCE AfxGetResourceHandle()
{
    return GetModuleHandleA(nullptr);
}

HINSTANCE AfxFindResourceHandle(LPCSTR, LPCSTR)
{
    return AfxGetResourceHandle();
}
