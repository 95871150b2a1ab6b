// CWatchDlg: the program's only main window, a modal dialog on template 102
// that lives as long as the program. It shows one row per handled job
// (newest first, with a status image), trims the list every minute, opens
// archived jobs and the activity log in Notepad, and starts the watcher.
#pragma once
#include <windows.h>

#include <string>

#include "framework/data_exchange.h"
#include "framework/dialog.h"
#include "framework/image_list.h"
#include "jobs/job_list_window.h"
#include "ui/image_button.h"
#include "ui/job_list_ctrl.h"

class CWatchDlg : public CDialog {
public:
    explicit CWatchDlg(CWnd* parent = nullptr);
    ~CWatchDlg() override = default;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    // Controls, icons, columns and status images; then the settings, the
    // recorded window handle, the watcher thread and the minute timer.
    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    static const MessageMapEntry messageEntries[];

    void OnSysCommand(UINT id, LPARAM lParam);
    void OnPaint();
    HICON OnQueryDragIcon();
    void OnSettings();
    void OnExit(UINT, LPARAM control);
    void OnCloseOrEscape();
    void OnTimer(UINT id);
    void OnShowLogfile();
    void OnLogo();
    void OnDblclkJobList(NMHDR* header, LRESULT* result);
    void OnGetDispInfoJobList(NMHDR* header, LRESULT* result);
    void OnEndSession(BOOL ending);
    void OnFrameCaption(UINT, LPARAM caption);

    CJobListCtrl m_listJobs;
    CImageButton m_btnExit;
    CImageButton m_btnSettings;
    CImageButton m_btnShowLog;
    CImageButton m_btnLogo;
    HICON m_hAppIcon;   // a shared resource icon: never destroyed
    CImageList m_imageListStatus;
    std::string m_frameCaption;   // the job list frame's caption of the template
};

// The Notepad command lines of the main window, as functions of their
// values. Each reports whether the whole line fit; a line that does not fit
// is never started, so Notepad never opens a cut path.
// "notepad.exe " before the archive path.
constexpr size_t kArchiveCommandCapacity = 12 + kArchivePathCapacity;
constexpr size_t kLogCommandCapacity = 80;

// "notepad.exe %s": the archived job file, at the path the watcher moved it to.
bool FormatArchiveOpenCommand(char (&out)[kArchiveCommandCapacity], const char* archivePath);

// "notepad.exe %s": the activity log.
bool FormatLogOpenCommand(char (&out)[kLogCommandCapacity], const char* logPath);
