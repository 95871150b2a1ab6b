// The About command of the main window: the logo button and the system-menu
// entry "Inf&o über drosmel..." both run it.
#pragma once

void RunAboutDialog();
