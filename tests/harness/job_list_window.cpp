/*
 * Gives the tests a real window with a list view that takes the same messages as the program's
 * main window. A row message arrives at the subclassed list, which finds the TestJobListWindow
 * through its parent's user data and calls InsertRow; captions and the list's questions about its
 * rows arrive at the frame window. The list is of the owner-data kind and holds no texts, so
 * reading a cell back leads through a notification to AnswerRowQuestion.
 */
#include "tests/harness/job_list_window.h"

#include <commctrl.h>

#include <atomic>
#include <thread>

#include "jobs/job_list_window.h"

namespace testenv {

namespace {

const char kClassName[] = "DrosmelTestJobList";

// The list puts each row the watcher sends on top, as the main window's
// does; the window keeps the rows and answers the list's questions.
LRESULT CALLBACK TestListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kShowRowMessage) {
        // lParam is a plain pointer to the sender's row, so the message has to be sent, not
        // posted, and from within this process. The index of the new row goes back as the result,
        // or -1 while the parent has no owner set.
        auto* owner = reinterpret_cast<TestJobListWindow*>(GetWindowLongPtrA(GetParent(list), GWLP_USERDATA));
        return owner ? owner->InsertRow(*reinterpret_cast<const JobRow*>(lParam)) : -1;
    }
    const auto listProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(list, GWLP_USERDATA));
    return listProc ? CallWindowProcA(listProc, list, message, wParam, lParam)
                    : DefWindowProcA(list, message, wParam, lParam);
}

// Keeps each frame caption the watcher sends, as the main window shows it.
LRESULT CALLBACK TestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null for the messages that arrive while CreateWindowExA is still running, since the
    // constructor sets the user data only afterwards; hence the checks on owner below.
    auto* owner = reinterpret_cast<TestJobListWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == kFrameCaptionMessage) {
        const auto* caption = reinterpret_cast<const FrameCaption*>(lParam);
        if (owner) owner->NoteFrameCaption(caption && caption->text ? caption->text : "");
        return 0;
    }
    if (message == WM_NOTIFY && owner && reinterpret_cast<const NMHDR*>(lParam)->code == LVN_GETDISPINFOA) {
        owner->AnswerRowQuestion(reinterpret_cast<NMLVDISPINFOA*>(lParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int TestJobListWindow::InsertRow(const JobRow& row)
{
    const int index = ShowRowOnTop(m_list, m_rows, row);
    // Called after the row is in the list, so the callback can already read it there. It runs
    // before the sender gets its answer, so a slow callback holds the sender up.
    if (m_onRow) m_onRow(row);
    return index;
}

namespace {

void RegisterTestClass()
{
    // A class name can be registered only once in a process, so later windows reuse the first
    // registration.
    static bool registered = false;
    if (registered) return;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = TestWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    RegisterClassA(&wc);
    registered = true;
}

}  // namespace

TestJobListWindow::TestJobListWindow()
{
    RegisterTestClass();
    m_window = CreateWindowExA(0, kClassName, "job list test", WS_OVERLAPPEDWINDOW, 0, 0, 900, 400, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    // Must come before the list is created: the list's notifications go to this window, which can
    // answer them only once it knows its owner.
    SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 880, 380,
                             m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(1000)), GetModuleHandleA(nullptr),
                             nullptr);
    // The inner call swaps the procedure and returns the list view's own, which the outer call
    // stores for TestListProc to pass messages on to. A message arriving between the two goes to
    // DefWindowProcA.
    SetWindowLongPtrA(m_list, GWLP_USERDATA,
                      SetWindowLongPtrA(m_list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TestListProc)));
    for (size_t c = 0; c < kJobRowColumns; ++c) {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 100;
        // The structure wants a non-const pointer, but inserting a column only reads the text.
        column.pszText = const_cast<char*>("c");
        SendMessageA(m_list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&column));
    }
    HIMAGELIST images = ImageList_Create(13, 13, ILC_MASK, 3, 3);
    SendMessageA(m_list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
}

// DestroyWindow works only in the thread that created the window, so the object must be destroyed
// where it was made. The list goes with its parent, and the members still exist while this body
// runs, so late messages find a valid owner.
TestJobListWindow::~TestJobListWindow()
{
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(SendMessageA(m_list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    DestroyWindow(m_window);
    if (images) ImageList_Destroy(images);
}

int TestJobListWindow::RowCount() const
{
    return static_cast<int>(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0));
}

ListRow TestJobListWindow::Row(int index) const
{
    return ReadListRow(m_list, index);
}

ListRow ReadListRow(HWND list, int index, int columns)
{
    ListRow row;
    for (int sub = 0; sub < columns; ++sub) {
        char text[4096] = {};
        LVITEMA item = {};
        // An item has one small image, so it is asked for once, with column 0.
        item.mask = LVIF_TEXT | (sub == 0 ? LVIF_IMAGE : 0);
        item.iItem = index;
        item.iSubItem = sub;
        item.pszText = text;
        // The size includes the closing zero, so a cell gives at most 4095 characters. The
        // buffer's address is passed as it is, so the list must belong to this process.
        item.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        if (sub == 0) row.image = item.iImage;
        row.columns.push_back(text);
    }
    return row;
}

}  // namespace testenv
