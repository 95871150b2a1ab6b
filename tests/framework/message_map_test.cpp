// Message maps on real windows: lookup by message, notification code and
// control id, chaining to the base map, the default processing through the
// earlier window procedure, owner-draw reflection to the sending child,
// commands that reach the application object, and the exception stop.
#include "framework/app.h"
#include "framework/button.h"
#include "framework/wnd.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The application object, whose map is the last stop for commands.
class ProbeApp : public CWinApp {
public:
    // The lookup starts from the map this virtual call returns, so a class that adds entries has
    // to override it or they are not found.
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    static const MessageMapEntry messageEntries[];

    void OnHelpCommand() { helpCalls++; }
    int helpCalls = 0;
};
// The code 0 is what a menu item sends; BN_CLICKED has the same value, so a button with this id
// would match too.
const MessageMapEntry ProbeApp::messageEntries[] = {OnCommand<&ProbeApp::OnHelpCommand>(0, ID_HELP)};
const MessageMap ProbeApp::messageMap = MakeMessageMap(&CWinApp::messageMap, ProbeApp::messageEntries);
// Defined after its entries and its map, since globals within one source file are initialised in
// the order of their definitions.
ProbeApp g_app;

// What the plain window procedure under the subclass saw.
std::vector<UINT> g_earlierProcMessages;

LRESULT CALLBACK EarlierProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The limit keeps out system traffic such as creation and painting, so tests can compare the
    // whole list with the messages they sent.
    if (message >= WM_USER) g_earlierProcMessages.push_back(message);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreatePlainWindow(DWORD style = WS_OVERLAPPEDWINDOW)
{
    static const char kClass[] = "MessageMapTestWindow";
    static bool registered = false;
    // A class name can be registered only once per process and module, while each fixture creates
    // a window, so the flag limits registration to the first call.
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = EarlierProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClass;
        // Windows expects a system colour used as a class background in the form of its index plus
        // one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassA(&wc);
        registered = true;
    }
    // The default style has no WS_VISIBLE, so the window stays hidden until a test shows it.
    return CreateWindowExA(0, kClass, "probe", style, 10, 10, 300, 200, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Supplies both cases of chaining: its WM_TIMER entry is hidden by the one in Probe, while WM_USER
// + 1 has an entry only here.
class ProbeBase : public CWnd {
public:
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    static const MessageMapEntry messageEntries[];

    std::vector<std::string> calls;

    void OnBaseTimer(UINT id) { calls.push_back("base timer " + std::to_string(id)); }
    void OnBaseOnly() { calls.push_back("base only"); }
};
const MessageMapEntry ProbeBase::messageEntries[] = {
    OnMessage<&ProbeBase::OnBaseTimer>(WM_TIMER),
    OnMessage<&ProbeBase::OnBaseOnly>(WM_USER + 1),
};
const MessageMap ProbeBase::messageMap = MakeMessageMap(&CWnd::messageMap, ProbeBase::messageEntries);

class Probe : public ProbeBase {
public:
    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;
    static const MessageMapEntry messageEntries[];

    void OnTimer(UINT id) { calls.push_back("timer " + std::to_string(id)); }
    void OnSysCommand(UINT id, LPARAM lParam)
    {
        calls.push_back("syscommand " + std::to_string(id) + " " + std::to_string(lParam));
    }
    void OnEndSession(BOOL ending) { calls.push_back("endsession " + std::to_string(ending)); }
    void OnClick42() { calls.push_back("click 42"); }
    void OnChange42() { calls.push_back("change 42"); }
    // What is written through result becomes the answer to WM_NOTIFY, so the sender gets 5 back
    // from SendMessageA.
    void OnDblclk7(NMHDR* header, LRESULT* result)
    {
        calls.push_back("dblclk 7 from " + std::to_string(header->idFrom));
        *result = 5;
    }
    // Leaves no record in calls; the test recognises this handler by the 0x1234 it returns.
    HICON OnQueryDragIcon() { return reinterpret_cast<HICON>(static_cast<INT_PTR>(0x1234)); }
    void OnDefaulted()
    {
        calls.push_back("defaulted");
        // Takes no arguments because it continues the message now being handled, which then
        // arrives at EarlierProc.
        Default();
    }
    void OnThrow() { throw std::runtime_error("handler failure"); }
};
// Commands are matched by code and id together, which is why two entries can share id 42.
const MessageMapEntry Probe::messageEntries[] = {
    OnMessage<&Probe::OnTimer>(WM_TIMER),
    OnMessage<&Probe::OnSysCommand>(WM_SYSCOMMAND),
    OnMessage<&Probe::OnEndSession>(WM_ENDSESSION),
    OnCommand<&Probe::OnClick42>(BN_CLICKED, 42),
    OnCommand<&Probe::OnChange42>(EN_CHANGE, 42),
    OnNotify<&Probe::OnDblclk7>(NM_DBLCLK, 7),
    OnMessage<&Probe::OnQueryDragIcon>(WM_QUERYDRAGICON),
    OnMessage<&Probe::OnDefaulted>(WM_USER + 2),
    OnMessage<&Probe::OnThrow>(WM_USER + 3),
};
// The search runs from Probe to ProbeBase to CWnd and stops at the first match, so timer 9 gives
// "timer 9" and never "base timer 9".
const MessageMap Probe::messageMap = MakeMessageMap(&ProbeBase::messageMap, Probe::messageEntries);

class MessageMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_earlierProcMessages.clear();
        m_window = CreatePlainWindow();
        ASSERT_TRUE(m_window);
        ASSERT_TRUE(m_probe.SubclassWindow(m_window));
    }
    void TearDown() override
    {
        // SetUp may have stopped before there was a window, and a test may have destroyed it
        // already.
        if (IsWindow(m_window)) DestroyWindow(m_window);
    }

    HWND m_window = nullptr;
    Probe m_probe;
};

