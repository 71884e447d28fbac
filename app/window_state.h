#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// window.json: the main window's position and logical size, written on hide,
// after a move or resize (app/state_files.h) and at exit, read once at
// start-up. The position is the outer frame's (the
// window manager's decorations included) on both sides: a window manager
// places a new window's frame where it is asked to, so saving the inner
// position would move the window by its title bar at every start. The size
// is the inner one, which is what the window is created with.
struct WindowState {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The window manager's decorations around the inner area, in pixels.
struct WindowBorders {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

// What is saved for a window whose inner area is at (innerX, innerY).
WindowState WindowStateFromInner(int32_t innerX, int32_t innerY, int32_t width, int32_t height,
                                 const WindowBorders& borders);

// A rectangle on the desktop.
struct DisplayRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
// A window manager of today's desktops draws a title bar of about this much:
// taken for a window not yet shown whose manager does not tell.
inline constexpr WindowBorders kUsualDecorations{24, 5, 5, 5};

// The window's place at a start, on the screen's work areas (each display's
// area less its panels, the primary display's first): on the one its frame
// (the inner size and `decorations`) overlaps most, or centred on the
// primary's when it overlaps none (a monitor unplugged since). The frame lies
// wholly inside, so that its title bar and menu can be reached: the size is
// kept where it fits and cut to the work area where it does not, and the
// frame moves in from any edge it crosses. With no work area known, unchanged.
WindowState FitWindowToWorkAreas(WindowState state, const std::vector<DisplayRect>& workAreas,
                                 const WindowBorders& decorations);
// A first start's place: `width` x `height` centred on the primary's work
// area, and fitted.
WindowState FirstStartWindowState(int32_t width, int32_t height, const std::vector<DisplayRect>& workAreas,
                                  const WindowBorders& decorations);

// "window.json" in the application data directory; empty when unknown.
std::filesystem::path WindowStateFilePath();

// The four members "height", "width", "x", "y" as integers (a fraction is
// truncated, a boolean counts 0 or 1); nothing when one is missing or of
// another type, or the text is not a JSON object.
std::optional<WindowState> ParseWindowState(const std::string& text);
// The same, saying why when it does not read.
std::optional<WindowState> ParseWindowStateText(std::string_view text, std::string& problem);
// 400 <= width <= 10000 and 300 <= height <= 10000; the position is free.
bool IsPlausibleWindowState(const WindowState& state);
// Pretty-printed with sorted keys and no newline at the end.
std::string WindowStateToJsonText(const WindowState& state);

// The saved geometry when the file reads and is plausible, else nothing. A
// file that exists but does not read is reported (WARNING naming it) and
// remembered, so the next save keeps it as "window.json.bak" first.
std::optional<WindowState> LoadWindowStateFile();
// Written atomically; false when it could not be (told as
// core/state_file_save.h says) or the directory is unknown.
bool SaveWindowStateFile(const WindowState& state);
