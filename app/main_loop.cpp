// The desktop shell.
//
// [SECTION] State, titles and dialogs
// [SECTION] Quit flow
// [SECTION] window.json on the SDL window
// [SECTION] Tray
// [SECTION] Renderer lifecycle
// [SECTION] Main loop
// [SECTION] Application run: start-up, window, loop, shutdown
#include "app/main_loop.h"

#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image_write.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "app/autostart.h"
#include "app/event_pump.h"
#include "app/frame_pacing.h"
#include "app/shown_changes.h"
#include "app/platform/session_end.h"
#include "app/platform/window_frame.h"
#include "app/startup.h"
#include "app/state_files.h"
#include "app/update_check.h"
#include "app/window_state.h"
#include "audio/piano_playback.h"
#include "core/app_info.h"
#include "core/ending_clock.h"
#include "core/ending_report.h"
#include "core/file_io.h"
#include "core/localisation.h"
#include "core/log.h"
#include "core/platform/platform.h"
#include "core/state_file_save.h"
#include "core/settings.h"
#include "core/ui_turn.h"
#include "engine/midi_task_queue.h"
#include "midi/alsa_output.h"
#include "model/routes_document.h"
#include "ui/frame_requests.h"
#include "ui/imgui_compat.h"
#include "ui/key_events.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/modal_message.h"
#include "ui/pointer_events.h"
#include "ui/rules/piano_layout.h"
#include "ui/theme.h"
#include "ui/ui_ini.h"

// [SECTION] State, titles and dialogs

float DisplayContentScale = 1.0f;

ShellState& Shell()
{
    static ShellState state;
    return state;
}

namespace {

// The few GL calls the shell makes itself, loaded from the current context:
// the GUI's OpenGL back end loads its own, so nothing links libGL directly.
constexpr unsigned kGlColorBufferBit = 0x00004000;
constexpr unsigned kGlRgba = 0x1908;
constexpr unsigned kGlUnsignedByte = 0x1401;
struct GlCalls {
    void (*viewport)(int, int, int, int) = nullptr;
    void (*clearColor)(float, float, float, float) = nullptr;
    void (*clear)(unsigned) = nullptr;
    void (*readPixels)(int, int, int, int, unsigned, unsigned, void*) = nullptr;
    void (*pixelStorei)(unsigned, int) = nullptr;
    void (*finish)() = nullptr;
};
GlCalls Gl;

bool LoadGlCalls()
{
    Gl.viewport = reinterpret_cast<decltype(Gl.viewport)>(SDL_GL_GetProcAddress("glViewport"));
    Gl.clearColor = reinterpret_cast<decltype(Gl.clearColor)>(SDL_GL_GetProcAddress("glClearColor"));
    Gl.clear = reinterpret_cast<decltype(Gl.clear)>(SDL_GL_GetProcAddress("glClear"));
    Gl.readPixels = reinterpret_cast<decltype(Gl.readPixels)>(SDL_GL_GetProcAddress("glReadPixels"));
    Gl.pixelStorei = reinterpret_cast<decltype(Gl.pixelStorei)>(SDL_GL_GetProcAddress("glPixelStorei"));
    Gl.finish = reinterpret_cast<decltype(Gl.finish)>(SDL_GL_GetProcAddress("glFinish"));
    if (!Gl.viewport || !Gl.clearColor || !Gl.clear) {
        SDL_SetError("OpenGL entry points are missing");
        return false;
    }
    return true;
}

// Drawn frames since start; the screenshot of the smoke test is taken from
// one of the first frames when TARNWICK_SCREENSHOT names a PNG file.
uint64_t DrawnFrames = 0;
bool ScreenshotTaken = false;

void TakeScreenshotIfAsked(int width, int height)
{
    const char* path = std::getenv("TARNWICK_SCREENSHOT");
    if (ScreenshotTaken || !path || !*path || DrawnFrames < 3 || !Gl.readPixels || width <= 0 || height <= 0)
        return;
    ScreenshotTaken = true;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (Gl.pixelStorei)
        Gl.pixelStorei(0x0D05 /* GL_PACK_ALIGNMENT */, 1);
    Gl.readPixels(0, 0, width, height, kGlRgba, kGlUnsignedByte, pixels.data());
    // GL rows run bottom-up; PNG rows top-down.
    int stride = width * 4;
    const unsigned char* last = pixels.data() + static_cast<size_t>(height - 1) * static_cast<size_t>(stride);
    std::string png;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, last, -stride) || !WriteFileAtomically(path, png))
        LogWarning(fmt::format("Could not write the screenshot {}", path));
    else
        LogMessage(INFO, fmt::format("Screenshot written to {}", path));
}

uint64_t SteadyNowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool WindowIsHiddenOrMinimized(SDL_Window* window)
{
    return (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

} // namespace

void ShowErrorDialog(const std::string& text)
{
    Tarnwick::Platform::ShowErrorMessageBox(GetWindowTitle(), text);
}

// [SECTION] Quit flow

void RequestQuit()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}

void ConfirmQuit()
{
    Shell().quitConfirmed = true;
    RequestQuit();
}

void CancelQuit() {}

