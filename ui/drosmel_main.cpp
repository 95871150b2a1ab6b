// The program: its one application object. The framework's WinMain runs it.
#include "ui/watch_app.h"

CWatchApp theApp;
