// CWnd: attaching objects to windows, subclassing, and the dispatch of a
// subclassed window's messages. No C++ exception leaves the window procedure.
#include "framework/wnd.h"

#include <unordered_map>

#include "base/srw_guard.h"
#include "framework/app.h"
#include "framework/data_exchange.h"

const char kOldWndProcProperty[] = "AfxOldWndProc423";

namespace {

// Which C++ object each attached window has, in this process. Every message
// of a subclassed window looks it up; a window property would cost a round
// trip to Wine's server for each, the map none. Made once and never
// destroyed, so that windows detached during the program's exit still find
// it.
SRWLOCK g_objectsLock = SRWLOCK_INIT;
std::unordered_map<HWND, CWnd*>& Objects()
{
    static auto* objects = new std::unordered_map<HWND, CWnd*>();
    return *objects;
}

}  // namespace

LRESULT CALLBACK FrameworkSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* wnd = CWnd::FromHandlePermanent(window);
    if (!wnd || !wnd->m_pfnSuper) {
        // Detached while another subclass still calls us: pass the message on.
        WNDPROC old = reinterpret_cast<WNDPROC>(GetPropA(window, kOldWndProcProperty));
        return old ? CallWindowProcA(old, window, message, wParam, lParam)
                   : DefWindowProcA(window, message, wParam, lParam);
    }
    try {
        if (message == WM_NCDESTROY) {
            WNDPROC old = wnd->m_pfnSuper;
            wnd->Detach();
            return CallWindowProcA(old, window, message, wParam, lParam);
        }
        return wnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

CWnd::~CWnd()
{
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) app->m_pMainWnd = nullptr;
    if (m_hWnd && IsWindow(m_hWnd) && FromHandlePermanent(m_hWnd) == this) Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND window)
{
    if (!window) return nullptr;
    SrwGuard guard(g_objectsLock);
    auto found = Objects().find(window);
    return found == Objects().end() ? nullptr : found->second;
}

void CWnd::Attach(HWND window)
{
    m_hWnd = window;
    try {
        SrwGuard guard(g_objectsLock);
        Objects()[window] = this;
    } catch (...) {
        // Out of memory: the window stays without its object, as one never
        // attached, and passes its messages on.
    }
}

void CWnd::Detach()
{
    if (!m_hWnd) return;
    if (m_pfnSuper) {
        // Only our own procedure is taken out; a procedure someone installed
        // over ours, or one the log-off walk already restored, stays.
        if (reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_hWnd, GWLP_WNDPROC)) == FrameworkSubclassProc) {
            SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
            RemovePropA(m_hWnd, kOldWndProcProperty);
        }
    }
    {
        SrwGuard guard(g_objectsLock);
        auto found = Objects().find(m_hWnd);
        if (found != Objects().end() && found->second == this) Objects().erase(found);
    }
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
}

BOOL CWnd::SubclassWindow(HWND window)
{
    if (!window || m_hWnd || FromHandlePermanent(window) || !IsWindow(window)) return FALSE;
    Attach(window);
    LONG_PTR old = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkSubclassProc));
    if (!old) {
        Detach();
        return FALSE;
    }
    m_pfnSuper = reinterpret_cast<WNDPROC>(old);
    SetPropA(window, kOldWndProcProperty, reinterpret_cast<HANDLE>(old));
    return TRUE;
}

HWND CWnd::UnsubclassWindow()
{
    HWND window = m_hWnd;
    Detach();
    return window;
}

CString WindowTextOf(HWND window)
{
    int length = window ? GetWindowTextLengthA(window) : 0;
    if (length <= 0) return CString();
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(window, &buffer[0], length + 1);
    return CString(buffer.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

void CWnd::GetWindowText(CString& text) const
{
    text = WindowTextOf(m_hWnd);
}

CString CWnd::GetWindowText() const
{
    return WindowTextOf(m_hWnd);
}

BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.Failed() ? FALSE : TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::Default()
{
    if (!m_current.valid) return 0;
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    MessageScope scope(*this, message, wParam, lParam);
    LRESULT result = 0;
    if (OnWndMsg(message, wParam, lParam, &result)) return result;
    return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*)
{
    return FALSE;
}

bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_DRAWITEM && lParam) {
        const DRAWITEMSTRUCT* drawItem = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (drawItem->CtlType != ODT_MENU) {
            CWnd* child = FromHandlePermanent(drawItem->hwndItem);
            if (child && child != this && child->OnChildNotify(message, wParam, lParam, result)) return true;
        }
    }
    if (DispatchThroughMap(*this, message, wParam, lParam, result)) return true;
    // Commands no window handles go on to the application object, as menu
    // and help commands do.
    if (message == WM_COMMAND) {
        if (CWinApp* app = AfxGetApp()) return DispatchThroughMap(*app, message, wParam, lParam, result);
    }
    return false;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

CWnd::MessageScope::MessageScope(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam)
    : m_wnd(wnd), m_saved(wnd.m_current)
{
    m_wnd.m_current = {message, wParam, lParam, true};
}

CWnd::MessageScope::~MessageScope()
{
    m_wnd.m_current = m_saved;
}
