// Shared by the alarm, module and refusal tests: a drive prepared for job
// work (settings pointing at fresh watch, done and error directories, an
// empty \lum\log), job files dropped as real files, a real list view that
// receives the watcher's rows, and readers for the log and the stand-ins.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "jobs/job_outcome.h"
#include "jobs/job_list_window.h"
#include "ui/job_list_layout.h"
#include "jobs/watcher.h"
#include "settings/settings_store.h"
#include "tests/harness/job_drive.h"
#include "tests/harness/job_list_window.h"
#include "tests/harness/settings_in_force.h"
#include "tests/harness/test_env.h"

namespace jobtest {

// Watch, done and error folders of their own; the log where the program
// keeps it.
inline const testenv::JobFolders kWork = {"\\w\\watch", "\\w\\done", "\\w\\error", testenv::kLum.log,
                                          testenv::kLum.logFile, "\\w\\stage"};

// Fresh settings and directories, an empty stand-in record.
inline void PrepareDrive()
{
    testenv::DeleteSettingsFile();
    LoadWatchSettings();   // fixes LogPath at \lum\log\drosmel.log
    for (const std::string& dir : {kWork.watch, kWork.done, kWork.error, kWork.log}) testenv::ResetDir(dir);
    testenv::UseSettings({kWork.watch, "*.job", kWork.done, kWork.error, 1});
    testenv::ClearStandinCalls();
}

// A job file in the watch directory; returns its path as the watcher builds it.
inline std::string WriteJob(const std::string& name, const std::string& lines)
{
    testenv::DropJob(name, testenv::CrLf(lines), kWork);
    return kWork.watch + ".\\" + name;
}

inline std::vector<std::string> LogMessages() { return testenv::LogMessages(kWork); }

inline bool LogHolds(const std::string& message)
{
    for (const std::string& m : LogMessages())
        if (m == message) return true;
    return false;
}

// Waits until the stand-ins have recorded `count` starts (each stand-in
// runs on its own, after the start returned).
inline std::vector<testenv::StandinCall> WaitForCalls(size_t count)
{
    testenv::WaitUntil([&] { return testenv::ReadStandinCalls().size() >= count; }, std::chrono::seconds(30));
    return testenv::ReadStandinCalls();
}

// Proves that nothing else was started: one more start is made and waited
// for, then given time for any earlier start to record too.
inline std::vector<testenv::StandinCall> CallsAfterSentinel(size_t expectedBefore)
{
    WinExec("qro.exe sentinel", 6);
    testenv::WaitForCommand("qro.exe sentinel");
    Sleep(1500);
    std::vector<testenv::StandinCall> calls = testenv::ReadStandinCalls();
    EXPECT_EQ(calls.size(), expectedBefore + 1);
    return calls;
}

inline std::string TimeReference(uint32_t seconds)
{
    char text[16];
    FormatTimeReference(text, seconds);
    return text;
}

// The time references of every second from `first` to `last`.
inline std::set<std::string> TimeReferences(uint32_t first, uint32_t last)
{
    std::set<std::string> references;
    for (uint32_t t = first; t <= last; ++t) references.insert(TimeReference(t));
    return references;
}

// Files in \lum\log other than the activity log.
inline std::vector<std::string> HandOffFiles()
{
    std::vector<std::string> names;
    for (const std::string& name : testenv::ListDir(kWork.log))
        if (name != "drosmel.log") names.push_back(name);
    return names;
}

// The test job list window, recorded as the job list while it lives; the
// watcher runs on the test thread, so its sends reach the list directly.
class JobListView {
public:
    JobListView() { RecordJobListWindow(m_window.window()); }
    ~JobListView() { RecordJobListWindow(nullptr); }
    JobListView(const JobListView&) = delete;
    JobListView& operator=(const JobListView&) = delete;

    int Count() const { return m_window.RowCount(); }
    testenv::ListRow RowAt(int index) const { return m_window.Row(index); }

    // The newest row of a job file.
    std::optional<testenv::ListRow> Find(const std::string& jobFile) const
    {
        for (int i = 0; i < Count(); ++i) {
            testenv::ListRow row = RowAt(i);
            if (row.columns.size() > 1 && row.columns[1] == jobFile) return row;
        }
        return std::nullopt;
    }

private:
    testenv::TestJobListWindow m_window;
};

}  // namespace jobtest
