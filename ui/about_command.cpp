// The About dialog is not part of the program yet, so the command opens
// nothing; the main window's routing to it is already in place.
#include "ui/about_command.h"

void RunAboutDialog() {}
