// The Settings dialog is not part of the program yet, so the command opens
// nothing; the main window's routing to it is already in place.
#include "settings/settings_command.h"

void RunSettingsDialog() {}
