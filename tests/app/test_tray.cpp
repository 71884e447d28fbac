// The tray layer on a private desktop: an X server (Xvfb), a session bus of
// its own (dbus-daemon) and a stand-in StatusNotifier watcher that says a
// host is registered. Skips when Xvfb or dbus-daemon is missing.
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "app/platform/tray.h"
#include "core/platform/platform.h"
#include "support/private_servers.h"
#include "support/saved_process_state.h"


namespace {

namespace fs = std::filesystem;
using namespace Tarnwick::Platform;

constexpr const char* kWatcherXml = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  </interface>
</node>)";

// The watcher lives on its own connection and thread, so the tray's blocking
// property read from the test thread gets its answer.
struct FakeWatcher {
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread thread;
    bool ready = false;

    void Start(const std::string& address)
    {
        context = g_main_context_new();
        loop = g_main_loop_new(context, FALSE);
        std::atomic<int> state{0};
        thread = std::thread([this, address, &state] {
            g_main_context_push_thread_default(context);
            GError* error = nullptr;
            GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                     G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
            GDBusNodeInfo* info = bus ? g_dbus_node_info_new_for_xml(kWatcherXml, &error) : nullptr;
            static const GDBusInterfaceVTable vtable = {
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                   GDBusMethodInvocation* invocation, gpointer) {
                    g_dbus_method_invocation_return_value(invocation, nullptr);
                },
                [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                   gpointer) -> GVariant* {
                    if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0)
                        return g_variant_new_boolean(TRUE);
                    if (g_strcmp0(property, "ProtocolVersion") == 0)
                        return g_variant_new_int32(0);
                    return g_variant_new_strv(nullptr, 0);
                },
                nullptr,
                {}};
            bool ok = info && g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0],
                                                                &vtable, nullptr, nullptr, &error) != 0;
            if (ok) {
                GVariant* reply = g_dbus_connection_call_sync(
                    bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                    g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u /* do not queue */),
                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
                ok = reply != nullptr;
                if (reply)
                    g_variant_unref(reply);
            }
            g_clear_error(&error);
            state = ok ? 1 : 2;
            if (ok)
                g_main_loop_run(loop);
            if (info)
                g_dbus_node_info_unref(info);
            if (bus) {
                g_dbus_connection_close_sync(bus, nullptr, nullptr);
                g_object_unref(bus);
            }
            g_main_context_pop_thread_default(context);
        });
        while (state == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ready = state == 1;
        if (!ready)
            Stop();
    }

    void Stop()
    {
        if (loop) {
            // Quit from inside the loop: a quit asked before the thread got
            // to g_main_loop_run would be lost, and the join would never end.
            GSource* quit = g_idle_source_new();
            g_source_set_callback(
                quit,
                [](gpointer l) {
                    g_main_loop_quit(static_cast<GMainLoop*>(l));
                    return gboolean(G_SOURCE_REMOVE);
                },
                loop, nullptr);
            g_source_attach(quit, context);
            g_source_unref(quit);
        }
        if (thread.joinable())
            thread.join();
        if (loop)
            g_main_loop_unref(loop);
        if (context)
            g_main_context_unref(context);
        loop = nullptr;
        context = nullptr;
    }
};

struct PrivateDesktop {
    fs::path dir;
    std::string busAddress;
    std::string savedDisplay;
    std::string savedBus;
    bool hadDisplay = false;
    bool hadBus = false;
    pid_t xvfb = -1;
    pid_t bus = -1;
    FakeWatcher watcher;
    std::string skipReason;

