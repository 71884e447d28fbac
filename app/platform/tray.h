#pragma once
#include <string>

// A small system tray over libayatana-appindicator3 (GTK 3), shaped like the
// tray calls the main loop uses: create with an icon and tooltip, a menu of
// button entries with labels and callbacks, destroy. GTK is never run on its
// own thread: PumpTrayEvents handles pending GTK events without blocking, so
// entry callbacks run on the UI thread inside the main loop.
namespace Tarnwick::Platform {

struct Tray;
struct TrayMenu;
struct TrayEntry;

using TrayEntryCallback = void (*)(void* userdata, TrayEntry* entry);

// Null when the desktop has no usable tray (no display for GTK; neither a
// StatusNotifier host owning its bus name nor an XEmbed tray) or the
// indicator cannot be made; SDL_GetError then says why, and the platform's
// tray-missing reason is set. Without a StatusNotifier host the icon goes to
// the XEmbed tray while PumpTrayEvents runs. `iconPath` is an image file.
Tray* CreateTray(const std::string& iconPath, const std::string& tooltip);
TrayMenu* CreateTrayMenu(Tray* tray);
// Appends a button entry (position -1) or inserts it at `position`.
TrayEntry* InsertTrayEntryAt(TrayMenu* menu, int position, const std::string& label);
void SetTrayEntryLabel(TrayEntry* entry, const std::string& label);
void SetTrayEntryCallback(TrayEntry* entry, TrayEntryCallback callback, void* userdata);
// The entry's current label, and a click on it (the desktop's menu, or tests).
std::string GetTrayEntryLabel(const TrayEntry* entry);
void ActivateTrayEntry(TrayEntry* entry);
// Destroys the tray with its menu and entries. Null is fine.
void DestroyTray(Tray* tray);

// Handles the GTK events that are ready; returns at once. Does nothing while
// no tray exists.
void PumpTrayEvents();

// Whether the icon sits in an XEmbed tray (where no StatusNotifier host is).
bool TrayIconEmbedded(const Tray* tray);

// Whether a StatusNotifier host is registered on the session bus now.
bool StatusNotifierHostAvailable();

// The trays the desktop offers now, looked at again and again to notice a
// tray that starts after Tarnwick (as at login) or restarts: who owns the
// XEmbed tray's selection on the screen, who owns the StatusNotifier
// watcher's name on the session bus, and whether that watcher has a host.
// The selection and the name are one round trip each, answered by the X
// server and the bus themselves. The watcher is asked about its host only
// while a watcher is there and `known` (what was read before) is not of that
// same watcher: a panel that is busy calling us back (its menu) must not be
// taken for one that lost its host.
struct DesktopTrays {
    unsigned long xembedManager = 0; // the X window owning _NET_SYSTEM_TRAY_S<screen>; 0 = none
    std::string notifierWatcher;     // the watcher's unique bus name; empty = none
    bool notifierHost = false;
    bool operator==(const DesktopTrays&) const = default;
    bool Any() const { return xembedManager != 0 || !notifierWatcher.empty(); }
};
DesktopTrays ReadDesktopTrays(const DesktopTrays* known = nullptr);

// What to do with our tray, made (or tried) when the desktop's were
// `madeFor`, now that they are `now`: nothing while they are the same (a
// failed try is not repeated until they change); made again for a tray that
// restarted or another that appeared; removed when none is left.
enum class TrayStep { Keep, Make, Remake, Remove };
TrayStep NextTrayStep(bool haveTray, const DesktopTrays& madeFor, const DesktopTrays& now);

} // namespace Tarnwick::Platform