void ApplyQuitAnswer()
{
    int32_t& answer = PendingQuitAnswer();
    if (answer == ModalQuitConfirmed)
        ConfirmQuit();
    else if (answer == ModalQuitCancelled)
        CancelQuit();
    answer = ModalQuitUnanswered;
}

void RunUpdateCheckOnDrawnFrame()
{
    if (GlobalAppSettings.checkForUpdatesOnStartup && UpdateCheckState == UpdateCheckIdle)
        StartUpdateCheck();
    PollUpdateCheck();
    // Its answer is taken on a drawn frame: look again a few times a second.
    if (UpdateCheckState == UpdateCheckChecking)
        RequestFrameAt(SteadyNowMs() + 250);
}

bool LeaveOnQuitRequest()
{
    ShellState& shell = Shell();
    if (shell.quitConfirmed || !IsRoutesDocumentDirty()) {
        shell.quitConfirmed = false;
        return true;
    }
    // Unsaved routes: bring the window up (from the tray too) and ask.
    SDL_RestoreWindow(shell.window);
    SDL_ShowWindow(shell.window);
    SDL_RaiseWindow(shell.window);
    ShowQuitDialog();
    return false;
}

void QuitOnSignal(int signal)
{
    // Nobody is there to answer the quit question at a logout: quit, and say
    // in the log what was not saved.
    const char* name = Tarnwick::Platform::QuitSignalName(signal);
    if (!IsRoutesDocumentDirty()) {
        LogMessage(INFO, fmt::format("Quitting on {}.", name));
        return;
    }
    const UnsavedRoutes unsaved = ListUnsavedRoutes(GetRoutesDocument());
    std::string named;
    for (const std::string& routeName : unsaved.names)
        named += (named.empty() ? "" : ", ") + fmt::format("\"{}\"", routeName);
    if (unsaved.removed > 0)
        named += fmt::format("{}{} removed", named.empty() ? "" : ", ", unsaved.removed);
    LogWarning(fmt::format("Quitting on {} with unsaved changes to the routes ({}); they are lost. The routes "
                           "preset last saved is kept as it was.",
                           name, named.empty() ? "the tempo or the global scale" : named));
}

void ShowQuitDialog()
{
    ModalMessage& message = SharedModalMessage();
    message.titleText = Tr("app.quit");
    message.messageText = Tr("quit.unsaved_changes");
    message.confirmText = Tr("app.quit");
    message.action = ModalActionQuit;
    message.severity = ModalSeverityWarning;
    message.isOpen = true;
}

// [SECTION] window.json on the SDL window

namespace {

// SDL's own record of the window's place: no call to the display.
WindowState WindowPlaceFromSdl(SDL_Window* window, const WindowBorders& borders)
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    return WindowStateFromInner(x, y, width, height, borders);
}

} // namespace

void NoteWindowPlace(SDL_Window* window)
{
    if (!window)
        return;
    // Known once the window has been shown (kept while it is hidden); zero
    // without a window manager, where inner and outer are the same.
    WindowBorders& borders = Shell().windowBorders;
    if (SDL_GetWindowBordersSize(window, &borders.top, &borders.left, &borders.bottom, &borders.right) != 0)
        borders = WindowBorders{};
    GetStateFiles().window = WindowPlaceFromSdl(window, borders);
    Shell().windowPlaceChanged = false;
}

void SaveWindowState(SDL_Window* window)
{
    if (!window)
        return;
    NoteWindowPlace(window);
    SaveLastWindowPlace();
}

