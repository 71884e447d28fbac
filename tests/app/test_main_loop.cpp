// The renderer lifecycle and the quit flow on a real SDL window with an
// OpenGL context (SDL's offscreen driver and Mesa; no X server needed).
#include <SDL.h>
#include <imgui.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/keep_libraries_loaded.h"

#include "app/main_loop.h"
#include "app/platform/session_end.h"
#include "core/log.h"
#include "core/settings.h"
#include "midi/onscreen_keyboard.h"
#include "model/routes_document.h"
#include "support/saved_process_state.h"
#include "support/temp_home.h"
#include "ui/modal_message.h"
#include "ui/rules/piano_layout.h"

// Mesa keeps a few allocations for the life of its driver modules, and SDL
// unloads them at SDL_Quit, so leak reports could not say whose they are.
// Every library loaded so far stays loaded, and Mesa's own are suppressed, as
// are GTK's and GLib's process-lifetime caches (the tray tests start GTK).
// One list for the whole test program.
extern "C" const char* __lsan_default_suppressions()
{
    // LeakSanitizer reads this as newline-separated "leak:" patterns matched against the modules
    // and functions in a leak's stack. Entries without ".so", such as libLLVM or libpango, also
    // match versioned library names.
    return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libGLX_mesa.so\nleak:libglapi.so\nleak:libLLVM\n"
           "leak:libgallium\nleak:libEGL.so\nleak:libGL.so\nleak:libGLdispatch.so\n"
           "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\nleak:libX11.so\nleak:libdbusmenu\n"
           "leak:libayatana\nleak:libatk\nleak:libgdk_pixbuf\nleak:libharfbuzz.so\n";
}

namespace {

// Each test gets a hidden 640×480 OpenGL window on SDL's offscreen driver. Tests are skipped, not
// failed, when video or an OpenGL window is unavailable.
class ShellWindow : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        // Must be set before SDL_Init, which picks the video driver; the 1 overwrites any driver
        // already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        // The empty main window would start the update check: no network here.
        GlobalAppSettings.checkForUpdatesOnStartup = false;
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            GTEST_SKIP() << "SKIPPED: SDL video is not available: " << SDL_GetError();
        // Context attributes apply only to contexts created afterwards, so they are set before
        // EnsureRenderer creates one.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        // Created hidden, so tests start from the state a hide-to-tray leaves; the unsaved-routes
        // test asserts this.
        Shell().window = SDL_CreateWindow("test", 0, 0, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!Shell().window)
            GTEST_SKIP() << "SKIPPED: no OpenGL window: " << SDL_GetError();
        // Called once the window exists, so the driver libraries it loaded are among those kept.
        KeepLoadedLibrariesLoaded();
    }
    void TearDown() override
    {
        // The renderer goes first because it uses the window's GL context. Shell and the modal
        // message are reset so the next test starts without a window, a confirmation or an open
        // dialog.
        ReleaseRenderer();
        if (Shell().window)
            SDL_DestroyWindow(Shell().window);
        Shell() = ShellState{};
        SharedModalMessage() = ModalMessage{};
        SDL_Quit();
        TempHome::TearDown();
    }
};

