// CDialog: modal run, the dialog procedure and its single dispatch.
#include "framework/dialog.h"

#include <commctrl.h>

#include "framework/app.h"

const MessageMapEntry CDialog::messageEntries[] = {
    OnCommand<&CDialog::OnOK>(BN_CLICKED, IDOK),
    OnCommand<&CDialog::OnCancel>(BN_CLICKED, IDCANCEL),
};
const MessageMap CDialog::messageMap = MakeMessageMap(&CWnd::messageMap, CDialog::messageEntries);

namespace {

// The templates hold list views and other common controls, whose window
// classes must be registered before a dialog is created from them.
void RegisterCommonControls()
{
    // The static's initializer runs on the first call only, so later dialogs skip the
    // registration.
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
        return InitCommonControlsEx(&controls) != FALSE;
    }();
    (void)registered;
}

// Messages whose result a dialog procedure returns itself instead of
// through DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message)
{
    // The WM_CTLCOLOR messages are numbered consecutively, so one range test covers them all.
    return (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_COMPAREITEM ||
           message == WM_VKEYTOITEM || message == WM_CHARTOITEM || message == WM_QUERYDRAGICON ||
           message == WM_INITDIALOG;
}

}  // namespace

INT_PTR CDialog::DoModal()
{
    // One object stands for one window at a time, so a second run while the dialog is open is
    // refused.
    if (m_hWnd) return -1;
    RegisterCommonControls();
    HWND owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    if (!owner) {
        CWnd* mainWnd = AfxGetMainWnd();
        // A dialog that is itself the main window has no window yet and cannot be its own owner.
        if (mainWnd && mainWnd != this) owner = mainWnd->m_hWnd;
    }
    return DialogBoxParamA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nIDTemplate), owner, DialogProc,
                           reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A refused field keeps the dialog open so that the user can correct it.
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd) return 0;
    // DefDlgProcA calls the dialog procedure again with this same message. The record lets
    // HandleDialogMessage recognise it and decline; otherwise a handler that asks for the default
    // would be entered again without end.
    m_defaultPending = {message, wParam, lParam, true};
    LRESULT result = DefDlgProcA(m_hWnd, message, wParam, lParam);
    m_defaultPending.valid = false;
    return result;
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A C++ exception must not unwind through the system code that calls this procedure, so it
    // ends here and the message counts as unhandled.
    try {
        CDialog* dialog = nullptr;
        if (message == WM_INITDIALOG) {
            // This is the pointer DoModal gave to DialogBoxParamA. Messages sent earlier, such as
            // WM_SETFONT, find no object and get FALSE.
            dialog = reinterpret_cast<CDialog*>(lParam);
            if (dialog) dialog->Attach(window);
        } else {
            // Only DoModal's objects are attached to windows running this procedure.
            dialog = static_cast<CDialog*>(FromHandlePermanent(window));
        }
        if (!dialog) return FALSE;
        return dialog->HandleDialogMessage(window, message, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

INT_PTR CDialog::HandleDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_defaultPending.valid && m_defaultPending.message == message && m_defaultPending.wParam == wParam &&
        m_defaultPending.lParam == lParam) {
        // Cleared before declining, so an identical message arriving later is dispatched normally.
        m_defaultPending.valid = false;
        return FALSE;
    }
    if (message == WM_NCDESTROY) {
        Detach();
        return FALSE;
    }
    MessageScope scope(*this, message, wParam, lParam);
    // Returned directly, since for this message the result decides whether the system sets the
    // initial focus.
    if (message == WM_INITDIALOG) return OnInitDialog();
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) return FALSE;
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    // Stored last, after the handlers have run, because messages they send to this dialog may
    // overwrite the same slot.
    SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
    return TRUE;
}