namespace {

// Set once the main loop watches the state files: from then on what the UI
// thread owns may hold changes no file has yet.
std::atomic<bool> UiStateLive{false};
// Within the ending's time (core/ending_clock.h), leaving some for the saves.
constexpr int kEndingWaitForUiMs = 1500;

// What ended the program, as its last line in the log says.
std::string EndingCause(int signal)
{
    return signal != 0 ? Tarnwick::Platform::QuitSignalName(signal) : std::string("the display's loss");
}

// Whether the release of the notes went out: not when the worker did not
// answer and the sequencer was not free for the ending's own.
const char* NotesAtEnding()
{
    return EndingNotesReleased() ? "with every note released" : "with the notes perhaps still sounding";
}

// How the quit's line ends when a thread did not answer within its time.
std::string NotAnswering()
{
    const std::string silent = WhatDidNotAnswer();
    return silent.empty() ? "" : "; " + silent + " did not answer in time";
}

// A quit's last line, after what it saved: how it came (empty for the
// user's), the files written and those that could not be (their own lines
// above say why).
std::string QuitLine(const std::string& how, const SavedFiles& files)
{
    auto list = [](const std::vector<std::string>& names) {
        std::string text;
        for (const std::string& name : names)
            text += (text.empty() ? "" : ", ") + name;
        return text;
    };
    std::string line = fmt::format("Quit{}{} {}", how.empty() ? "" : " ", how, NotesAtEnding());
    line += files.saved.empty() ? "; nothing was saved" : "; saved " + list(files.saved);
    if (!files.failed.empty())
        line += "; could not save " + list(files.failed);
    return line + NotAnswering() + ".";
}

// The first step of every way out, before anything is written, so that a
// slow or dead disk delays the saves and never the silence: every output's
// held notes and pedal released. The worker releases what it holds as it
// ends; where it does not answer within the ending's time (a route stuck in
// a script), the release goes out past it. The piano lets go of its notes
// with the rest, through its feed; its device is closed as the UI thread's
// part of the silence (SaveForQuit).
void ReleaseHeldNotes()
{
    NoteEndingNotesReleased(Midi::EndBackendWorker() || Midi::ReleaseNotesWithoutTheWorker());
}

// Every quit after the start-up, from the main loop or from an ending, once
// the notes are released: the piano's device closed (quiet at once, where
// its notes would ring out their release), the files only the shell writes
// (window.json from the place last noted, ui.ini from what the GUI holds),
// then `release` when given (what only the UI thread may take down), then
// the application's files, and last the one line that names them all. The
// files are noted in the ending's report first, for a last resort to tell
// which were never reached. A start-up that failed saves nothing and has
// said why.
void SaveForQuit(const std::string& how, void (*release)())
{
    EndStateFileRetries();
    const bool started = ApplicationStarted();
    const bool window = started && GetStateFiles().window;
    const bool layout = started && Shell().guiContextReady;
    if (window)
        PlanEndingFile("window.json");
    if (layout)
        PlanEndingFile("ui.ini");
    if (started)
        PlanShutdownFiles();
    StopPianoPlayback();
    SavedFiles files;
    if (window)
        files.Save("window.json", SaveLastWindowPlace);
    if (layout) {
        ReleasePianoMouseNote();
        files.Save("ui.ini", SaveUiIniFile);
    }
    if (release)
        release();
    ShutdownApplication(&files);
    if (!started)
        return;
    {
        EndingWait ending("the update check");
        EndUpdateCheck();
    }
    Tarnwick::Platform::BeginQuitTeardown();
    EndingWait writing("writing its last line");
    LogMessage(files.failed.empty() && NotAnswering().empty() ? INFO : WARNING, QuitLine(how, files));
    DrainLogQueue();
}

// An ending without the UI turn: its line, after the lines queued before it,
// on standard error and in application.log.
void LogEndingWithoutUi(int32_t level, const std::string& line)
{
    Tarnwick::Platform::BeginQuitTeardown();
    EndingWait writing("writing its last line");
    LogMessage(level, line);
    DrainLogQueueAtEnding();
}

} // namespace

void EndSession(int signal)
{
    // The notes first: the UI thread may be drawing a frame for seconds yet,
    // or still starting up.
    ReleaseHeldNotes();
    // Before the last line, which says so when another thread holds it.
    FlushStandardOutputWithinEnding();
    if (!UiStateLive.load()) {
        // Nothing has changed since the files were read, and the start-up
        // owns what it is making: there is nothing to save.
        LogEndingWithoutUi(NotAnswering().empty() ? INFO : WARNING,
                           fmt::format("Quit on {} while starting up, {}; nothing had changed to save{}.",
                                       EndingCause(signal), NotesAtEnding(), NotAnswering()));
        return;
    }
    // The notes are off already; a UI thread stuck in one long frame (the
    // first one builds the fonts and the renderer) must not keep the process
    // past what a session's logout waits for, and one that crashed as the
    // display went may have left what it was changing half-made. Whatever it
    // holds that no file has yet is lost then, and said so.
    const int left = EndingMsLeft();
    bool tookTurn = false;
    {
        EndingWait waiting("the window");
        tookTurn = TakeUiTurnWithin(left < 0 ? kEndingWaitForUiMs : std::min(kEndingWaitForUiMs, left));
    }
    if (!tookTurn) {
        const bool crashed = UiTurnHolderCrashed();
        if (!crashed)
            NoteDidNotAnswer("the window");
        LogEndingWithoutUi(WARNING, fmt::format("Quit on {} {}, without saving{}{}.", EndingCause(signal),
                                                NotesAtEnding(),
                                                crashed ? ": the window crashed as the display went, in the middle "
                                                          "of what it was changing"
                                                        : "",
                                                NotAnswering()));
        return;
    }
    // Nobody is there to answer an error box now.
    LogErrorBoxHandler = nullptr;
    if (signal != 0 && IsRoutesDocumentDirty())
        QuitOnSignal(signal); // what is lost
    // Not the display: it may be gone, and this may not be the UI thread.
    SaveForQuit("on " + EndingCause(signal), nullptr);
}

