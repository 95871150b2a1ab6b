/*
 * Passes InForce to the settings store and back; SettingsInForce fills the fields by position, so
 * its list must follow their order in the struct, where swapped folders would still compile.
 */
#include "tests/harness/settings_in_force.h"

#include "settings/settings_store.h"
#include "tests/harness/test_env.h"

namespace testenv {

void UseSettings(const InForce& s)
{
    SaveWatchSettings(s.watch.c_str(), s.pattern.c_str(), s.done.c_str(), s.error.c_str(), s.timeoutSeconds, s.rows);
}

void ResetDriveAndLoadSettings()
{
    ResetJobDrive();
    MakeDirs(kLum.done);
    MakeDirs(kLum.error);
    LoadWatchSettings();
}

InForce SettingsInForce()
{
    const WatchSettings now = ReadAllSettings();
    return {now.WatchDir, now.WatchFile, now.DoneDir, now.ErrorDir, now.WatchTimeout, now.ShowMaxItems};
}

}  // namespace testenv
