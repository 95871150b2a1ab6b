// Settings put into force in the test's own process, as a confirmed
// Settings dialog puts them (and writes them to the settings file): one way
// for every in-process suite. Each field not given keeps the value of the
// job drive's defaults.
#pragma once
#include <string>

#include "tests/harness/job_drive.h"

namespace testenv {

struct InForce {
    std::string watch = kLum.watch;
    std::string pattern = "*.job";
    std::string done = kLum.done;
    std::string error = kLum.error;
    int timeoutSeconds = 2;
    int rows = 500;
};

void UseSettings(const InForce& settings);

// The drive as an in-process watcher's test begins on it: the job drive
// reset (ResetJobDrive), the done and error folders made, and the
// settings loaded afresh, so their defaults are in force.
void ResetDriveAndLoadSettings();

// The settings in force now, as the Settings dialog would show them.
InForce SettingsInForce();

}  // namespace testenv