TEST_F(ShellWindow, RendererIsReleasedAndRebuiltAcrossHideShowCycles)
{
    // The first EnsureRenderer only decides whether a 3.3 core context exists; the libraries it
    // loads are then kept too.
    if (!EnsureRenderer())
        GTEST_SKIP() << "SKIPPED: no OpenGL 3.3 core context here: " << SDL_GetError();
    KeepLoadedLibrariesLoaded();
    // Three hide/show cycles: each must rebuild every backend, and the font atlas must hold
    // exactly two fonts every time.
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(EnsureRenderer());
        EXPECT_TRUE(Shell().guiContextReady);
        EXPECT_TRUE(Shell().sdlBackendReady);
        EXPECT_TRUE(Shell().openGlBackendReady);
        ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
        EXPECT_EQ(ImGui::GetIO().Fonts->Fonts.Size, 2) << "the default and the monospace font, never piling up";
        EXPECT_TRUE(EnsureRenderer()) << "a second call keeps what exists";

        // With no tray present, hiding still drops the GUI context, the GL context and all three
        // ready flags.
        HideToTray(); // no tray: still releases everything and hides
        EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
        EXPECT_EQ(Shell().glContext, nullptr);
        EXPECT_FALSE(Shell().guiContextReady || Shell().sdlBackendReady || Shell().openGlBackendReady);
        EXPECT_TRUE(SDL_GetWindowFlags(Shell().window) & SDL_WINDOW_HIDDEN);
        ReleaseRenderer(); // safe when nothing exists
    }
}

TEST_F(ShellWindow, QuitDialogAndConfirmation)
{
    ShowQuitDialog();
    const ModalMessage& message = SharedModalMessage();
    EXPECT_TRUE(message.isOpen);
    EXPECT_EQ(message.action, ModalActionQuit);
    EXPECT_EQ(message.severity, ModalSeverityWarning);
    EXPECT_FALSE(message.titleText.empty());
    EXPECT_FALSE(message.messageText.empty());

    // Clears the SDL queue, so the SDL_QUIT taken below can only come from ConfirmQuit.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ConfirmQuit();
    EXPECT_TRUE(Shell().quitConfirmed);
    SDL_Event event;
    ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT), 1);
    // Withdraws the confirmation so nothing carries over to the next test.
    CancelQuit();
}

TEST_F(ShellWindow, UnsavedRoutesRaiseTheWindowAndAskFirst)
{
    // A savedHash one off from MarkRoutesSaved() makes the document count as dirty.
    GetRoutesDocument().savedHash = MarkRoutesSaved() + 1;
    ASSERT_TRUE(IsRoutesDocumentDirty());
    ASSERT_TRUE(SDL_GetWindowFlags(Shell().window) & SDL_WINDOW_HIDDEN);
    // The first request refuses to leave, opens the question and shows the hidden window.
    EXPECT_FALSE(LeaveOnQuitRequest());
    EXPECT_TRUE(SharedModalMessage().isOpen);
    EXPECT_FALSE(SDL_GetWindowFlags(Shell().window) & SDL_WINDOW_HIDDEN) << "brought up from the tray";

    SharedModalMessage() = ModalMessage{}; // the cancel button
    CancelQuit();
    EXPECT_FALSE(LeaveOnQuitRequest()) << "cancelling keeps asking";

    // After a confirmation the request leaves and uses up the confirmation; a clean document
    // leaves without one.
    ConfirmQuit();
    EXPECT_TRUE(LeaveOnQuitRequest());
    EXPECT_FALSE(Shell().quitConfirmed);
    GetRoutesDocument().savedHash = MarkRoutesSaved();
    EXPECT_TRUE(LeaveOnQuitRequest());
}

TEST_F(ShellWindow, CleanQuitLeavesTheLoopAtOnce)
{
    GetRoutesDocument().savedHash = MarkRoutesSaved();
    ASSERT_FALSE(IsRoutesDocumentDirty());
    // With nothing unsaved, a quit request ends RunMainLoop without asking.
    RequestQuit();
    EXPECT_EQ(RunMainLoop(), MainLoopQuit);
}

TEST_F(ShellWindow, ConfirmedQuitLeavesEvenWithUnsavedRoutes)
{
    GetRoutesDocument().savedHash = MarkRoutesSaved() + 1;
    ASSERT_TRUE(IsRoutesDocumentDirty());
    // The confirmation given before the loop overrides the dirty document.
    ConfirmQuit();
    EXPECT_EQ(RunMainLoop(), MainLoopQuit);
    EXPECT_FALSE(Shell().quitConfirmed) << "the confirmation lasts until the loop is left";
    GetRoutesDocument().savedHash = MarkRoutesSaved();
}