// Before the window is first shown, with its default size: the saved place,
// or the default centred, fitted to the screen's work areas. A window manager
// places the frame where the position asks, so its decorations are asked for
// first; SDL knows them only once the window is shown.
void RestoreWindowState(SDL_Window* window)
{
    std::vector<DisplayRect> workAreas;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect area;
        if (SDL_GetDisplayUsableBounds(i, &area) == 0 && area.w > 0 && area.h > 0)
            workAreas.push_back({area.x, area.y, area.w, area.h});
    }
    const std::optional<WindowState> saved = LoadWindowStateFile();
    if (!saved && workAreas.empty())
        return; // SDL's own centred place
    const WindowBorders decorations =
        Tarnwick::Platform::AskWindowDecorations(window, 500).value_or(kUsualDecorations);
    WindowState shown;
    if (saved) {
        shown = FitWindowToWorkAreas(*saved, workAreas, decorations);
        if (std::tie(shown.x, shown.y, shown.width, shown.height) !=
            std::tie(saved->x, saved->y, saved->width, saved->height)) {
            LogMessage(INFO, fmt::format("The saved window place ({}, {}, {}x{}) does not fit on the screen; the "
                                         "window opens at ({}, {}, {}x{}).",
                                         saved->x, saved->y, saved->width, saved->height, shown.x, shown.y,
                                         shown.width, shown.height));
            // The file says where the window is, even when it is never moved.
            SaveWindowStateFile(shown);
        }
    } else {
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(window, &width, &height);
        shown = FirstStartWindowState(width, height, workAreas, decorations);
    }
    SDL_SetWindowPosition(window, shown.x, shown.y);
    SDL_SetWindowSize(window, shown.width, shown.height);
}

// [SECTION] Tray

std::filesystem::path FindTrayIconPath()
{
    std::filesystem::path exe = Tarnwick::Platform::GetExecutableDirectory();
    if (exe.empty())
        return {};
    for (const std::filesystem::path& candidate :
         {exe / "resources" / "Tarnwick-Tray.bmp", exe / "../share/tarnwick/resources/Tarnwick-Tray.bmp"}) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

SDL_Surface* LoadTrayIcon()
{
    std::filesystem::path path = FindTrayIconPath();
    if (path.empty()) {
        SDL_SetError("Tarnwick-Tray.bmp was not found");
        return nullptr;
    }
    return SDL_LoadBMP(path.c_str());
}

void UpdateTrayToggleLabel()
{
    ShellState& shell = Shell();
    if (!shell.trayToggleEntry || !shell.window)
        return;
    Tarnwick::Platform::SetTrayEntryLabel(shell.trayToggleEntry,
                                          Tr(WindowIsHiddenOrMinimized(shell.window) ? "app.open" : "app.hide"));
}

void TrayToggleCallback(void*, Tarnwick::Platform::TrayEntry*)
{
    ShellState& shell = Shell();
    if (!shell.window)
        return;
    if (WindowIsHiddenOrMinimized(shell.window)) {
        if (!EnsureRenderer()) {
            ShowErrorDialog(std::string("The OpenGL renderer could not be restored: ") + SDL_GetError());
            return;
        }
        if (SDL_GetWindowFlags(shell.window) & SDL_WINDOW_MINIMIZED)
            SDL_RestoreWindow(shell.window);
        SDL_ShowWindow(shell.window);
        SDL_RaiseWindow(shell.window);
        UpdateTrayToggleLabel();
        return;
    }
    SaveWindowState(shell.window);
    ReleaseRenderer();
    SDL_HideWindow(shell.window);
    UpdateTrayToggleLabel();
}

void TrayQuitCallback(void*, Tarnwick::Platform::TrayEntry*)
{
    RequestQuit();
}

void CreateShellTray()
{
    using namespace Tarnwick::Platform;
    MakingDisplayObjectsScope making;
    ShellState& shell = Shell();
    SDL_Surface* icon = LoadTrayIcon();
    if (!icon) {
        WriteStderrLine(std::string("Unable to create the tray icon: ") + SDL_GetError());
        return;
    }
    // The indicator takes the icon by file; the surface proves it loads.
    SDL_FreeSurface(icon);
    shell.tray = CreateTray(FindTrayIconPath().string(), GetWindowTitle());
    if (!shell.tray) {
        WriteStderrLine(std::string("Unable to create the system tray: ") + SDL_GetError());
        return;
    }
    TrayMenu* menu = CreateTrayMenu(shell.tray);
    if (!menu) {
        WriteStderrLine(std::string("Unable to create the tray menu: ") + SDL_GetError());
        DestroyShellTray();
        return;
    }
    TrayEntry* toggle = InsertTrayEntryAt(menu, -1, Tr("app.hide"));
    TrayEntry* quit = InsertTrayEntryAt(menu, -1, Tr("app.quit"));
    if (!toggle || !quit) {
        WriteStderrLine(std::string("Unable to create tray menu entries: ") + SDL_GetError());
        DestroyShellTray();
        return;
    }
    shell.trayToggleEntry = toggle;
    SetTrayEntryCallback(toggle, TrayToggleCallback, nullptr);
    SetTrayEntryCallback(quit, TrayQuitCallback, nullptr);
}

void DestroyShellTray()
{
    ShellState& shell = Shell();
    Tarnwick::Platform::DestroyTray(shell.tray);
    shell.tray = nullptr;
    shell.trayToggleEntry = nullptr;
}

void FollowDesktopTray(uint64_t nowMs)
{
    using namespace Tarnwick::Platform;
    ShellState& shell = Shell();
    if (nowMs < shell.nextTrayLookMs)
        return;
    shell.nextTrayLookMs = nowMs + kTrayLookIntervalMs;
    // While our tray stands, its watcher's host is not asked again (only a
    // new watcher is): a tray without a host that gains one is tried anew.
    const DesktopTrays now = ReadDesktopTrays(shell.tray ? &shell.desktopTrays : nullptr);
    const TrayStep step = NextTrayStep(shell.tray != nullptr, shell.desktopTrays, now);
    if (step != TrayStep::Keep) {
        shell.desktopTrays = now;
        if (step == TrayStep::Remake || step == TrayStep::Remove)
            DestroyShellTray();
        if (step == TrayStep::Remove) {
            SetTrayMissingReason(TrayMissingReason::NoDesktopTray);
            shell.trayGoneSinceMs = nowMs;
            LogMessage(INFO, "The desktop's tray has gone; Tarnwick's icon comes back when it does.");
        } else {
            CreateShellTray();
            if (shell.tray) {
                shell.trayGoneSinceMs = 0;
                LogMessage(INFO, step == TrayStep::Make ? "The desktop's tray has appeared: Tarnwick's icon is in it."
                                                        : "The desktop's tray has restarted: Tarnwick's icon is in it "
                                                          "again.");
            }
        }
        SetSystemTrayAvailable(shell.tray != nullptr);
        UpdateTrayToggleLabel();
    }
    // Hidden in a tray that has gone for good: nothing else could bring the
    // window back.
    if (!shell.tray && shell.trayGoneSinceMs != 0 && nowMs - shell.trayGoneSinceMs >= kHiddenWithoutTrayMs &&
        shell.window && (SDL_GetWindowFlags(shell.window) & SDL_WINDOW_HIDDEN)) {
        shell.trayGoneSinceMs = 0;
        TrayToggleCallback(nullptr, nullptr);
    }
}

// [SECTION] Renderer lifecycle

bool EnsureRenderer()
{
    Tarnwick::Platform::MakingDisplayObjectsScope making;
    ShellState& shell = Shell();
    if (!shell.glContext) {
        shell.glContext = SDL_GL_CreateContext(shell.window);
        if (!shell.glContext)
            return false;
    }
    if (SDL_GL_MakeCurrent(shell.window, shell.glContext) != 0 || !LoadGlCalls()) {
        ReleaseRenderer();
        return false;
    }
    shell.vsyncAvailable = SDL_GL_SetSwapInterval(1) == 0;
    if (shell.guiContextReady)
        return true;

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    shell.guiContextReady = true;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard | ImGuiConfigFlags_NavEnableGamepad;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().FrameRounding = 3.0f;
    ImGui::GetStyle().GrabRounding = 3.0f;

    if (!ImGui_ImplSDL2_InitForOpenGL(shell.window, shell.glContext)) {
        ReleaseRenderer();
        return false;
    }
    shell.sdlBackendReady = true;
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ReleaseRenderer();
        return false;
    }
    shell.openGlBackendReady = true;
    SetupUi(DisplayContentScale);
    // The UI floor reaches the shell only through these.
    ShellHooks().requestQuit = RequestQuit;
    ShellHooks().updateCheck = RunUpdateCheckOnDrawnFrame;
    ShellHooks().soundingNotes = [] { return std::span<const KeyboardDisplayNote>(KeyboardDisplayNotes()); };
    ShellHooks().startUpdateCheck = StartUpdateCheck;
    ShellHooks().isAutostartEnabled = Tarnwick::Platform::IsAutostartEnabled;
    ShellHooks().setAutostartEnabled = Tarnwick::Platform::SetAutostartEnabled;
    return true;
}

