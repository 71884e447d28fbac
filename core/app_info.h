#pragma once
#include <string>

// The product's name and version as the user sees them: window title, error
// boxes, the start-up banner and the update check.
inline constexpr const char* kAppProductName = "Tarnwick";
inline constexpr const char* kAppVersion = "1.9.0-za410v6";

// "Tarnwick 1.9.0-za410v6": the main window and every error box use it.
inline std::string GetWindowTitle() { return std::string(kAppProductName) + " " + kAppVersion; }
