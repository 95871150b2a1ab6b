// CJobListCtrl: the main window's job list. Rows arrive as sends from the
// watcher thread; while they arrive the list does not redraw, and it is
// drawn a moment after the last of them. Under Wine a visible list view
// repaints its scroll bar on every insert and its row on every text change
// (some 20 ms a row), and the watcher would wait for all of it; and turning
// its drawing back on and drawing it take some 40 ms, so while rows keep
// coming it is drawn at most every two seconds, to keep the window answering
// within a frame.
//
// A row arrives whole in one send (kShowRowMessage) and is put on top here,
// on the window's thread. The list view is virtual: the list keeps the rows
// (JobRows), and gives the list view a row's image and texts when it asks
// (the window passes the question on).
#pragma once
#include <windows.h>

#include "framework/list_ctrl.h"
#include "jobs/job_row.h"
#include "ui/job_rows.h"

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

    // Answers the list view's LVN_GETDISPINFOA for a row's image or text.
    void AnswerRowQuestion(NMLVDISPINFOA* question) const { m_rows.Answer(question); }

    // Keeps the `count` newest rows.
    void KeepNewestRows(int count);

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnRedrawTimer();
    void ReleaseRedraw();
    LRESULT ShowRow(const JobRow* row);
    LRESULT DeleteRow(WPARAM wParam, LPARAM lParam);
    LRESULT DeleteAllRows(WPARAM wParam, LPARAM lParam);

    bool m_redrawHeld = false;
    ULONGLONG m_lastChange = 0;  // GetTickCount64 of the last change while held
    ULONGLONG m_lastDrawn = 0;   // and of the last release
    JobRows m_rows;
};
