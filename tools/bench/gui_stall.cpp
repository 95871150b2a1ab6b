// Qro jobs and Show Logfile with GUI programs slow to reach their message
// loop.
#include "tools/bench/gui_stall.h"

#include <windows.h>

#include "res/resource.h"
#include "tests/harness/drosmel_process.h"
#include "tests/harness/test_env.h"
#include "tools/bench/bench_jobs.h"
#include "tools/bench/round_trips.h"

namespace bench {

GuiStallFigures MeasureGuiStall()
{
    Progress("Qro jobs with a GUI program slow to reach its message loop");
    GuiStallFigures f;
    WriteSettings(10000);
    ResetDrive();
    testenv::DrosmelProcess program;
    if (!program.StartAndWait(testenv::Drive() + "\\guibin\\drosmel.exe")) return f;
    f.started = true;
    const Job sync = NextAlarmJob();
    WriteInPlace(sync);
    if (WaitForFile(sync.archive, 10000) < 0) return f;
    f.synced = true;

    for (int i = 0; i < 3; ++i) {
        Pinger pinger(program.mainWindow());
        const Job qro = NextQroJob();
        double dropped = WriteInPlace(qro);
        double seen = WaitForFile(qro.archive, 40000);
        // The job behind it waits for the start too.
        const Job next = NextAlarmJob();
        WriteInPlace(next);
        WaitForFile(next.archive, 40000);
        std::vector<double> trips = pinger.Stop();
        f.qroRoundTrips.insert(f.qroRoundTrips.end(), trips.begin(), trips.end());
        if (seen > 0) f.qroLatency.push_back(seen - dropped);
    }

    // The window starts Notepad itself: Show Logfile. Wine's wait for the
    // idle serves sent messages, so WM_NULL comes back at once; a posted
    // message shows the stall.
    Pinger pinger(program.mainWindow());
    Sleep(200);
    testenv::PressButton(program.mainWindow(), IDC_SHOW_LOGFILE);
    Sleep(100);
    f.postedMs = PostedRoundTripMs(program.jobList());
    Sleep(1000);
    f.logfileRoundTrips = pinger.Stop();
    program.Exit();
    return f;
}

}  // namespace bench