TEST_F(MessageMapTest, EachMessageReachesItsHandler)
{
    // The sender's handle is null in all three headers, so a match can rest only on the id and the
    // code.
    NMHDR fromList7 = {nullptr, 7, static_cast<UINT>(NM_DBLCLK)};
    NMHDR clickFrom7 = {nullptr, 7, static_cast<UINT>(NM_CLICK)};
    NMHDR dblclkFrom8 = {nullptr, 8, static_cast<UINT>(NM_DBLCLK)};
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char* handled;   // the handler's record, or "" when none runs
        LRESULT result;
    };
    // MAKEWPARAM puts the id in the low word and the code in the high word. The system command
    // 0x13 must arrive as 19 with its low four bits kept, not masked to 16.
    const Case cases[] = {
        {"derived entry wins over the base's", WM_TIMER, 9, 0, "timer 9", 0},
        {"base entry reached through the chain", WM_USER + 1, 0, 0, "base only", 0},
        {"two parameters", WM_SYSCOMMAND, 0x13, 77, "syscommand 19 77", 0},
        {"flag parameter", WM_ENDSESSION, FALSE, 0, "endsession 0", 0},
        {"command by code and id", WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), 0, "click 42", 0},
        {"other code, same id", WM_COMMAND, MAKEWPARAM(42, EN_CHANGE), 0, "change 42", 0},
        {"command of another id", WM_COMMAND, MAKEWPARAM(43, BN_CLICKED), 0, "", 0},
        {"notification sets its result", WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&fromList7), "dblclk 7 from 7", 5},
        {"other notification code", WM_NOTIFY, 7, reinterpret_cast<LPARAM>(&clickFrom7), "", 0},
        {"notification of another control", WM_NOTIFY, 8, reinterpret_cast<LPARAM>(&dblclkFrom8), "", 0},
        {"handler result", WM_QUERYDRAGICON, 0, 0, "", 0x1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_probe.calls.clear();
        LRESULT result = SendMessageA(m_window, c.message, c.wParam, c.lParam);
        // An empty record covers two situations: no entry matches, or the handler shows itself
        // only through its result.
        if (*c.handled) {
            ASSERT_EQ(1u, m_probe.calls.size());
            EXPECT_EQ(c.handled, m_probe.calls[0]);
        } else {
            EXPECT_TRUE(m_probe.calls.empty());
        }
        EXPECT_EQ(c.result, result);
    }
}

TEST_F(MessageMapTest, UnhandledMessagesAndDefaultReachTheEarlierProcedure)
{
    SendMessageA(m_window, WM_USER + 7, 0, 0);
    SendMessageA(m_window, WM_USER + 1, 0, 0);   // handled by the map only
    SendMessageA(m_window, WM_USER + 2, 0, 0);   // handled, then Default()
    // WM_USER + 1 is absent because its handler does not call Default(); a handled message goes no
    // further by itself.
    EXPECT_EQ((std::vector<UINT>{WM_USER + 7, WM_USER + 2}), g_earlierProcMessages);
    EXPECT_EQ((std::vector<std::string>{"base only", "defaulted"}), m_probe.calls);
}

