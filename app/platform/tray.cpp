// The tray: GTK start-up, the StatusNotifier host test, the indicator with its
// menu, and the non-blocking GTK pump.
#include "app/platform/tray.h"

#include "core/platform/platform.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <gtk/gtkx.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace Tarnwick::Platform {

struct TrayEntry {
    GtkWidget* item = nullptr;
    TrayEntryCallback callback = nullptr;
    void* userdata = nullptr;
};

struct TrayMenu {
    GtkWidget* menu = nullptr;
    std::vector<std::unique_ptr<TrayEntry>> entries;
};

struct Tray {
    AppIndicator* indicator = nullptr;
    GtkStatusIcon* statusIcon = nullptr; // our own XEmbed icon, without a session bus
    std::unique_ptr<TrayMenu> menu;
};

namespace {

int LiveTrays = 0;

bool StartGtk()
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    if (state == 0) {
        // GTK must not switch the C locale: numbers in JSON and logs need '.'.
        gtk_disable_setlocale();
        state = gtk_init_check(nullptr, nullptr) ? 1 : -1;
    }
    return state == 1;
}

bool SessionBusAddressKnown()
{
    // Without an address GLib would try to autolaunch a bus; never do that.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ec);
}

// The window owning the XEmbed tray's selection _NET_SYSTEM_TRAY_S<screen>,
// or 0. Asked on a connection of its own, so that GTK starts only where a
// tray is; made for each question, so a display that went away is never
// touched again.
unsigned long XEmbedTrayManager()
{
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return 0;
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
    const unsigned long owner = XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False));
    XCloseDisplay(x);
    return owner;
}

// A reference to the session bus (GLib shares one connection), for the
// caller to drop; null without one (never autolaunched).
GDBusConnection* SessionBus()
{
    if (!SessionBusAddressKnown())
        return nullptr;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    g_clear_error(&error);
    return bus;
}

// The unique name owning `name` on the bus; empty when none does. The bus
// itself answers, at once.
std::string BusNameOwner(GDBusConnection* bus, const char* name)
{
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", name),
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 500, nullptr, &error);
    g_clear_error(&error);
    if (!reply)
        return {};
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    std::string result = owner ? owner : "";
    g_variant_unref(reply);
    return result;
}

void OnStatusIconActivate(GtkStatusIcon*, gpointer menu)
{
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

void OnStatusIconPopup(GtkStatusIcon*, guint, guint, gpointer menu)
{
    gtk_menu_popup_at_pointer(GTK_MENU(menu), nullptr);
}

void OnItemActivated(GtkMenuItem*, gpointer data)
{
    auto* entry = static_cast<TrayEntry*>(data);
    if (entry->callback)
        entry->callback(entry->userdata, entry);
}

} // namespace

bool TrayIconEmbedded(const Tray* tray)
{
    if (!tray)
        return false;
    if (tray->statusIcon) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        return gtk_status_icon_is_embedded(tray->statusIcon);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    // The indicator's fallback icon is private to it; it is a GtkPlug.
    bool embedded = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next)
        if (GTK_IS_PLUG(w->data) && gtk_plug_get_embedded(GTK_PLUG(w->data)))
            embedded = true;
    g_list_free(windows);
    return embedded;
}

bool StatusNotifierHostAvailable()
{
    GDBusConnection* bus = SessionBus();
    if (!bus)
        return false;
    GError* error = nullptr;
    bool available = false;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
    if (reply) {
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        if (boxed && g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN))
            available = g_variant_get_boolean(boxed);
        if (boxed)
            g_variant_unref(boxed);
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return available;
}

DesktopTrays ReadDesktopTrays(const DesktopTrays* known)
{
    DesktopTrays trays;
    trays.xembedManager = XEmbedTrayManager();
    if (GDBusConnection* bus = SessionBus()) {
        trays.notifierWatcher = BusNameOwner(bus, "org.kde.StatusNotifierWatcher");
        g_object_unref(bus);
        if (known && !trays.notifierWatcher.empty() && known->notifierWatcher == trays.notifierWatcher)
            trays.notifierHost = known->notifierHost;
        else
            trays.notifierHost = !trays.notifierWatcher.empty() && StatusNotifierHostAvailable();
    }
    return trays;
}

TrayStep NextTrayStep(bool haveTray, const DesktopTrays& madeFor, const DesktopTrays& now)
{
    if (now == madeFor)
        return TrayStep::Keep;
    if (!now.Any())
        return haveTray ? TrayStep::Remove : TrayStep::Keep;
    return haveTray ? TrayStep::Remake : TrayStep::Make;
}

