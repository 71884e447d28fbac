#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The Linux services the program uses. An empty path stands for a location
// that is not available: callers skip the file input or output.
namespace Tarnwick::Platform {

std::filesystem::path GetUserDataDirectory();
std::filesystem::path GetExecutableDirectory();
bool OpenUrl(std::string_view address);
bool OpenPath(const std::filesystem::path& path);
void ShowErrorMessageBox(const std::string& title, const std::string& message);
void WriteStderrLine(std::string_view text);
void SetCurrentThreadName(std::string_view name);
int RaiseCurrentThreadPriority();
std::string FormatLocalTime(int64_t seconds, const char* format);
std::string LastErrorMessage();
std::string DetectSystemLocale();
bool SystemPrefersLightTheme();
void SetSystemTrayAvailable(bool available);
bool IsSystemTrayAvailable();

} // namespace Tarnwick::Platform

// The user data directory joined with "Tarnwick", created on every call;
// empty when it cannot be had.
std::filesystem::path GetAppDataDirectory();
