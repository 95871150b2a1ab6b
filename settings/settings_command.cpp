// The Settings command: a dialog for the moment, filled with the values in
// force, run over the main window. Nothing follows it: the watcher picks the
// new values up at their next use and the main window at its next trim.
#include "settings/settings_command.h"

#include "settings/settings_dialog.h"
#include "settings/settings_store.h"

void RunSettingsDialog()
{
    CSettingsDlg dialog;
    const WatchSettings current = ReadAllSettings();
    dialog.m_DoneDir = current.DoneDir;
    dialog.m_ErrorDir = current.ErrorDir;
    dialog.m_WatchTimeout = current.WatchTimeout;
    dialog.m_ShowMaxItems = current.ShowMaxItems;
    dialog.m_WatchDir = current.WatchDir;
    dialog.m_WatchFile = current.WatchFile;
    dialog.DoModal();
}
