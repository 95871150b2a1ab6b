// The program's entry until the main window exists: load the settings and
// run the watcher with no window recorded.
#include <windows.h>

#include "jobs/watcher.h"
#include "settings/settings_store.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    LoadWatchSettings();
    WatchThreadProc(nullptr);
    return 0;
}