    void Start()
    {
        if (std::system("command -v Xvfb >/dev/null 2>&1 && command -v dbus-daemon >/dev/null 2>&1") != 0) {
            skipReason = "Xvfb or dbus-daemon is not installed";
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "tarnwick-tray-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        // -noreset: the server must not restart when its last client (the
        // tray's GTK) leaves, or icewm, starting just then, finds no server.
        std::string display = StartXvfb(dir, 640, 480, xvfb);
        std::string address = SpawnAndReadLine(
            "exec dbus-daemon --session --nofork --nosyslog --print-address=1 >'" + (dir / "bus").string() +
                "' 2>/dev/null",
            dir / "bus", bus);
        if (display.empty() || address.empty()) {
            skipReason = "could not start Xvfb and a session bus";
            return;
        }
        if (const char* d = std::getenv("DISPLAY")) {
            hadDisplay = true;
            savedDisplay = d;
        }
        if (const char* b = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            hadBus = true;
            savedBus = b;
        }
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        busAddress = address;
        watcher.Start(address);
        if (!watcher.ready)
            skipReason = "could not register the stand-in StatusNotifier watcher";
    }

    void Stop()
    {
        watcher.Stop();
        // Later tests must not find a desktop that is gone.
        if (hadDisplay)
            setenv("DISPLAY", savedDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
        if (hadBus)
            setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        for (pid_t pid : {bus, xvfb})
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        if (!dir.empty()) {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    }
};

PrivateDesktop Desktop;

// The bus daemon takes a closed connection's names away a moment later.
void WaitForWatcher(bool present)
{
    for (int i = 0; i < 500 && ReadDesktopTrays().notifierWatcher.empty() == present; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Each test starts on the desktop with its watcher, whichever test stopped it before.
class TrayOnADesktop : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Desktop.Start(); }
    static void TearDownTestSuite() { Desktop.Stop(); }
    void SetUp() override
    {
        if (!Desktop.skipReason.empty())
            GTEST_SKIP() << "SKIPPED: " << Desktop.skipReason;
        if (!Desktop.watcher.loop)
            Desktop.watcher.Start(Desktop.busAddress);
        ASSERT_TRUE(Desktop.watcher.ready);
        WaitForWatcher(true);
    }
    SavedEnvironment found; // the bus and the runtime folder a test takes away
};

int Clicks = 0;
void CountClick(void* userdata, TrayEntry*)
{
    Clicks += userdata ? *static_cast<int*>(userdata) : 1;
}

TEST_F(TrayOnADesktop, EntriesAreLabelledAndCallBackOnTheCallingThread)
{
    ASSERT_TRUE(StatusNotifierHostAvailable());
    Tray* tray = CreateTray("/nonexistent/Tarnwick-Tray.bmp", "Tarnwick 1.9.0-za410v6");
    ASSERT_NE(tray, nullptr);
    TrayMenu* menu = CreateTrayMenu(tray);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(CreateTrayMenu(tray), menu) << "one menu per tray";
    TrayEntry* toggle = InsertTrayEntryAt(menu, -1, "app.hide");
    TrayEntry* quit = InsertTrayEntryAt(menu, -1, "app.quit");
    ASSERT_NE(toggle, nullptr);
    ASSERT_NE(quit, nullptr);
    EXPECT_EQ(GetTrayEntryLabel(toggle), "app.hide");
    SetTrayEntryLabel(toggle, "app.open");
    EXPECT_EQ(GetTrayEntryLabel(toggle), "app.open");

    int ten = 10;
    SetTrayEntryCallback(toggle, CountClick, nullptr);
    SetTrayEntryCallback(quit, CountClick, &ten);
    Clicks = 0;
    ActivateTrayEntry(toggle);
    ActivateTrayEntry(quit);
    EXPECT_EQ(Clicks, 11);

    for (int i = 0; i < 20; ++i)
        PumpTrayEvents(); // never blocks
    DestroyTray(tray);
    PumpTrayEvents();
}

TEST(TraySteps, OurTrayFollowsTheDesktops)
{
    DesktopTrays none;
    DesktopTrays panel;
    panel.notifierWatcher = ":1.7";
    panel.notifierHost = true;
    DesktopTrays restarted = panel;
    restarted.notifierWatcher = ":1.9";
    DesktopTrays icewm;
    icewm.xembedManager = 0x600001;
    DesktopTrays watcherWithoutHost = panel;
    watcherWithoutHost.notifierHost = false;
    DesktopTrays both = panel;
    both.xembedManager = icewm.xembedManager;
    struct Case {
        const char* what;
        bool haveTray;
        DesktopTrays madeFor, now;
        TrayStep step;
    };
    const Case cases[] = {
        {"no tray then, none now", false, none, none, TrayStep::Keep},
        {"a panel started after us", false, none, panel, TrayStep::Make},
        {"icewm's tray started after us", false, none, icewm, TrayStep::Make},
        {"the same panel", true, panel, panel, TrayStep::Keep},
        {"a failed try is not repeated while nothing changes", false, panel, panel, TrayStep::Keep},
        {"the panel restarted", true, panel, restarted, TrayStep::Remake},
        {"its host registered late", true, watcherWithoutHost, panel, TrayStep::Remake},
        {"a host registered after a failed try", false, watcherWithoutHost, panel, TrayStep::Make},
        {"the panel quit", true, panel, none, TrayStep::Remove},
        {"icewm's tray joined the panel", true, panel, both, TrayStep::Remake},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextTrayStep(c.haveTray, c.madeFor, c.now), c.step) << c.what;
}

// Started before the desktop's tray (autostart at login): the shell makes its
// tray when a StatusNotifier watcher appears, makes it again when the watcher
// restarts, removes it when it quits, and the tray options follow.
TEST_F(TrayOnADesktop, TheShellsTrayFollowsAWatcherThatStartsLateAndRestarts)
{
    const std::string address = Desktop.busAddress;
    ShellState& shell = Shell();
    Desktop.watcher.Stop();
    WaitForWatcher(false);
    shell.desktopTrays = ReadDesktopTrays();
    ASSERT_FALSE(shell.desktopTrays.Any()) << "no tray yet";
    SetSystemTrayAvailable(false);
    SetTrayMissingReason(TrayMissingReason::NoDesktopTray);
    uint64_t now = 1'000'000;
    shell.nextTrayLookMs = 0;
    FollowDesktopTray(now);
    EXPECT_EQ(shell.tray, nullptr);

    Desktop.watcher.Start(address);
    ASSERT_TRUE(Desktop.watcher.ready);
    FollowDesktopTray(now += 10);
    EXPECT_EQ(shell.tray, nullptr) << "looked at once a second";
    FollowDesktopTray(now += kTrayLookIntervalMs);
    ASSERT_NE(shell.tray, nullptr) << "made when the watcher appeared";
    EXPECT_NE(shell.trayToggleEntry, nullptr);
    EXPECT_TRUE(IsSystemTrayAvailable());
    const std::string firstWatcher = shell.desktopTrays.notifierWatcher;
    EXPECT_FALSE(firstWatcher.empty());

    Desktop.watcher.Stop();
    WaitForWatcher(false);
    Desktop.watcher.Start(address);
    FollowDesktopTray(now += kTrayLookIntervalMs);
    ASSERT_NE(shell.tray, nullptr) << "made again for the restarted watcher";
    EXPECT_NE(shell.desktopTrays.notifierWatcher, firstWatcher);
    EXPECT_TRUE(IsSystemTrayAvailable());

    Desktop.watcher.Stop();
    WaitForWatcher(false);
    FollowDesktopTray(now += kTrayLookIntervalMs);
    EXPECT_EQ(shell.tray, nullptr) << "removed with the watcher";
    EXPECT_FALSE(IsSystemTrayAvailable());
    EXPECT_EQ(GetTrayMissingReason(), TrayMissingReason::NoDesktopTray);

    Desktop.watcher.Start(address);
    FollowDesktopTray(now += kTrayLookIntervalMs);
    EXPECT_NE(shell.tray, nullptr) << "back with it";
    DestroyShellTray();
    SetSystemTrayAvailable(false);
    shell.desktopTrays = {};
}

// While our tray stands, its watcher is not asked about its host again: a
// panel busy calling back into us (its menu) answered late, was taken for a
// tray that lost its host, and our icon was made anew under its menu.
TEST_F(TrayOnADesktop, TheHostOfAKnownWatcherIsNotAskedAgain)
{
    WaitForWatcher(true);
    const DesktopTrays now = ReadDesktopTrays();
    ASSERT_FALSE(now.notifierWatcher.empty());
    EXPECT_TRUE(now.notifierHost);
    DesktopTrays known = now;
    known.notifierHost = false;
    EXPECT_FALSE(ReadDesktopTrays(&known).notifierHost) << "kept, not asked";
    known.notifierWatcher = ":1.999";
    EXPECT_TRUE(ReadDesktopTrays(&known).notifierHost) << "another watcher is asked";
}

// Pumps GTK until the icon sits in the XEmbed tray, at most `seconds`.
bool PumpUntilEmbedded(const Tray* tray, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        PumpTrayEvents();
        if (TrayIconEmbedded(tray))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Under a window manager with only the older XEmbed tray (icewm): no
// StatusNotifier host answers, yet the icon shows, with and without a
// session bus; with no tray of either kind there is none, and the reason is
// kept for the settings.
TEST_F(TrayOnADesktop, WithoutAStatusNotifierHostTheIconGoesToTheXEmbedTray)
{
    if (std::system("command -v icewm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "SKIPPED: icewm is not installed";
    Desktop.watcher.Stop();
    ASSERT_FALSE(StatusNotifierHostAvailable());
    SetTrayMissingReason(TrayMissingReason::Unknown);
    EXPECT_EQ(CreateTray("/nonexistent/Tarnwick-Tray.bmp", "Tarnwick"), nullptr) << "no tray of either kind yet";
    EXPECT_EQ(GetTrayMissingReason(), TrayMissingReason::NoDesktopTray);

    pid_t wm = -1;
    const char* argv[] = {"icewm", nullptr};
    ASSERT_EQ(posix_spawnp(&wm, "icewm", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    const std::string icon = std::string(TARNWICK_SOURCE_DIR) + "/resources/Tarnwick-Tray.bmp";
    Tray* tray = nullptr;
    for (int i = 0; i < 500 && !tray; ++i) { // until icewm's tray owns its selection
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        tray = CreateTray(icon, "Tarnwick");
    }
    ASSERT_NE(tray, nullptr) << "icewm's XEmbed tray was not found";
    TrayMenu* menu = CreateTrayMenu(tray);
    TrayEntry* toggle = InsertTrayEntryAt(menu, -1, "app.hide");
    SetTrayEntryCallback(toggle, CountClick, nullptr);
    // The indicator falls back after its own timer of a few seconds.
    EXPECT_TRUE(PumpUntilEmbedded(tray, 20.0)) << "the indicator's fallback icon never reached icewm's tray";
    Clicks = 0;
    ActivateTrayEntry(toggle);
    EXPECT_EQ(Clicks, 1);
    DestroyTray(tray);
    // The indicator says goodbye on the bus a little later: let it, before
    // the bus address goes away below.
    for (int i = 0; i < 50; ++i) {
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // No session bus at all: the indicator would never fall back.
    const std::string bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime ? runtime : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const fs::path runtimeDir = Desktop.dir / "runtime"; // without a "bus" socket
    fs::create_directories(runtimeDir);
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    tray = CreateTray(icon, "Tarnwick");
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(PumpUntilEmbedded(tray, 10.0)) << "our own XEmbed icon never reached icewm's tray";
    DestroyTray(tray);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
    if (runtime)
        setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    kill(wm, SIGTERM);
    waitpid(wm, nullptr, 0);
}

} // namespace
