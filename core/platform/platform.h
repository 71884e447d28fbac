#pragma once
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// The Linux services the program uses. An empty path stands for a location
// that is not available: callers skip the file input or output.
namespace Tarnwick::Platform {

std::filesystem::path GetUserDataDirectory();
std::filesystem::path GetExecutableDirectory();
bool OpenUrl(std::string_view address);
bool OpenPath(const std::filesystem::path& path);
// Modal: returns when the box is closed. The box is a process of its own,
// started when main has called ServeErrorBoxes, and never holds what the
// program has open. A box that was not seen (no display, its process could
// not start, crashed or was killed) leaves its message on standard error and,
// with why, in application.log. A program whose main does not serve boxes (a
// test, a tool) shows none: the message goes to standard error and the box
// is kept for TakeRecordedErrorBoxes.
void ShowErrorMessageBox(const std::string& title, const std::string& message);
struct RecordedErrorBox {
    std::string title;
    std::string message;
};
// The boxes a program without the box form was asked to show since the last
// call, oldest first.
std::vector<RecordedErrorBox> TakeRecordedErrorBoxes();
// Early in main. In the process started to show an error box: shows it and
// ends that process, which signals no other (what it forks goes with it).
// Otherwise notes that the program can start its boxes, each in a process
// group the program makes for it and ends at an ending.
void ServeErrorBoxes(int argc, char** argv);
// An ending closes the box that is open, if any. Safe in a signal handler.
void CloseErrorBoxes();
// The text and a newline on standard error, straight to the descriptor: 0
// when written whole, else the error (EPIPE once nobody reads it any more).
int WriteStderrLine(std::string_view text);
// First thing in main, before any thread: a standard stream whose reader has
// gone (a closed pipe) must not end the program, so SIGPIPE is ignored and
// such writes fail with EPIPE instead; and one the launcher closed is opened
// on /dev/null, so that no file of ours takes its number and gets the lines.
void GuardStandardStreams();
void SetCurrentThreadName(std::string_view name);
int RaiseCurrentThreadPriority();
std::string FormatLocalTime(int64_t seconds, const char* format);
std::string LastErrorMessage();
std::string DetectSystemLocale();
bool SystemPrefersLightTheme();
void SetSystemTrayAvailable(bool available);
bool IsSystemTrayAvailable();
// Why there is no tray icon, for the settings that need one.
enum class TrayMissingReason {
    Unknown,       // not tried, or the icon could not be made (the log says why)
    NoDesktopTray, // the desktop has neither a StatusNotifier host nor an XEmbed tray
    NoDisplay,     // GTK could not open the display
};
void SetTrayMissingReason(TrayMissingReason reason);
TrayMissingReason GetTrayMissingReason();

// An exclusive lock on `file`, held until released or the process ends.
// HeldElsewhere: another process holds it. Unavailable: the file cannot be
// opened or locked (the caller goes on without it).
enum class InstanceLock { Acquired, HeldElsewhere, Unavailable };
InstanceLock AcquireInstanceLock(const std::filesystem::path& file);
void ReleaseInstanceLock();

// The safe forms behind OpenUrl and OpenPath: only http/https addresses
// without control characters, only absolute paths of existing folders.
bool IsOpenableUrl(std::string_view address);
bool IsOpenableFolder(const std::filesystem::path& path);

// The pieces of DetectSystemLocale and SystemPrefersLightTheme that do not
// read the environment or the disk.
std::string LocaleCodeFromEnvironmentValue(std::string_view value);
bool GtkSettingsPreferLightTheme(std::istream& settingsIni);

} // namespace Tarnwick::Platform

// The user data directory joined with "Tarnwick", created on every call;
// empty when it cannot be had.
std::filesystem::path GetAppDataDirectory();
