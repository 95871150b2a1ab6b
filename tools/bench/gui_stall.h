// WinExec waits until a started GUI program is idle. The drosmel.exe in
// \guibin finds the slow GUI "qro.exe" (and "notepad.exe") beside it first,
// each idle only after 3 s: how long its jobs take, and how the window
// answers meanwhile.
#pragma once
#include <vector>

namespace bench {

struct GuiStallFigures {
    bool started = false;                 // drosmel.exe in \guibin showed its window
    bool synced = false;                  // and archived its first job
    std::vector<double> qroLatency;       // drop to archive of each Qro job
    std::vector<double> qroRoundTrips;    // WM_NULL during the Qro jobs
    std::vector<double> logfileRoundTrips;   // WM_NULL during Show Logfile
    double postedMs = 0;                  // a posted message during Show Logfile
};

GuiStallFigures MeasureGuiStall();

}  // namespace bench
