// JobRows: the job list's rows as its owner keeps them, newest first. The
// list view is virtual (LVS_OWNERDATA): it keeps their count, which are
// selected and which has the focus, and asks for a row's image and texts
// whenever it draws or is read. Its own items (an item, six sub-items and
// their arrays a row) lay among the process heap's short-lived blocks of
// every job for as long as the row was shown, and kept that heap growing
// through the years a drosmel runs; here a row is one block of a heap of
// its own, and nothing of it is on the process heap.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstddef>
#include <deque>
#include <string>

#include "base/private_heap.h"
#include "jobs/job_row.h"

class JobRows {
public:
    JobRows() = default;
    JobRows(const JobRows&) = delete;
    JobRows& operator=(const JobRows&) = delete;

    size_t size() const { return m_rows.size(); }
    // Puts the row on top: it becomes row 0, and every other row moves down.
    void AddOnTop(const JobRow& row);
    // Takes the top row away again.
    void RemoveTop();
    // Keeps the `count` newest rows.
    void KeepNewest(size_t count);
    void Remove(size_t index);
    void Clear();

    // The archive path of the row, or null when it has none or there is no
    // such row.
    const char* ArchivePathOf(int index) const;
    // Answers the list view's LVN_GETDISPINFOA for a row's image and texts;
    // a row it does not have has empty texts.
    void Answer(NMLVDISPINFOA* question) const;

private:
    using Text = std::basic_string<char, std::char_traits<char>, HeapAllocator<char>>;
    struct Row {
        int image;
        Text texts;   // PackRowTexts
    };
    const Row* At(int index) const;

    PrivateHeap m_heap;
    std::deque<Row, HeapAllocator<Row>> m_rows{HeapAllocator<Row>(m_heap)};
};

// Puts the row on top of the rows and of the virtual list view `list` that
// shows them (AddTopRow); a list view that cannot count it leaves the rows
// as they were. The row's index, 0, or -1.
int ShowRowOnTop(HWND list, JobRows& rows, const JobRow& row);
