// Dialog data exchange: DoDataExchange calls these once per field, in load
// direction (members -> controls) or save direction (controls -> members).
// A refused field stops the exchange: the fields after it are not touched,
// and UpdateData reports the failure.
#pragma once
#include <windows.h>
#include "framework/cstring.h"

class CWnd;

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
        : m_pDlgWnd(dlgWnd), m_bSaveAndValidate(saveAndValidate)
    {
    }

    CWnd* m_pDlgWnd;
    BOOL m_bSaveAndValidate;

    // The control `id` of the window, remembered as the field a refusal
    // points at; null when there is none.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);

    // Stops the exchange at the last prepared field: the focus goes to it
    // and, for an edit field, its whole text is selected.
    void Fail();
    bool Failed() const { return m_failed; }

private:
    HWND m_lastControl = nullptr;
    bool m_lastIsEdit = false;
    bool m_failed = false;
};

// Binds `control` to the window's control `id` by subclassing it, once.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

// Text form: the field's whole text, however long.
void DDX_Text(CDataExchange* dx, int id, CString& value);

// Integer form: the decimal text of the value; in save direction a field
// that holds no whole number is refused with a message to the user.
void DDX_Text(CDataExchange* dx, int id, int& value);

// A whole number in signed 32-bit range: optional blanks, an optional sign,
// at least one digit, optional blanks. Nothing else.
bool ParseWholeNumber(const char* text, int* value);

// The message of a refused number field.
extern const char kWholeNumberRequired[];

// How a dialog tells the user something: a refused field (a number field
// that holds no whole number, or values a dialog refuses), or what could
// not be done. The program shows a message box over the dialog; a test can
// put its own notice in place to see it without a person at the screen.
// Returns the notice that was in place; null puts the message box back.
using DialogNotice = void (*)(HWND dialog, const char* message);
DialogNotice SetDialogNotice(DialogNotice notice);
// Tells the user through the notice in place.
void TellUser(HWND dialog, const char* message);
