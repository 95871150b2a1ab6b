// DDX_Control, DDX_Text (text and integer) and the refusal of a field.
#include "framework/data_exchange.h"

#include <cctype>
#include <climits>

#include "framework/app.h"
#include "base/bounded_text.h"
#include "framework/wnd.h"

const char kWholeNumberRequired[] = "Please enter a whole number.";

namespace {

void ShowRefusalBox(HWND dialog, const char* message)
{
    MessageBoxA(dialog, message, AfxGetAppName(), MB_OK | MB_ICONEXCLAMATION);
}

// Never null, because SetDialogNotice turns null into the message box; callers therefore use it
// without a check.
DialogNotice g_refusalNotice = ShowRefusalBox;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

DialogNotice SetDialogNotice(DialogNotice notice)
{
    DialogNotice previous = g_refusalNotice;
    g_refusalNotice = notice ? notice : ShowRefusalBox;
    return previous;
}

void TellUser(HWND dialog, const char* message)
{
    g_refusalNotice(dialog, message);
}

HWND CDataExchange::PrepareCtrl(int id)
{
    // Overwritten even when the control is missing, so a later Fail cannot move the focus to an
    // earlier field.
    m_lastControl = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(id) : nullptr;
    m_lastIsEdit = false;
    return m_lastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id)
{
    HWND control = PrepareCtrl(id);
    m_lastIsEdit = control != nullptr;
    return control;
}

void CDataExchange::Fail()
{
    m_failed = true;
    if (!m_lastControl) return;
    SetFocus(m_lastControl);
    if (m_lastIsEdit) SendMessageA(m_lastControl, EM_SETSEL, 0, -1);
}

bool ParseWholeNumber(const char* text, int* value)
{
    if (!text) return false;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // The cast matters: isdigit is undefined for negative values, which a signed char above 127
    // would give.
    if (!isdigit(static_cast<unsigned char>(*p))) return false;
    long long magnitude = 0;
    while (isdigit(static_cast<unsigned char>(*p))) {
        magnitude = magnitude * 10 + (*p++ - '0');
        // Allows one more than INT_MAX so that "-2147483648" gets through; the same digits without
        // the minus are refused by the range check below. Testing after each digit also keeps a
        // very long number from overflowing magnitude.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) return false;
    }
    while (IsBlank(*p)) ++p;
    if (*p != '\0') return false;
    long long signedValue = negative ? -magnitude : magnitude;
    if (signedValue > INT_MAX || signedValue < INT_MIN) return false;
    *value = static_cast<int>(signedValue);
    return true;
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control)
{
    // The exchange runs for both loading and saving, so a control that already has its window is
    // left alone.
    if (dx->Failed() || control.m_hWnd) return;
    control.SubclassWindow(dx->PrepareCtrl(id));
}

void DDX_Text(CDataExchange* dx, int id, CString& value)
{
    if (dx->Failed()) return;
    HWND field = dx->PrepareEditCtrl(id);
    if (!field) return;
    if (!dx->m_bSaveAndValidate) {
        SetWindowTextA(field, value);
        return;
    }
    value = WindowTextOf(field);
}

void DDX_Text(CDataExchange* dx, int id, int& value)
{
    if (dx->Failed()) return;
    HWND field = dx->PrepareEditCtrl(id);
    if (!field) return;
    if (!dx->m_bSaveAndValidate) {
        // The longest value, "-2147483648", takes 11 characters and the terminator, so 16 bytes
        // always suffice.
        char text[16];
        FormatText(text, sizeof text, "%d", value);
        SetWindowTextA(field, text);
        return;
    }
    int parsed = 0;
    // Parsing goes into a local, so a refused field leaves the member at its old value.
    if (!ParseWholeNumber(WindowTextOf(field), &parsed)) {
        // The notice comes before Fail, so the focus and the selection are set once the message
        // box has closed.
        g_refusalNotice(dx->m_pDlgWnd ? dx->m_pDlgWnd->m_hWnd : nullptr, kWholeNumberRequired);
        dx->Fail();
        return;
    }
    value = parsed;
}
