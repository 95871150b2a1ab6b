// Dialog data exchange on real controls: the text and integer forms in both
// directions, the refusal of a field that holds no whole number (message,
// focus, selection, stop), and DDX_Control's subclassing with the earlier
// window procedure kept in "AfxOldWndProc423".
#include "framework/app.h"
#include "framework/data_exchange.h"
#include "framework/list_ctrl.h"
#include "framework/wnd.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// No test here refers to this object by name; at namespace scope it is constructed before the
// first test runs and outlives them all.
CWinApp g_app;

TEST(ParseWholeNumber, AcceptsOnlyWholeNumbersIn32Bits)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // The limits are paired with their neighbours: 2147483647 and -2147483648 are accepted,
    // 2147483648 and -2147483649 refused. Blanks may stand around the digits but not between them,
    // and a sign alone is no number.
    const Case cases[] = {
        {"0", true, 0},
        {"15", true, 15},
        {"-7", true, -7},
        {"+8", true, 8},
        {"  42  ", true, 42},
        {"\t500", true, 500},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {"1 2", false, 0},
        {"1.5", false, 0},
        {"0x10", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 12345, so finding it afterwards proves that a refused text left the
        // output untouched rather than set to 0.
        int value = 12345;
        EXPECT_EQ(c.ok, ParseWholeNumber(c.text, &value));
        EXPECT_EQ(c.ok ? c.value : 12345, value);
    }
}

// A window with three edit fields, exchanged in the order text, number, text.
class FieldsWnd : public CWnd {
public:
    // UpdateData calls this for both directions, with dx carrying which one. The number sits
    // between two texts on purpose: a refusal at 102 then shows one member already exchanged and
    // one not yet reached.
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, 101, m_before);
        DDX_Text(dx, 102, m_number);
        DDX_Text(dx, 103, m_after);
    }
    CString m_before;
    int m_number = 0;
    CString m_after;
};

struct Refusal {
    HWND dialog;
    // Copied into a string, so the record does not depend on how long the caller's text lives.
    std::string message;
};
std::vector<Refusal> g_refusals;

// Takes the place of the message box through SetDialogNotice, so that a refusal is recorded and
// does not hold the test in a modal loop.
void NoteRefusal(HWND dialog, const char* message)
{
    g_refusals.push_back({dialog, message});
}

class DataExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_refusals.clear();
        // The notice applies beyond this fixture, so the earlier one is kept here and put back in
        // TearDown.
        m_previousNotice = SetDialogNotice(NoteRefusal);
        m_window = CreateWindowExA(0, "STATIC", "fields", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr,
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        // The ids must match those in DoDataExchange. The fields stand at y 10, 40 and 70, and for
        // a child window the menu argument carries the control id.
        for (int id = 101; id <= 103; ++id) {
            CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10 + 30 * (id - 101),
                            200, 24, m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                            GetModuleHandleA(nullptr), nullptr);
        }
        // Ties m_fields to the window whose fields UpdateData looks up. If this fails, gtest skips
        // the test body but still runs TearDown.
        ASSERT_TRUE(m_fields.SubclassWindow(m_window));
    }
    void TearDown() override
    {
        SetDialogNotice(m_previousNotice);
        // This takes the three edits with it. m_fields is still alive at this point, because gtest
        // deletes the fixture only after TearDown.
        DestroyWindow(m_window);
    }
    void SetField(int id, const char* text) { SetDlgItemTextA(m_window, id, text); }
    // Returns at most 255 characters and cuts the rest, so tests with longer texts need a buffer
    // of their own.
    std::string Field(int id)
    {
        char text[256] = {};
        GetDlgItemTextA(m_window, id, text, sizeof text);
        return text;
    }

    DialogNotice m_previousNotice = nullptr;
    HWND m_window = nullptr;
    FieldsWnd m_fields;
};

TEST_F(DataExchangeTest, LoadShowsTextsAndDecimalNumbers)
{
    // 3000 characters do not fit the buffer in Field, hence the 4096 bytes below; an exchange that
    // worked with a short fixed buffer would show up as a cut text.
    const std::string longText(3000, 'x');
    m_fields.m_before = longText.c_str();
    m_fields.m_number = -42;
    m_fields.m_after = "\\lum\\start";
    EXPECT_TRUE(m_fields.UpdateData(FALSE));
    char whole[4096] = {};
    GetDlgItemTextA(m_window, 101, whole, sizeof whole);
    EXPECT_EQ(longText, whole);
    EXPECT_EQ("-42", Field(102));
    EXPECT_EQ("\\lum\\start", Field(103));
}

TEST_F(DataExchangeTest, SaveReadsWholeTextsAndNumbers)
{
    const std::string longText(3000, 'y');
    SetField(101, longText.c_str());
    SetField(102, " 17 ");
    // An empty text is a valid value and must replace "old", whereas an empty number field is
    // refused.
    SetField(103, "");
    m_fields.m_after = "old";
    EXPECT_TRUE(m_fields.UpdateData(TRUE));
    EXPECT_EQ(longText, m_fields.m_before.GetString());
    EXPECT_EQ(17, m_fields.m_number);
    EXPECT_TRUE(m_fields.m_after.IsEmpty());
    EXPECT_TRUE(g_refusals.empty());
}