namespace {

// The GUI and GL contexts go, with no save: the caller saved ui.ini.
void DestroyRenderer()
{
    ShellState& shell = Shell();
    if (shell.guiContextReady) {
        if (shell.glContext)
            SDL_GL_MakeCurrent(shell.window, shell.glContext);
        if (shell.openGlBackendReady)
            ImGui_ImplOpenGL3_Shutdown();
        if (shell.sdlBackendReady)
            ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        shell.guiContextReady = false;
        shell.sdlBackendReady = false;
        shell.openGlBackendReady = false;
    }
    if (shell.glContext) {
        SDL_GL_MakeCurrent(shell.window, nullptr);
        SDL_GL_DeleteContext(shell.glContext);
        shell.glContext = nullptr;
    }
}

} // namespace

void ReleaseRenderer()
{
    if (Shell().guiContextReady) {
        // Nothing is drawn from here on, so a key held down with the mouse
        // would never see its button come up.
        ReleasePianoMouseNote();
        SaveUiIniFile();
    }
    DestroyRenderer();
}

void HideToTray()
{
    ShellState& shell = Shell();
    if (!shell.window)
        return;
    SaveWindowState(shell.window);
    ReleaseRenderer();
    SDL_HideWindow(shell.window);
    UpdateTrayToggleLabel();
}

// [SECTION] Main loop
//
// One pass of the loop, in this order:
//   1. events: the tray's, the window's, and what the other threads left;
//   2. what they ask for (a quit, the tray);
//   3. a frame built, when the window is shown and one is due;
//   4. the state-file look, after the UI has run (app/state_files.h);
//   5. the one place the loop lets the UI turn go (core/ui_turn.h): the
//      frame drawn and swapped, or a rest while hidden, or a wait for events.

