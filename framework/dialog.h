// CDialog: a modal dialog on a template of the resource module.
//
// DoModal passes the object to DialogBoxParamA; the dialog procedure
// attaches it at WM_INITDIALOG (nothing before that touches the object) and
// routes every later message through the object's message map. IDOK and
// IDCANCEL reach OnOK and OnCancel through this class's own map.
#pragma once
#include <windows.h>
#include "framework/wnd.h"

class CDialog : public CWnd {
public:
    // Without a parent the dialog is owned by the application's main window.
    explicit CDialog(UINT templateId, CWnd* parent = nullptr)
        : m_nIDTemplate(templateId), m_pParentWnd(parent)
    {
    }
    ~CDialog() override = default;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    // Creates the dialog, runs its modal loop until EndDialog, destroys it
    // and returns the end code; -1 when it could not be created.
    virtual INT_PTR DoModal();
    void EndDialog(int result) { ::EndDialog(m_hWnd, result); }

    // Loads the controls from the members (UpdateData(FALSE)); TRUE lets the
    // platform put the focus on the first control with a tab stop.
    virtual BOOL OnInitDialog();

protected:
    // Saves the controls into the members; ends the dialog with IDOK only
    // when that succeeds.
    virtual void OnOK();
    // Ends the dialog with IDCANCEL.
    virtual void OnCancel();

    // The dialog manager's default processing (DefDlgProcA).
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

private:
    static const MessageMapEntry messageEntries[];
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR HandleDialogMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // The message handed to DefDlgProcA by Default(); DefDlgProcA offers it
    // to the dialog procedure once more, which must then decline it.
    CurrentMessage m_defaultPending;
};
