/*
 * Asks the X11 window manager how thick its frame around an SDL window will be.
 * AskWindowDecorations first checks that a manager announces itself on the root window. It then
 * sends the standard frame-extents request and polls the window's _NET_FRAME_EXTENTS property
 * through ReadCardinals until the property appears or the wait runs out.
 */
#include "app/platform/window_frame.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Tarnwick::Platform {

namespace {

// The 32-bit items of `property` on `window` (longs, as Xlib gives them).
bool ReadCardinals(Display* display, Window window, Atom property, Atom type, long* into, unsigned long count)
{
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Asks for `count` 32-bit units from offset 0. The read counts only when the type, the format
    // and the item count all match exactly, so a shorter or differently typed property leaves
    // `into` untouched.
    const bool read = XGetWindowProperty(display, window, property, 0, static_cast<long>(count), False, type,
                                         &actualType, &format, &items, &after, &data) == Success &&
                      actualType == type && format == 32 && items == count;
    if (read)
        for (unsigned long i = 0; i < count; ++i)
            into[i] = reinterpret_cast<long*>(data)[i];
    // Freed whether or not the read matched, since Xlib can return data of another type.
    if (data)
        XFree(data);
    return read;
}

} // namespace

std::optional<WindowBorders> AskWindowDecorations(SDL_Window* window, int waitMs)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return std::nullopt;
    Display* display = info.info.x11.display;
    const Window root = DefaultRootWindow(display);
    long manager = 0;
    if (!ReadCardinals(display, root, XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, &manager,
                       1))
        return WindowBorders{}; // nobody decorates it

    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = info.info.x11.window;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(display);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    // Read, not waited for as an event: SDL's own event queue stays as it is.
    for (int waited = 0;; waited += 5) {
        long sides[4] = {}; // left, right, top, bottom
        // The property holds left, right, top, bottom, and these are handed on to WindowBorders as
        // top, left, bottom, right.
        if (ReadCardinals(display, info.info.x11.window, extents, XA_CARDINAL, sides, 4))
            return WindowBorders{static_cast<int32_t>(sides[2]), static_cast<int32_t>(sides[0]),
                                 static_cast<int32_t>(sides[3]), static_cast<int32_t>(sides[1])};
        // With waitMs 20 the property is read at 0, 5, 10, 15 and 20 ms, five reads, before giving
        // up. With 0 or less it is read once.
        if (waited >= waitMs)
            return std::nullopt;
        SDL_Delay(5);
    }
}

} // namespace Tarnwick::Platform