namespace {
// Atomic because the handler updates it while the test thread reads it.
std::atomic<int> SignalsSeenInTheHandler{0};
} // namespace

// A logout (SIGTERM, SIGHUP) or Ctrl+C in a terminal quits at once, even
// with unsaved routes, which one WARNING names: nobody is there to answer.
// What must stop at once (the MIDI input's reading) is called from the handler.
TEST_F(ShellWindow, QuitSignalsLeaveWithoutTheQuestionAndNameUnsavedRoutes)
{
    // The callback runs inside the signal handler; the counter shows it ran exactly once per
    // signal.
    Tarnwick::Platform::CatchQuitSignals([] { ++SignalsSeenInTheHandler; });
    RoutesDocument& document = GetRoutesDocument();
    document.routes.clear();
    // The saved state holds one route; the added output and the second route make it dirty, and
    // the WARNING is expected to list both names in order.
    document.routes.emplace_back().name = "Stage piano";
    document.savedHash = MarkRoutesSaved();
    document.routes[0].outputs.push_back(3);
    document.routes.emplace_back().name = "Pads";
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(Tarnwick::Platform::QuitSignalName(signal));
        ASSERT_TRUE(IsRoutesDocumentDirty());
        while (LogQueue().TryPop()) {
        }
        const int seen = SignalsSeenInTheHandler.load();
        // raise delivers the signal to this thread and returns only after the handler has run, so
        // the count can be checked right after.
        ASSERT_EQ(raise(signal), 0) << "the process lives on";
        EXPECT_EQ(SignalsSeenInTheHandler.load(), seen + 1);
        EXPECT_EQ(RunMainLoop(), MainLoopQuit);
        EXPECT_FALSE(SharedModalMessage().isOpen) << "no question";
        std::vector<std::string> warnings;
        // Collects every WARNING logged by the quit, so exactly one can be required.
        while (std::optional<LogRecord> record = LogQueue().TryPop())
            if (record->level == WARNING)
                warnings.push_back(record->message);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], std::string("Quitting on ") + Tarnwick::Platform::QuitSignalName(signal) +
                                   " with unsaved changes to the routes (\"Stage piano\", \"Pads\"); they are "
                                   "lost. The routes preset last saved is kept as it was.");
    }
    // Restores the default handlers, so a later SIGINT or SIGTERM ends the test program as usual.
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        std::signal(signal, SIG_DFL);
    document.routes.clear();
    document.savedHash = MarkRoutesSaved();
}

// Queues a window event carrying the shell window's ID, so the loop treats it as an event from
// that window.
void PushWindowEvent(uint8_t kind)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(Shell().window);
    event.window.event = kind;
    SDL_PushEvent(&event);
}

TEST_F(ShellWindow, ClosingWithoutATrayQuitsEvenWhenCloseToTrayIsOn)
{
    // Tests run without a tray, so closing the window quits despite the close-to-tray setting,
    // which is reset afterwards.
    GetRoutesDocument().savedHash = MarkRoutesSaved();
    GlobalAppSettings.minimizeToTrayOnClose = true;
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_EQ(RunMainLoop(), MainLoopQuit);
    GlobalAppSettings.minimizeToTrayOnClose = false;
}

