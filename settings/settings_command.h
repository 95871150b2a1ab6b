// The Settings command of the main window (button 1001): runs the Settings
// dialog over the main window.
#pragma once

void RunSettingsDialog();