namespace {

// Every half second: the state files whose contents changed are written once
// they have rested (app/state_files.h); ui.ini when Dear ImGui asks.
void LookAtStateFiles()
{
    ShellState& shell = Shell();
    if (shell.guiContextReady)
        SaveUiIniFileIfWanted();
    const uint64_t now = SteadyNowMs();
    if (!StateFilesLookDue(now))
        return;
    if (shell.windowPlaceChanged && !WindowIsHiddenOrMinimized(shell.window))
        NoteWindowPlace(shell.window);
    SaveChangedStateFiles(now);
}

// The UI: the picture is fixed once this returns.
void BuildFrame()
{
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ApplyPointerEvents();
    ApplyKeyEvents();
    ImGui::NewFrame();
    DrawUi();
    ApplyQuitAnswer();
    ImGui::Render();
}

// The finished picture drawn and swapped, which a software renderer can take
// seconds to do. Reads only the picture and the GL state: run with the UI
// turn let go.
void PresentFrame(const ImVec4& bg)
{
    ShellState& shell = Shell();
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(shell.window, &width, &height);
    Gl.viewport(0, 0, width, height);
    Gl.clearColor(bg.x * bg.w, bg.y * bg.w, bg.z * bg.w, bg.w);
    Gl.clear(kGlColorBufferBit);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    ++DrawnFrames;
    TakeScreenshotIfAsked(width, height);
    auto swapStarted = std::chrono::steady_clock::now();
    SDL_GL_SwapWindow(shell.window);
    // A swap that did not wait may not have handed the frame on at all
    // (SDL's offscreen driver): the GL driver then keeps every frame's
    // orphaned vertex buffers, about 100 KB a frame. Finishing the frame
    // retires them.
    if (Gl.finish && std::chrono::steady_clock::now() - swapStarted < std::chrono::milliseconds(1))
        Gl.finish();
}

// A swap that returns at once (no vsync, the offscreen driver, a compositor
// that ignores the swap interval) would spin a core: pace to about 60 frames
// a second whatever the driver does. With vsync the swap has already waited
// and nothing is added.
void PaceFrame(std::chrono::steady_clock::time_point started)
{
    auto spent = std::chrono::steady_clock::now() - started;
    auto left = std::chrono::microseconds(16'000) - std::chrono::duration_cast<std::chrono::microseconds>(spent);
    if (left.count() >= 1000)
        SDL_Delay(static_cast<uint32_t>(left.count() / 1000));
}

// After the swap: a language change asked for its glyphs, so the atlas is
// baked again between frames and the GPU copy replaced before the next one.
void RebuildFontsIfAsked()
{
    if (RebuildFontsIfRequested()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
}

// What a pass does with the UI turn let go.
enum class PassEnd {
    Present, // a frame was built: draw it, swap, pace
    Rest,    // hidden or minimized: nothing to draw
    Wait,    // shown, nothing to draw yet: wait for events or the next frame
};

// 4. The state files: what this pass's UI changed is seen before the slow
// part, so a file is written no later than its change is shown.
// 5. The UI turn let go: an ending (a logout, the display gone) may save
// meanwhile instead of waiting for a swap or an event. Nothing in the pause
// touches what the turn guards (core/ui_turn.h). `started` is when the frame
// began, `waitMs` the longest wait for events.
void EndPass(PassEnd end, std::chrono::steady_clock::time_point started, uint32_t waitMs)
{
    LookAtStateFiles();
    const ImVec4 bg = end == PassEnd::Present ? ImGui::GetStyle().Colors[ImGuiCol_WindowBg] : ImVec4();
    {
        UiTurnPause drawingOrWaiting;
        switch (end) {
        case PassEnd::Present:
            PresentFrame(bg);
            PaceFrame(started);
            break;
        case PassEnd::Rest:
            SDL_Delay(10);
            break;
        case PassEnd::Wait:
            SDL_WaitEventTimeout(nullptr, static_cast<int>(waitMs));
            break;
        }
    }
    if (end == PassEnd::Present)
        RebuildFontsIfAsked();
}

} // namespace

void DrawOneFrame()
{
    const auto started = std::chrono::steady_clock::now();
    BuildFrame();
    EndPass(PassEnd::Present, started, 0);
}

uint64_t FrameRequestsAfterDrawing()
{
    const ImGuiIO& io = ImGui::GetIO();
    // The text cursor blinks: a frame when it next shows or hides.
    if (const float blink = SecondsUntilCursorBlink(); blink >= 0.0f)
        RequestFrameAt(SteadyNowMs() + static_cast<uint64_t>(blink * 1000.0f) + 1);
    else if (io.WantTextInput)
        RequestNextFrame();
    for (bool down : io.MouseDown)
        if (down)
            RequestNextFrame(); // a held button repeats, a drag scrolls
    if (const float save = SecondsUntilSettingsSave(); save >= 0.0f)
        RequestFrameAt(SteadyNowMs() + static_cast<uint64_t>(save * 1000.0f) + 1);
    return TakeRequestedFrameMs();
}

namespace {

// What the events of one pass ask for.
struct PassRequests {
    bool hide = false;
    bool quit = false;      // SDL_QUIT: the tray's or the menu's Quit, Ctrl+Q
    bool closeQuit = false; // the window closed with no tray to go to
    bool leave = false;     // the renderer could not be restored, and no tray
};

// 1. Every event of the pass: the tray's callbacks (run here, on this thread,
// like window events), the window's, and what the other threads left (the
// log, port changes, monitor events) for this pass's frame to show.
PassRequests TakeEvents(FramePacing& pacing, uint32_t windowId)
{
    ShellState& shell = Shell();
    PassRequests asked;
    Tarnwick::Platform::PumpTrayEvents();
    FollowDesktopTray(SteadyNowMs());

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Input or a window event: the GUI follows over the next frames.
        NoteInput(pacing, SteadyNowMs());
        if (shell.sdlBackendReady) {
            if (!TakeKeyEvent(event))
                ImGui_ImplSDL2_ProcessEvent(&event);
            TakePointerEvent(event);
        }
        if (event.type == SDL_QUIT) {
            asked.quit = true;
            continue;
        }
        if (event.type != SDL_WINDOWEVENT || event.window.windowID != windowId)
            continue;
        if (event.window.event == SDL_WINDOWEVENT_MOVED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            // Known at once, without asking the display, for an ending
            // that cannot ask it; the next look notes the decorations.
            if (!WindowIsHiddenOrMinimized(shell.window))
                GetStateFiles().window = WindowPlaceFromSdl(shell.window, shell.windowBorders);
            shell.windowPlaceChanged = true;
        }
        // Read at each event, so a change in the settings window applies at once.
        bool haveTray = shell.tray != nullptr;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
            if (WindowIsHiddenOrMinimized(shell.window))
                break;
            if (!EnsureRenderer()) {
                ShowErrorDialog(std::string("The OpenGL renderer could not be restored: ") + SDL_GetError());
                if (haveTray)
                    HideToTray();
                else
                    asked.leave = true;
            }
            UpdateTrayToggleLabel();
            break;
        case SDL_WINDOWEVENT_HIDDEN:
            ReleaseRenderer();
            UpdateTrayToggleLabel();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            if (GetAppSettings().minimizeToTray && haveTray) {
                asked.hide = true;
                UpdateTrayToggleLabel();
            } else {
                ReleaseRenderer();
                UpdateTrayToggleLabel();
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            if (GetAppSettings().minimizeToTrayOnClose && haveTray)
                asked.hide = true;
            else
                asked.closeQuit = true;
            break;
        default:
            break;
        }
    }

    const WaitingUiEvents waiting = UiEventsWaiting();
    if (waiting == UiEventsToShowNow)
        NoteShownChange(pacing);
    else if (waiting == ActivityWaiting)
        NoteActivityChange(pacing);
    ProcessUiEvents();
    return asked;
}

} // namespace

MainLoopResult RunMainLoop()
{
    ShellState& shell = Shell();
    uint32_t windowId = SDL_GetWindowID(shell.window);
    FramePacing pacing;
    uint64_t shownSignature = 0;
    uint64_t indicatorsSignature = 0;
    std::vector<ShownRouteIndicators> shownIndicators; // as the last frame drew them
    for (;;) {
        // 1. Events.
        const PassRequests asked = TakeEvents(pacing, windowId);

        // 2. What they ask for. The ending watch takes the signals when it
        // runs (app/platform/session_end.h).
        if (const int signal = Tarnwick::Platform::EndingWatchRunning() ? 0 : Tarnwick::Platform::TakeQuitSignal();
            signal != 0) {
            QuitOnSignal(signal);
            return MainLoopQuit;
        }
        if (asked.hide) {
            // A quit from the same batch is dropped: the window goes to the tray.
            HideToTray();
        } else if ((asked.quit || asked.closeQuit) && LeaveOnQuitRequest()) {
            return MainLoopQuit;
        }
        if (asked.leave)
            return MainLoopRendererLost;

        // 3. A frame, when the window is shown and one is due.
        PassEnd end = PassEnd::Rest;
        uint64_t now = 0;
        std::chrono::steady_clock::time_point started;
        const uint32_t flags = SDL_GetWindowFlags(shell.window);
        if (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) {
            if (!(flags & SDL_WINDOW_HIDDEN) && GetAppSettings().minimizeToTray && shell.tray)
                HideToTray();
            else
                ReleaseRenderer();
        } else if (!shell.guiContextReady && !EnsureRenderer()) {
            ShowErrorDialog(std::string("The OpenGL renderer could not be initialized: ") + SDL_GetError());
            if (!shell.tray)
                return MainLoopRendererLost;
            HideToTray();
        } else {
            if (const uint64_t signature = ShownStateSignature(); signature != shownSignature) {
                shownSignature = signature;
                NoteShownChange(pacing);
            }
            if (const uint64_t signature = ShownRouteIndicatorsSignature(shownIndicators);
                signature != indicatorsSignature) {
                indicatorsSignature = signature;
                NoteActivityChange(pacing);
            }
            // Pointer and key events queued behind one another (a press,
            // then its release) reach Dear ImGui a frame each: keep drawing
            // until they have.
            if (PointerEventsPending() || KeyEventsPending())
                NoteInput(pacing, SteadyNowMs());
            now = SteadyNowMs();
            started = std::chrono::steady_clock::now();
            if (NextFrameDueMs(pacing, now) <= now) {
                BuildFrame();
                end = PassEnd::Present;
            } else {
                end = PassEnd::Wait;
            }
        }

        // 4. and 5. The state files, then the UI turn let go; a wait for
        // events no longer than the pump or the next wanted frame allows.
        EndPass(end, started, end == PassEnd::Wait ? IdleWaitMs(pacing, now) : 0);
        if (end == PassEnd::Present) {
            NoteFrameDrawn(pacing, now, SteadyNowMs(), FrameRequestsAfterDrawing());
            TakeShownRouteIndicators(shownIndicators);
        }
    }
}

// [SECTION] Application run: start-up, window, loop, shutdown

float ContentScaleFromDpi(float dpi)
{
    float scale = dpi / 96.0f;
    if (!std::isfinite(scale) || scale <= 0.0f)
        return 1.0f;
    return scale;
}

float ReadDisplayContentScale()
{
    float ddpi = 0.0f;
    if (SDL_GetNumVideoDisplays() < 1 || SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) != 0)
        return 1.0f;
    return ContentScaleFromDpi(ddpi);
}

