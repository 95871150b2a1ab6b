// CDialog on a real template: the owner of a dialog without a parent, the
// load exchange at initialisation, the ways a dialog ends (Enter, Escape,
// the close command through Default()), and OK with a field that holds no
// whole number: the real message box, the dialog left open, then OK again.
#include "framework/app.h"
#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "res/resource.h"
#include "tests/harness/window_probe.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The owner of a dialog without a parent is taken from this object's m_pMainWnd, which the first
// test points at one window after another and finally clears.
CWinApp g_app;

// Messages from WM_APP up are left to applications, so this one cannot be mistaken for a system
// message or a control's own.
constexpr UINT kRunScript = WM_APP + 1;

// The Settings template with three of its fields exchanged: a text, a
// number, a text. `script` runs once the modal loop is running.
class FieldsDlg : public CDialog {
public:
    explicit FieldsDlg(CWnd* parent = nullptr) : CDialog(IDD_SETTINGS, parent) {}

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    static const MessageMapEntry messageEntries[];

    BOOL OnInitDialog() override
    {
        // This comes first because the script posted below expects the fields to show the members'
        // values already.
        CDialog::OnInitDialog();
        // Noted while the window exists; once DoModal has returned there is no handle left to ask.
        owner = GetWindow(m_hWnd, GW_OWNER);
        // Posted, not sent: the message waits in the queue until the modal loop fetches it, so the
        // script acts on a running dialog and not in the middle of its initialisation.
        PostMessageA(m_hWnd, kRunScript, 0, 0);
        // TRUE lets the dialog manager put the focus on a control, which the Enter and Escape
        // cases need for GetFocus().
        return TRUE;
    }
    void DoDataExchange(CDataExchange* dx) override
    {
        DDX_Text(dx, IDC_DONE_DIR, m_done);
        DDX_Text(dx, IDC_WATCH_TIMEOUT, m_timeout);
        DDX_Text(dx, IDC_WATCH_DIR, m_watch);
    }
    void OnOK() override
    {
        // Counted before the base class checks the fields, so an OK that is refused counts too.
        ++okCount;
        CDialog::OnOK();
        // Runs after a refused OK and a successful one alike; the callback has to tell them apart.
        // Calling an empty std::function would throw, hence the test.
        if (afterOk) afterOk(*this);
    }
    void OnScript()
    {
        if (script) script(*this);
    }
    void OnSysCommand(UINT id, LPARAM)
    {
        sysCommands.push_back(id);
        // Having an entry for WM_SYSCOMMAND replaces the default processing. Without this call
        // SC_CLOSE would be recorded but the dialog would not close.
        Default();
    }

    std::string Field(int id) const
    {
        char text[256] = {};
        GetDlgItemTextA(m_hWnd, id, text, sizeof text);
        return text;
    }

    CString m_done;
    int m_timeout = 0;
    CString m_watch;

    HWND owner = nullptr;
    int okCount = 0;
    std::vector<UINT> sysCommands;
    std::function<void(FieldsDlg&)> script;
    std::function<void(FieldsDlg&)> afterOk;
};
const MessageMapEntry FieldsDlg::messageEntries[] = {
    OnMessage<&FieldsDlg::OnScript>(kRunScript),
    OnMessage<&FieldsDlg::OnSysCommand>(WM_SYSCOMMAND),
};
// A message without an entry in FieldsDlg is looked up in CDialog's map next.
const MessageMap FieldsDlg::messageMap = MakeMessageMap(&CDialog::messageMap, FieldsDlg::messageEntries);

TEST(Dialog, WithoutParentIsOwnedByTheMainWindow)
{
    HWND mainWindow = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
    CWnd mainWnd;
    ASSERT_TRUE(mainWnd.SubclassWindow(mainWindow));
    // A second window makes the two sources of an owner distinguishable: the explicit parent must
    // win over the main window.
    HWND otherWindow = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                                       nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    CWnd otherWnd;
    ASSERT_TRUE(otherWnd.SubclassWindow(otherWindow));
    g_app.m_pMainWnd = &mainWnd;

    FieldsDlg plain;
    plain.script = [](FieldsDlg& d) { d.EndDialog(IDCANCEL); };
    EXPECT_EQ(IDCANCEL, plain.DoModal());
    EXPECT_EQ(mainWindow, plain.owner);
    EXPECT_EQ(nullptr, plain.m_hWnd);

    FieldsDlg withParent(&otherWnd);
    withParent.script = [](FieldsDlg& d) { d.EndDialog(IDCANCEL); };
    withParent.DoModal();
    EXPECT_EQ(otherWindow, withParent.owner);

    // The main window itself has no owner.
    FieldsDlg mainDialog;
    // The dialog is now itself the main window and cannot be its own owner, so it must come up
    // with none.
    g_app.m_pMainWnd = &mainDialog;
    mainDialog.script = [](FieldsDlg& d) { d.EndDialog(IDCANCEL); };
    mainDialog.DoModal();
    EXPECT_EQ(nullptr, mainDialog.owner);

    // g_app outlives this test, while mainDialog and mainWnd are locals; the pointer must not
    // remain set to either.
    g_app.m_pMainWnd = nullptr;
    DestroyWindow(otherWindow);
    DestroyWindow(mainWindow);
}

