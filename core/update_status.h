#pragma once
#include <cstdint>
#include <string>

// Where the update check stands, for the status bar and the settings window.
// The application's update check writes it; the windows only read it.

enum UpdateCheckStateValue : int32_t {
    UpdateCheckIdle = 0,
    UpdateCheckChecking = 1,
    UpdateCheckUpToDate = 2,
    UpdateCheckUpdateAvailable = 3,
    UpdateCheckFailed = 4,
};

// UI thread only.
extern int32_t UpdateCheckState;
// Set only when the state becomes UpdateAvailable; cleared when a check starts.
extern std::string UpdateLatestVersion;