namespace {

// How a quit for the window's loss says it came.
constexpr const char* kRendererLostQuit = "as the window could not be drawn";

// What only the UI thread takes down at a quit, once ui.ini is saved.
void ReleaseRendererAndTray()
{
    DestroyRenderer();
    DestroyShellTray();
}

// Every way out after start-up: the user's files saved (SaveForQuit, with
// `how` the quit came for its last line), the renderer and the tray taken
// down among them, then the window and SDL. Each step copes with what was
// never made.
void CloseShell(const std::string& how)
{
    // From here a quit signal lets the quit save, and the quit itself is held
    // to its limit (app/platform/session_end.h).
    Tarnwick::Platform::BeginQuit();
    ReleaseHeldNotes();
    ShellState& shell = Shell();
    SaveForQuit(how, ReleaseRendererAndTray);
    if (!WhatDidNotAnswer().empty()) {
        // What did not answer may still hold the piano's device or the
        // sequencer, which SDL's end and the libraries' own would wait for:
        // the program ends here, not with 0; its last line said why.
        FlushStandardOutputWithinEnding();
        std::_Exit(1);
    }
    {
        EndingWait closing("SDL's end");
        if (shell.window)
            SDL_DestroyWindow(shell.window);
        shell.window = nullptr;
        SDL_Quit();
    }
    // What runs from here to the process's end: main returns, and the exit
    // handlers, ours and the libraries', run.
    EndingWaitsOnFromHere("the exit handlers");
}

} // namespace

