// A real top-level test window holding a report list view with id 1000 and
// the job list's columns, as the main window offers the watcher, with readers for its
// rows and a record of the frame captions sent to it.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "jobs/job_row.h"
#include "ui/job_rows.h"
#include "tests/harness/window_probe.h"

namespace testenv {

struct ListRow {
    std::vector<std::string> columns;   // the row's texts, kJobRowColumns of them
    int image = -1;
};

class TestJobListWindow {
public:
    TestJobListWindow();
    ~TestJobListWindow();
    TestJobListWindow(const TestJobListWindow&) = delete;
    TestJobListWindow& operator=(const TestJobListWindow&) = delete;

    HWND window() const { return m_window; }
    HWND list() const { return m_list; }
    int RowCount() const;
    ListRow Row(int index) const;
    // Every frame caption sent, in order; "" for the frame's own caption.
    const std::vector<std::string>& FrameCaptions() const { return m_frameCaptions; }

    // Called on the window's thread with each row once it stands, while its
    // watcher waits in the row's send: a test acts there, after a job's move.
    void OnRow(std::function<void(const JobRow&)> hook) { m_onRow = std::move(hook); }

    // The window's handlers: a row the watcher sent, a caption, and the
    // list's question for a row's image or text.
    int InsertRow(const JobRow& row);
    void NoteFrameCaption(const char* caption) { m_frameCaptions.push_back(caption); }
    void AnswerRowQuestion(NMLVDISPINFOA* question) const { m_rows.Answer(question); }

private:
    HWND m_window = nullptr;
    HWND m_list = nullptr;
    std::vector<std::string> m_frameCaptions;
    JobRows m_rows;
    std::function<void(const JobRow&)> m_onRow;
};

// Reads list-view rows of a window in this process.
ListRow ReadListRow(HWND list, int index, int columns = static_cast<int>(kJobRowColumns));

}  // namespace testenv