Tray* CreateTray(const std::string& iconPath, const std::string& tooltip)
{
    // Without a StatusNotifier host the indicator shows itself in an XEmbed
    // tray (icewm's, a panel's) as a GtkStatusIcon, a few seconds after it
    // finds no watcher on the session bus, while GTK iterations run.
    // Without either kind of tray GTK is never started at all.
    const bool host = StatusNotifierHostAvailable();
    if (!host && XEmbedTrayManager() == 0) {
        SetTrayMissingReason(TrayMissingReason::NoDesktopTray);
        SDL_SetError("the desktop has no tray: no StatusNotifier host on the session bus and no XEmbed system tray");
        return nullptr;
    }
    if (!StartGtk()) {
        SetTrayMissingReason(TrayMissingReason::NoDisplay);
        SDL_SetError("GTK could not be initialised (no display)");
        return nullptr;
    }
    auto* tray = new Tray;
    if (!host && !SessionBusAddressKnown()) {
        // The indicator looks for a watcher only on the session bus and never
        // falls back without one: the XEmbed icon is made here.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        tray->statusIcon = gtk_status_icon_new_from_file(iconPath.c_str());
        gtk_status_icon_set_title(tray->statusIcon, tooltip.c_str());
        gtk_status_icon_set_tooltip_text(tray->statusIcon, tooltip.c_str());
        gtk_status_icon_set_visible(tray->statusIcon, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    } else {
        tray->indicator = app_indicator_new("tarnwick", iconPath.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        if (!tray->indicator) {
            delete tray;
            SetTrayMissingReason(TrayMissingReason::Unknown);
            SDL_SetError("the application indicator could not be created");
            return nullptr;
        }
        app_indicator_set_title(tray->indicator, tooltip.c_str());
        app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
    }
    ++LiveTrays;
    return tray;
}

TrayMenu* CreateTrayMenu(Tray* tray)
{
    if (!tray) {
        SDL_SetError("no tray");
        return nullptr;
    }
    if (!tray->menu) {
        tray->menu = std::make_unique<TrayMenu>();
        tray->menu->menu = gtk_menu_new();
        g_object_ref_sink(tray->menu->menu);
        if (tray->indicator) {
            app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu->menu));
        } else {
            // Either button opens the menu, as on the indicator.
            g_signal_connect(tray->statusIcon, "activate", G_CALLBACK(OnStatusIconActivate), tray->menu->menu);
            g_signal_connect(tray->statusIcon, "popup-menu", G_CALLBACK(OnStatusIconPopup), tray->menu->menu);
        }
    }
    return tray->menu.get();
}

TrayEntry* InsertTrayEntryAt(TrayMenu* menu, int position, const std::string& label)
{
    if (!menu) {
        SDL_SetError("no tray menu");
        return nullptr;
    }
    auto entry = std::make_unique<TrayEntry>();
    entry->item = gtk_menu_item_new_with_label(label.c_str());
    if (!entry->item) {
        SDL_SetError("the tray menu entry could not be created");
        return nullptr;
    }
    g_signal_connect(entry->item, "activate", G_CALLBACK(OnItemActivated), entry.get());
    gtk_menu_shell_insert(GTK_MENU_SHELL(menu->menu), entry->item, position);
    gtk_widget_show(entry->item);
    menu->entries.push_back(std::move(entry));
    return menu->entries.back().get();
}

void SetTrayEntryLabel(TrayEntry* entry, const std::string& label)
{
    if (entry && entry->item)
        gtk_menu_item_set_label(GTK_MENU_ITEM(entry->item), label.c_str());
}

void SetTrayEntryCallback(TrayEntry* entry, TrayEntryCallback callback, void* userdata)
{
    if (!entry)
        return;
    entry->callback = callback;
    entry->userdata = userdata;
}

std::string GetTrayEntryLabel(const TrayEntry* entry)
{
    if (!entry || !entry->item)
        return {};
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(entry->item));
    return label ? label : "";
}

void ActivateTrayEntry(TrayEntry* entry)
{
    if (entry && entry->item)
        gtk_menu_item_activate(GTK_MENU_ITEM(entry->item));
}

void DestroyTray(Tray* tray)
{
    if (!tray)
        return;
    if (tray->indicator) {
        app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_PASSIVE);
        g_object_unref(tray->indicator);
    }
    if (tray->statusIcon) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_status_icon_set_visible(tray->statusIcon, FALSE);
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(tray->statusIcon);
    }
    if (tray->menu && tray->menu->menu) {
        gtk_widget_destroy(tray->menu->menu);
        g_object_unref(tray->menu->menu);
    }
    delete tray;
    --LiveTrays;
    // Let GTK finish the teardown it queued.
    while (gtk_events_pending())
        gtk_main_iteration_do(FALSE);
}

void PumpTrayEvents()
{
    if (LiveTrays == 0)
        return;
    // Bounded, so a flood of GTK events can never stall the main loop.
    for (int i = 0; i < 64 && gtk_events_pending(); ++i)
        gtk_main_iteration_do(FALSE);
}

} // namespace Tarnwick::Platform