int RunApplication()
{
    // This thread's until an ending takes it (core/ui_turn.h).
    TakeUiTurn();
    // Before MIDI can route: a quit signal or the display's loss from here
    // on releases the notes and ends the program as a quit does, without
    // waiting for the start-up or the main loop.
    Tarnwick::Platform::StartEndingWatch(EndSession, Tarnwick::Platform::OpenDisplayToWatch());
    ShellState& shell = Shell();
    int code = InitializeApplication();
    if (code != 0) {
        // The running copy's own message has been shown already.
        if (code != kAnotherInstanceRunning)
            ShowErrorDialog(fmt::format("Initialization failed with error code {}.", code));
        CloseShell("");
        return code;
    }

    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    DisplayContentScale = ReadDisplayContentScale();
    shell.desktopTrays = Tarnwick::Platform::ReadDesktopTrays();
    shell.nextTrayLookMs = SteadyNowMs() + kTrayLookIntervalMs;
    CreateShellTray();
    Tarnwick::Platform::SetSystemTrayAvailable(shell.tray != nullptr);
    bool startHidden = GetAppSettings().hideOnStartup && shell.tray != nullptr;

    int width = static_cast<int>(1280.0f * DisplayContentScale);
    int height = static_cast<int>(800.0f * DisplayContentScale);
    {
        Tarnwick::Platform::MakingDisplayObjectsScope making;
        shell.window = SDL_CreateWindow(GetWindowTitle().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                                            SDL_WINDOW_ALLOW_HIGHDPI);
    }
    if (!shell.window) {
        ShowErrorDialog(std::string("A window could not be created: ") + SDL_GetError());
        CloseShell("as no window could be made");
        return 1;
    }
    if (SDL_Surface* icon = LoadTrayIcon()) {
        SDL_SetWindowIcon(shell.window, icon);
        SDL_FreeSurface(icon);
    }
    RestoreWindowState(shell.window);
    UpdateTrayToggleLabel();

    if (!startHidden) {
        if (!EnsureRenderer()) {
            ShowErrorDialog(std::string("The OpenGL renderer could not be initialized: ") + SDL_GetError());
            CloseShell(kRendererLostQuit);
            return 1;
        }
        SDL_ShowWindow(shell.window);
    }

    StartWatchingStateFiles(SteadyNowMs());
    UiStateLive.store(true);
    MainLoopResult result = RunMainLoop();

    Tarnwick::Platform::StopWatchingDisplay();
    NoteWindowPlace(shell.window);
    CloseShell(result == MainLoopRendererLost ? kRendererLostQuit : "");
    // Losing the renderer with no tray to fall back to is a failure the
    // desktop should see, even though every file was saved.
    return result == MainLoopRendererLost ? 1 : 0;
}
