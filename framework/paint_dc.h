// CPaintDC: BeginPaint in the constructor, EndPaint in the destructor.
#pragma once
#include <windows.h>
#include "framework/wnd.h"

class CPaintDC {
public:
    explicit CPaintDC(CWnd* wnd) : m_hWnd(wnd->m_hWnd) { m_hDC = BeginPaint(m_hWnd, &m_ps); }
    ~CPaintDC()
    {
        // A null DC means BeginPaint failed, so there is no painting to end.
        if (m_hDC) EndPaint(m_hWnd, &m_ps);
    }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;

    operator HDC() const { return m_hDC; }

    HDC m_hDC = nullptr;
    PAINTSTRUCT m_ps = {};

private:
    // Copied at construction, so EndPaint gets the same window even if the CWnd is detached
    // meanwhile.
    HWND m_hWnd;
};