TEST_F(ShellWindow, HiddenAndMinimisedWindowsHoldNoRenderer)
{
    if (!EnsureRenderer())
        GTEST_SKIP() << "SKIPPED: no OpenGL 3.3 core context here: " << SDL_GetError();
    KeepLoadedLibrariesLoaded();
    GetRoutesDocument().savedHash = MarkRoutesSaved();
    // Static so the capture-less sender lambda can record into it.
    static std::vector<std::pair<int, bool>> sent;
    SetPianoNoteSender([](uint8_t note, uint8_t, uint8_t, bool on) { sent.emplace_back(note, on); });
    for (uint8_t kind : {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}) {
        ASSERT_TRUE(EnsureRenderer());
        // A key held down with the mouse as the window goes away stops.
        sent.clear();
        // Simulates middle C held with the mouse. After the window hides or minimises, exactly one
        // note-off for 60 is expected, and the held note is reset to -1.
        Midi::OnscreenMouseNote = {60, 0};
        PushWindowEvent(kind);
        RequestQuit();
        EXPECT_EQ(RunMainLoop(), MainLoopQuit);
        EXPECT_FALSE(Shell().guiContextReady) << int(kind);
        EXPECT_EQ(Shell().glContext, nullptr) << int(kind);
        EXPECT_EQ(sent, (std::vector<std::pair<int, bool>>{{60, false}})) << int(kind);
        EXPECT_EQ(Midi::OnscreenMouseNote.note, -1);
    }
    SetPianoNoteSender(nullptr);
}

TEST_F(ShellWindow, WindowLayoutIsHandedOverInMemoryAndSavedAtomically)
{
    // The layout file starts empty. With the renderer up, IniFilename is null, so Dear ImGui
    // itself never reads or writes it.
    const std::filesystem::path ini = DataDir() / "ui.ini";
    WriteFile(ini, "");
    if (!EnsureRenderer())
        GTEST_SKIP() << "SKIPPED: no OpenGL 3.3 core context here: " << SDL_GetError();
    KeepLoadedLibrariesLoaded();
    EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr) << "the GUI never opens the file itself";
    ReleaseRenderer();

    // A layout written between renderers is loaded by EnsureRenderer and written back by
    // ReleaseRenderer. The Mixer window must survive, and no temporary file may remain.
    const std::string layout = "[Window][Mixer]\nPos=10,20\nSize=300,200\nCollapsed=0\n";
    WriteFile(ini, layout);
    ASSERT_TRUE(EnsureRenderer());
    ReleaseRenderer();
    EXPECT_NE(ReadFile(ini).find("[Window][Mixer]\nPos=10,20\nSize=300,200"), std::string::npos) << ReadFile(ini);
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "ui.ini.tmp"));
}

TEST(ContentScale, UnusableDpiCountsAsOne)
{
    // The scale is the DPI over 96: 96 gives 1.0 and 144 gives 1.5. Zero, negative, NaN and
    // infinite DPI all give 1.0.
    EXPECT_FLOAT_EQ(ContentScaleFromDpi(96.0f), 1.0f);
    EXPECT_FLOAT_EQ(ContentScaleFromDpi(144.0f), 1.5f);
    for (float dpi : {0.0f, -96.0f, std::nanf(""), INFINITY})
        EXPECT_FLOAT_EQ(ContentScaleFromDpi(dpi), 1.0f) << dpi;
}

TEST(Tray, NoDesktopMeansNoTray)
{
    // Restores the environment when the test ends. Without display or session-bus variables there
    // is no tray host, CreateTray returns null and SDL's error is set.
    const SavedEnvironment desktop; // back for the tests after this one
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_FALSE(Tarnwick::Platform::StatusNotifierHostAvailable());
    SDL_ClearError();
    EXPECT_EQ(Tarnwick::Platform::CreateTray("/nonexistent/icon.bmp", "Tarnwick"), nullptr);
    EXPECT_STRNE(SDL_GetError(), "");
    // Every call copes with the missing tray.
    EXPECT_EQ(Tarnwick::Platform::CreateTrayMenu(nullptr), nullptr);
    EXPECT_EQ(Tarnwick::Platform::InsertTrayEntryAt(nullptr, -1, "x"), nullptr);
    Tarnwick::Platform::SetTrayEntryLabel(nullptr, "x");
    Tarnwick::Platform::SetTrayEntryCallback(nullptr, nullptr, nullptr);
    Tarnwick::Platform::PumpTrayEvents();
    Tarnwick::Platform::DestroyTray(nullptr);
}

} // namespace
