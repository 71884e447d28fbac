/*
 * Defines the update-check globals, starting idle with no version.
 */
#include "core/update_status.h"

int32_t UpdateCheckState = UpdateCheckIdle;
std::string UpdateLatestVersion;
