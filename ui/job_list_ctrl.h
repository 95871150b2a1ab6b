// CJobListCtrl: the main window's job list. Rows arrive as sends from the
// watcher thread; while they arrive the list does not redraw, and it is
// drawn once, a moment after the last of them. Under Wine a visible list
// view repaints its scroll bar on every insert and its row on every text
// change (some 20 ms a row), and the watcher would wait for all of it.
#pragma once
#include <windows.h>

#include "framework/list_ctrl.h"

class CJobListCtrl : public CListCtrl {
public:
    // Stops the drawing until a moment after the last change made while it
    // is held: every row send and every HoldRedraw call starts the moment anew.
    void HoldRedraw();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReleaseRedraw();

    bool m_redrawHeld = false;
};
