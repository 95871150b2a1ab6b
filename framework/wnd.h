// CWnd: a C++ object attached to one window. It either subclasses an
// existing window (DDX_Control, SubclassWindow) or is attached to a dialog by
// the dialog procedure. Messages reach the object through its message map;
// WM_DRAWITEM is first handed back to the child that sent it
// (OnChildNotify), found from DRAWITEMSTRUCT::hwndItem.
#pragma once
#include <windows.h>
#include "framework/cstring.h"
#include "framework/message_map.h"

class CDataExchange;

// The window property in which the framework keeps the earlier window
// procedure of every window it subclasses; the main window's log-off walk
// reads it.
extern const char kOldWndProcProperty[];   // "AfxOldWndProc423"

// A window's whole text, however long.
CString WindowTextOf(HWND window);

class CWnd : public CCmdTarget {
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    // The object attached to a window by this framework, or null.
    static CWnd* FromHandlePermanent(HWND window);

    // Routes the window's messages through this object; the earlier window
    // procedure is kept for the default processing and in kOldWndProcProperty.
    BOOL SubclassWindow(HWND window);
    // Gives the window its earlier procedure back and detaches the object.
    HWND UnsubclassWindow();

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, message, wParam, lParam);
    }
    LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
    }
    void GetWindowText(CString& text) const;
    CString GetWindowText() const;
    void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void GetClientRect(RECT* rect) const { ::GetClientRect(m_hWnd, rect); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    HMENU GetSystemMenu(BOOL revert) const { return ::GetSystemMenu(m_hWnd, revert); }
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse) { return ::SetTimer(m_hWnd, id, elapse, nullptr); }

    // Data exchange between the controls and the members; TRUE when every
    // field passed (save direction) or the controls were filled (load).
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx);

    // The platform's default processing of the message being handled.
    LRESULT Default();

    // Handles a message sent to this window: the message map first, then
    // the default processing.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    // Reflection: a child control gets the chance to handle a notification
    // its parent received from it. True when handled.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Message map dispatch, reflection included; true when handled.
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Binds this object to a window without replacing its procedure (dialogs).
    void Attach(HWND window);
    // Undoes Attach or SubclassWindow.
    void Detach();

    // The message being handled, for Default(); kept per object because
    // handlers nest.
    struct CurrentMessage {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
        bool valid = false;
    };
    class MessageScope {
    public:
        MessageScope(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam);
        ~MessageScope();
        MessageScope(const MessageScope&) = delete;
        MessageScope& operator=(const MessageScope&) = delete;

    private:
        CWnd& m_wnd;
        CurrentMessage m_saved;
    };
    CurrentMessage m_current;

private:
    friend LRESULT CALLBACK FrameworkSubclassProc(HWND, UINT, WPARAM, LPARAM);
    WNDPROC m_pfnSuper = nullptr;   // earlier procedure of a subclassed window
};
