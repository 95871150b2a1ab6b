// CJobListCtrl: the main window's job list. Rows arrive as sends from the
// watcher thread; while they arrive the list does not redraw, and it is
// drawn a moment after the last of them. Under Wine a visible list view
// repaints its scroll bar on every insert and its row on every text change
// (some 20 ms a row), and the watcher would wait for all of it; and turning
// its drawing back on and drawing it take some 40 ms, so while rows keep
// coming it is drawn at most every two seconds, to keep the window answering
// within a frame.
//
// A row arrives whole in one send (kShowRowMessage) and is inserted here,
// on the window's thread. The list keeps the row's texts and archive path
// until the row is deleted, and gives the list view each text when it asks
// (the window passes the question on).
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "base/private_heap.h"
#include "framework/list_ctrl.h"
#include "jobs/job_row.h"

// The shortest wait and the interval between two drawings.
constexpr UINT kRedrawDelayMs = USER_TIMER_MINIMUM;
constexpr UINT kRedrawIntervalMs = 2000;
// How much longer the drawing must wait at `now`: until a moment after the
// last change and the interval after the last drawing (all GetTickCount64); 0
// when it may be drawn.
UINT RedrawDelayMs(ULONGLONG now, ULONGLONG lastChange, ULONGLONG lastDrawn);

class CJobListCtrl : public CListCtrl {
public:
    // Stops the drawing until a moment (USER_TIMER_MINIMUM) after the last
    // change made while it is held, and at least the interval after the last
    // drawing: every row send and every HoldRedraw call starts the moment anew.
    void HoldRedraw();

    // The archive path of the row, or null when it has none.
    const char* ArchivePathOf(int item) const;

    // Answers the list view's LVN_GETDISPINFOA for a row's text.
    void AnswerTextQuestion(NMLVDISPINFOA* question) const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnRedrawTimer();
    void ReleaseRedraw();
    LRESULT ShowRow(const JobRow* row);
    LRESULT DeleteRow(WPARAM wParam, LPARAM lParam);

    bool m_redrawHeld = false;
    ULONGLONG m_lastChange = 0;  // GetTickCount64 of the last change while held
    ULONGLONG m_lastDrawn = 0;   // and of the last release
    // The rows' texts (PackRowTexts), by the item data that names them, in
    // a heap of their own: they live as long as their rows, and among the
    // short-lived blocks of the watcher's jobs they kept the heap growing.
    using RowText = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;
    using RowMap = std::map<LPARAM, RowText, std::less<LPARAM>, HeapAllocator<std::pair<const LPARAM, RowText>>>;
    // The packed texts of the item, or null for a row that is not the list's.
    const RowText* TextsOf(int item) const;
    PrivateHeap m_rowHeap;
    RowMap m_rows{RowMap::allocator_type(m_rowHeap)};
    LPARAM m_lastKey = 0;
};
