// CAboutDlg: the program's name and version, the icon, the logo and the
// maker's contact lines (template 100), and the button that writes the
// example job file and opens it in Notepad.
#pragma once
#include <windows.h>

#include "framework/data_exchange.h"
#include "framework/dialog.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override = default;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    // "Show Jobfile example" (1009): writes "alarm.job" into the current
    // directory when no file of that name exists there, then starts
    // "notepad.exe alarm.job" in every case.
    void WriteJobExample();

protected:
    // No control is bound and no value exchanged.
    void DoDataExchange(CDataExchange* dx) override;

private:
    static const MessageMapEntry messageEntries[];
};

// The About command of the main window: the logo button and the system-menu
// entry "Inf&o über drosmel..." both run it, a dialog for the moment over
// the main window; its result is not looked at.
void RunAboutDialog();