TEST(Dialog, EndsByEnterEscapeAndTheCloseCommand)
{
    struct Case {
        const char* name;
        std::function<void(FieldsDlg&)> action;
        INT_PTR result;
        int okCount;
    };
    // The keys are posted because the modal loop turns Enter and Escape into commands only for
    // messages it takes from the queue; a sent key would go straight to the control.
    const Case cases[] = {
        {"Enter", [](FieldsDlg&) { PostMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0); }, IDOK, 1},
        {"Escape", [](FieldsDlg&) { PostMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0); }, IDCANCEL, 0},
        {"close command, by Default()", [](FieldsDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL, 0},
        {"Cancel button", [](FieldsDlg& d) { SendMessageA(d.GetDlgItem(IDCANCEL), BM_CLICK, 0, 0); }, IDCANCEL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FieldsDlg dlg;
        dlg.m_done = "\\lum\\start\\done";
        // The load writes this as "-3" into the field, where the script picks it up. On Enter the
        // save reads it back, so the number makes a full round trip.
        dlg.m_timeout = -3;
        std::string loadedTimeout;
        dlg.script = [&](FieldsDlg& d) {
            loadedTimeout = d.Field(IDC_WATCH_TIMEOUT);
            c.action(d);
        };
        EXPECT_EQ(c.result, dlg.DoModal());
        EXPECT_EQ("-3", loadedTimeout);
        EXPECT_EQ(c.okCount, dlg.okCount);
        EXPECT_EQ(-3, dlg.m_timeout);
    }
}

TEST(Dialog, CloseCommandPassesThroughTheHandlerToTheDefault)
{
    FieldsDlg dlg;
    dlg.script = [](FieldsDlg& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); };
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    // Exactly one entry is expected: if Default() led back through the message map, SC_CLOSE would
    // be recorded again.
    EXPECT_EQ((std::vector<UINT>{SC_CLOSE}), dlg.sysCommands);
}

// Watches, from inside the message box's own modal loop, for the box.
struct BoxSeen {
    std::string caption;
    std::string text;
    int count = 0;
};
// A timer callback receives no pointer to context of the caller's, so AnswerBox leaves what it saw
// in globals.
BoxSeen g_box;
HWND g_dialogWindow = nullptr;

// Message boxes and ordinary dialogs share the class "#32770", so the dialog under test is left
// out by its handle. The match goes back through the pointer in found, and FALSE ends the
// enumeration.
BOOL CALLBACK FindBox(HWND window, LPARAM found)
{
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    if (window != g_dialogWindow && IsWindowVisible(window) && std::string(className) == "#32770") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK AnswerBox(HWND, UINT, UINT_PTR, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    // The timer keeps firing, and a tick that comes before the box is visible finds nothing and
    // leaves the work to a later one.
    if (!box) return;
    g_box.caption = testenv::WindowText(box);
    g_box.text = testenv::ItemText(box, 0xFFFF);
    g_box.count++;
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

TEST(Dialog, OkWithNoWholeNumberTellsTheUserAndStaysOpen)
{
    g_box = {};
    FieldsDlg dlg;
    dlg.m_done = "old done";
    dlg.m_timeout = 2;
    dlg.m_watch = "old watch";
    UINT_PTR timer = 0;
    dlg.script = [&](FieldsDlg& d) {
        g_dialogWindow = d.m_hWnd;
        SetDlgItemTextA(d.m_hWnd, IDC_DONE_DIR, "new done");
        SetDlgItemTextA(d.m_hWnd, IDC_WATCH_TIMEOUT, "7a");
        SetDlgItemTextA(d.m_hWnd, IDC_WATCH_DIR, "new watch");
        // Started before OK is posted, because the box then runs its own loop inside OnOK. A timer
        // without a window still fires there, as that loop dispatches this thread's messages. The
        // returned id is what KillTimer needs.
        timer = SetTimer(nullptr, 0, 50, AnswerBox);
        PostMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };
    HWND focusAfterRefusal = nullptr, timeoutField = nullptr;
    std::string doneAfterRefusal, watchAfterRefusal;
    int timeoutAfterRefusal = 0;
    // 99 is neither of the expected ends, 0 and 2, so a selection that was never read cannot pass.
    DWORD selStart = 99, selEnd = 99;
    dlg.afterOk = [&](FieldsDlg& d) {
        // The second OK comes through here as well; without this return it would overwrite the
        // values noted after the refusal and post yet another OK.
        if (d.okCount != 1) return;
        focusAfterRefusal = GetFocus();
        timeoutField = d.GetDlgItem(IDC_WATCH_TIMEOUT);
        SendMessageA(d.GetDlgItem(IDC_WATCH_TIMEOUT), EM_GETSEL, reinterpret_cast<WPARAM>(&selStart),
                     reinterpret_cast<LPARAM>(&selEnd));
        doneAfterRefusal = d.m_done;
        timeoutAfterRefusal = d.m_timeout;
        watchAfterRefusal = d.m_watch;
        // The user corrects the field and presses OK again.
        SetDlgItemTextA(d.m_hWnd, IDC_WATCH_TIMEOUT, "15");
        PostMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    };

    EXPECT_EQ(IDOK, dlg.DoModal());
    KillTimer(nullptr, timer);

    EXPECT_EQ(1, g_box.count);
    EXPECT_EQ(kWholeNumberRequired, g_box.text);
    EXPECT_EQ(AfxGetAppName(), g_box.caption);
    EXPECT_EQ(2, dlg.okCount);
    EXPECT_EQ("new done", doneAfterRefusal);
    EXPECT_EQ(2, timeoutAfterRefusal);
    EXPECT_EQ("old watch", watchAfterRefusal);
    EXPECT_EQ(timeoutField, focusAfterRefusal);
    EXPECT_EQ(0u, selStart);
    // The refused text "7a" has two characters, so 0 to 2 is the whole of it.
    EXPECT_EQ(2u, selEnd);
    EXPECT_EQ(15, dlg.m_timeout);
    EXPECT_EQ("new watch", std::string(dlg.m_watch));
}

}  // namespace
