// The About dialog and its example job file.
#include "ui/about_dlg.h"

#include <io.h>
#include <cstdio>

#include "base/bounded_text.h"
#include "base/stdio_file.h"
#include "jobs/job_file.h"
#include "base/program_start.h"
#include "res/resource.h"

const MessageMapEntry CAboutDlg::messageEntries[] = {
    OnCommand<&CAboutDlg::WriteJobExample>(BN_CLICKED, IDC_JOB_EXAMPLE),
};
const MessageMap CAboutDlg::messageMap = MakeMessageMap(&CDialog::messageMap, CAboutDlg::messageEntries);

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUT)
{
}

void CAboutDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
}

// An existing alarm.job is never touched, whatever it holds: the example
// goes only into a file this handler creates. A file that cannot be created
// is not reported; Notepad is started with the name all the same.
void CAboutDlg::WriteJobExample()
{
    char name[40];
    CopyText(name, "alarm.job");
    if (_access(name, 0) != 0) {
        StdioFile file(name, "a+");
        // Text mode turns each "\n" into CR LF. fputs, not a format: the
        // lines are written exactly as they are.
        if (file.get()) {
            for (const char* line : kJobExampleLines) fputs(line, file.get());
        }
    }
    char command[40];
    FormatText(command, sizeof command, "notepad.exe %s", name);
    StartProgram(command, SW_SHOW);
}

void RunAboutDialog()
{
    CAboutDlg dialog;
    dialog.DoModal();
}
