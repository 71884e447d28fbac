#pragma once
#include <SDL.h>

#include <optional>

#include "app/window_state.h"

namespace Tarnwick::Platform {

// The window manager's decorations for a window not yet shown, asked for the
// way desktops agree on (_NET_REQUEST_FRAME_EXTENTS): none when no window
// manager runs; nothing when it does not answer within `waitMs`, or SDL does
// not draw on X11.
std::optional<WindowBorders> AskWindowDecorations(SDL_Window* window, int waitMs);

} // namespace Tarnwick::Platform
