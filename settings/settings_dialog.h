// CSettingsDlg: the six settings in six edit fields, on template 132. OK
// puts what the fields hold into force and writes it to the settings file;
// Cancel, Escape and the close box change nothing.
#pragma once
#include <windows.h>

#include "framework/cstring.h"
#include "framework/data_exchange.h"
#include "framework/dialog.h"

class CSettingsDlg : public CDialog {
public:
    CSettingsDlg();
    ~CSettingsDlg() override = default;

    const MessageMap* GetMessageMap() const override { return &messageMap; }
    static const MessageMap messageMap;

    // Fills the fields from the members; the focus goes to OK, the first
    // control with a tab stop.
    BOOL OnInitDialog() override;

    // In the order of the exchange; the settings command fills them from
    // the values in force before the dialog opens.
    CString m_DoneDir;
    CString m_ErrorDir;
    int m_WatchTimeout = 0;
    int m_ShowMaxItems = 0;
    CString m_WatchDir;
    CString m_WatchFile;

    // OK put the fields into force (also when the dialog then stayed open).
    bool m_saved = false;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // Saves the fields, puts all six members into force, then the
    // framework's OK, which ends the dialog only when its exchange passes.
    void OnOK() override;

private:
    // True (after telling the user) when the fields' watch directory is also
    // the done, error or log directory.
    bool RefusesDirectories();
    // Tells the user that the settings file could not be written.
    void TellNotWritten();
};

// The Settings command of the main window (button 1001): a dialog for the
// moment, filled with the values in force, run over the main window. The
// watcher picks the new values up at their next use and the main window at
// its next trim. True when OK put values into force (SettingsWriteError
// then tells whether the file took them).
bool RunSettingsDialog();