TEST_F(DataExchangeTest, NoWholeNumberIsRefusedAndStopsTheExchange)
{
    // Each text is refused for a different reason: nothing there, a trailing letter, a fraction,
    // and a value beyond 32 bits.
    for (const char* bad : {"", "12x", "3.5", "99999999999"}) {
        SCOPED_TRACE(bad);
        // All four rounds share one fixture, so without this the count checked below would grow
        // from 1 to 4.
        g_refusals.clear();
        m_fields.m_before = "old before";
        m_fields.m_number = 9;
        m_fields.m_after = "old after";
        SetField(101, "new before");
        SetField(102, bad);
        SetField(103, "new after");
        // The focus starts on a different field, so finding it on 102 afterwards shows that the
        // refusal moved it.
        SetFocus(GetDlgItem(m_window, 101));

        EXPECT_FALSE(m_fields.UpdateData(TRUE));

        ASSERT_EQ(1u, g_refusals.size());
        EXPECT_EQ(m_window, g_refusals[0].dialog);
        EXPECT_EQ(kWholeNumberRequired, g_refusals[0].message);
        EXPECT_EQ("new before", std::string(m_fields.m_before));   // exchanged before the refused field
        EXPECT_EQ(9, m_fields.m_number);                          // the refused field's member kept
        EXPECT_EQ("old after", std::string(m_fields.m_after));    // not reached
        HWND field = GetDlgItem(m_window, 102);
        EXPECT_EQ(field, GetFocus());
        DWORD start = 0, end = 0;
        // Fills start and end with the selection. All text is selected when it runs from 0 to the
        // length: 0 to 3 for "12x", and 0 to 0 for the empty text.
        SendMessageA(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(0u, start);
        EXPECT_EQ(strlen(bad), end);
    }
}

// Answers WM_USER + 5 with 55 as a mark that a message came this far, and passes the rest to the
// procedure stored in the window's user data.
LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 5) return 55;
    return CallWindowProcA(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_USERDATA)), window, message,
                           wParam, lParam);
}

class BoundWnd : public CWnd {
public:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, 201, m_control); }
    CListCtrl m_control;
};

TEST(DdxControl, SubclassesOnceAndKeepsTheEarlierProcedure)
{
    HWND window = CreateWindowExA(0, "STATIC", "bound", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HWND control = CreateWindowExA(0, "EDIT", "text", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(201)), GetModuleHandleA(nullptr),
                                   nullptr);
    // The control's own procedure, which the framework must keep calling.
    SetWindowLongPtrA(control, GWLP_USERDATA, GetWindowLongPtrA(control, GWLP_WNDPROC));
    // The user data has to be filled before this call, since CountingProc forwards through it from
    // the first message it receives.
    SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc));
    // Read back from the window because Windows may report a procedure as a special handle instead
    // of its plain address; the comparisons below need the reported form.
    const LONG_PTR earlier = GetWindowLongPtrA(control, GWLP_WNDPROC);
    EXPECT_EQ(nullptr, GetPropA(control, kOldWndProcProperty));

    {
        // The inner scope ends the object's life while the control still exists, so the checks
        // after it can see what the destructors restored.
        BoundWnd bound;
        ASSERT_TRUE(bound.SubclassWindow(window));
        ASSERT_TRUE(bound.UpdateData(FALSE));

        EXPECT_EQ(control, bound.m_control.m_hWnd);
        EXPECT_EQ(&bound.m_control, CWnd::FromHandlePermanent(control));
        const LONG_PTR framework = GetWindowLongPtrA(control, GWLP_WNDPROC);
        EXPECT_NE(earlier, framework);
        EXPECT_EQ(earlier, reinterpret_cast<LONG_PTR>(GetPropA(control, kOldWndProcProperty)));
        // Messages still reach the control's own procedure.
        EXPECT_EQ(55, SendMessageA(control, WM_USER + 5, 0, 0));
        SetWindowTextA(control, "changed");
        EXPECT_EQ("changed", std::string(bound.m_control.GetWindowText()));

        // A second exchange, in either direction, binds nothing anew.
        ASSERT_TRUE(bound.UpdateData(TRUE));
        ASSERT_TRUE(bound.UpdateData(FALSE));
        EXPECT_EQ(framework, GetWindowLongPtrA(control, GWLP_WNDPROC));
        // Had the second exchange stored the procedure then current, this property would name the
        // framework's own, and forwarding a message to it would never end.
        EXPECT_EQ(earlier, reinterpret_cast<LONG_PTR>(GetPropA(control, kOldWndProcProperty)));
    }
    // The object is gone: the control has its own procedure back, no property.
    EXPECT_EQ(earlier, GetWindowLongPtrA(control, GWLP_WNDPROC));
    EXPECT_EQ(nullptr, GetPropA(control, kOldWndProcProperty));
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(control));
    DestroyWindow(window);
}

TEST(DdxControl, ADestroyedControlDetachesItsObject)
{
    HWND window = CreateWindowExA(0, "STATIC", "bound", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    CreateWindowExA(0, "EDIT", "", WS_CHILD, 0, 0, 100, 20, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(201)),
                    GetModuleHandleA(nullptr), nullptr);
    // Here the object outlives its window, the reverse of the order in the test above.
    BoundWnd bound;
    ASSERT_TRUE(bound.SubclassWindow(window));
    ASSERT_TRUE(bound.UpdateData(FALSE));
    ASSERT_TRUE(bound.m_control.m_hWnd);
    // Destroying the parent destroys the edit as well, so both the window object and its m_control
    // member must let go of their handles.
    DestroyWindow(window);
    EXPECT_EQ(nullptr, bound.m_control.m_hWnd);
    EXPECT_EQ(nullptr, bound.m_hWnd);
}

}  // namespace
