// The About command: a dialog for the moment, run over the main window; its
// result is not looked at.
#include "ui/about_command.h"

#include "ui/about_dlg.h"

void RunAboutDialog()
{
    CAboutDlg dialog;
    dialog.DoModal();
}