TEST_F(MessageMapTest, NoExceptionLeavesTheWindowProcedure)
{
    // The exception has to be stopped inside the framework's window procedure, since system code
    // lies between it and this call and cannot be relied on to unwind. The sender then sees 0.
    EXPECT_EQ(0, SendMessageA(m_window, WM_USER + 3, 0, 0));
    // Shows that the window still dispatches to its handlers after the failure.
    SendMessageA(m_window, WM_TIMER, 1, 0);
    EXPECT_EQ((std::vector<std::string>{"timer 1"}), m_probe.calls);
}

TEST_F(MessageMapTest, CommandsNoWindowHandlesReachTheApplication)
{
    // The application object is shared by all tests in the program, so the count starts afresh
    // here.
    g_app.helpCalls = 0;
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(ID_HELP, 0), 0);
    EXPECT_EQ(1, g_app.helpCalls);
    // Id 42 has an entry in the window's map and none in the application's, so the help count
    // stays at 1.
    SendMessageA(m_window, WM_COMMAND, MAKEWPARAM(42, BN_CLICKED), 0);
    EXPECT_EQ(1, g_app.helpCalls);
}

// An owner-drawn button that only notes what it was asked to draw.
class DrawProbe : public CButton {
public:
    // Called on behalf of the parent, which is the window that receives WM_DRAWITEM. Keeping
    // hwndItem shows which button the request was for.
    void DrawItem(LPDRAWITEMSTRUCT drawItem) override
    {
        drawnItems.push_back(drawItem->hwndItem);
        // A stock brush belongs to the system and does not have to be deleted.
        FillRect(drawItem->hDC, &drawItem->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    std::vector<HWND> drawnItems;
};

HWND CreateOwnerDrawButton(HWND parent, int id)
{
    // The id also sets the position: id 1 gives y 10 and id 3 gives y 90, so two buttons with id 1
    // lie exactly on top of each other.
    return CreateWindowExA(0, "BUTTON", "draw me", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10 + 40 * (id - 1), 100,
                           30, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                           nullptr);
}

TEST_F(MessageMapTest, DrawItemGoesToTheButtonThatSentIt)
{
    // Two buttons with the same id: the one drawn is found by its handle.
    HWND first = CreateOwnerDrawButton(m_window, 1);
    HWND second = CreateOwnerDrawButton(m_window, 1);
    HWND unbound = CreateOwnerDrawButton(m_window, 3);
    DrawProbe firstButton, secondButton;
    ASSERT_TRUE(firstButton.SubclassWindow(first));
    ASSERT_TRUE(secondButton.SubclassWindow(second));
    // A hidden window is not painted, so without this the redraw below would produce no
    // WM_DRAWITEM.
    ShowWindow(m_window, SW_SHOW);

    // Showing the window may already have drawn the buttons; the records are emptied so that only
    // the next redraw counts.
    firstButton.drawnItems.clear();
    secondButton.drawnItems.clear();
    // RDW_UPDATENOW paints before the call returns, so the result can be checked without running a
    // message loop.
    RedrawWindow(second, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(firstButton.drawnItems.empty());
    ASSERT_FALSE(secondButton.drawnItems.empty());
    EXPECT_EQ(second, secondButton.drawnItems[0]);

    // A button with no object behind it is drawn by no one: the parent's
    // earlier procedure gets the message.
    DRAWITEMSTRUCT foreign = {};
    foreign.CtlType = ODT_BUTTON;
    foreign.hwndItem = unbound;
    foreign.hDC = GetDC(unbound);
    EXPECT_EQ(0, SendMessageA(m_window, WM_DRAWITEM, 3, reinterpret_cast<LPARAM>(&foreign)));
    ReleaseDC(unbound, foreign.hDC);
    EXPECT_TRUE(firstButton.drawnItems.empty());
    // The one entry comes from the redraw above; the message for the unbound button added nothing.
    EXPECT_EQ(1u, secondButton.drawnItems.size());

    // The copy still carries a device context that has been released, so both the handle and the
    // context are replaced before it is sent.
    DRAWITEMSTRUCT reflected = foreign;
    reflected.hwndItem = first;
    reflected.hDC = GetDC(first);
    // The 1 in wParam is the id of both buttons, so only hwndItem can single out the first. The
    // answer is TRUE once an object has drawn, against 0 for the unbound button.
    EXPECT_EQ(TRUE, SendMessageA(m_window, WM_DRAWITEM, 1, reinterpret_cast<LPARAM>(&reflected)));
    ReleaseDC(first, reflected.hDC);
    EXPECT_EQ((std::vector<HWND>{first}), firstButton.drawnItems);
}

}  // namespace
