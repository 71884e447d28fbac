/*
 * Opens a real SDL window with an OpenGL 3.3 core context for GUI tests. It prefers a private Xvfb
 * display started in a fresh temporary folder and falls back to SDL's offscreen driver. Open
 * brings up SDL, the window, the GL context, a GUI context and its two back ends in that order,
 * recording each step. Close, also run by the destructor, undoes only what started, in reverse,
 * and restores DISPLAY. RenderFrame runs one frame; when a screenshot is asked for, it reads the
 * back buffer before the swap, flips it to top-row-first, counts distinct colours and writes a PNG
 * under ScreenshotDirectory.
 */
#include "ui_harness/ui_window.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <signal.h>
#include <spawn.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "ui/imgui_compat.h"
#include "support/private_servers.h"
#include "ui/theme.h"
#include "ui_harness/ui_harness.h"

#ifdef TARNWICK_ASAN
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace fs = std::filesystem;

unsigned ScreenshotInfo::Pixel(int x, int y) const
{
    // Out-of-range coordinates and an empty shot both give 0, the same value as black.
    if (x < 0 || y < 0 || x >= width || y >= height || rgba.empty())
        return 0;
    // Four bytes per pixel, top row first. In a 10-wide shot, (2,1) starts at byte (1*10+2)*4 =
    // 48.
    const unsigned char* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
    // Alpha is dropped: bytes (255,128,0,255) give 0xFF8000.
    return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | unsigned(p[2]);
}

std::string ScreenshotDirectory()
{
    const char* binary = std::getenv("TARNWICK_BINARY_DIR");
    // An empty TARNWICK_BINARY_DIR counts as unset, giving a screenshots folder relative to the
    // working directory.
    fs::path dir = binary && *binary ? fs::path(binary) / "screenshots" : fs::path("screenshots");
    std::error_code ec;
    // Errors are ignored here; a missing folder shows up later as a failed PNG write with written
    // false.
    fs::create_directories(dir, ec);
    return dir.string();
}

namespace {

using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using PixelStoreFn = void (*)(unsigned, int);
using ViewportFn = void (*)(int, int, int, int);
using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);

} // namespace

RealWindow::~RealWindow()
{
    Close();
}

bool RealWindow::Open(int width, int height, float contentScale)
{
    std::string pattern = (fs::temp_directory_path() / "tarnwick-window-XXXXXX").string();
    // A failed mkdtemp leaves tempDir empty, which rules out Xvfb below.
    if (char* made = mkdtemp(pattern.data()))
        tempDir = made;
    // DISPLAY is saved before it is replaced, so Close can put the caller's value back or unset
    // it.
    if (const char* d = std::getenv("DISPLAY")) {
        hadDisplay = true;
        savedDisplay = d;
    }
    std::string display;
    // Xvfb is tried only with a temporary folder and when the shell finds the binary. An empty
    // display from StartXvfb also falls back to offscreen.
    if (!tempDir.empty() && std::system("command -v Xvfb >/dev/null 2>&1") == 0)
        display = StartXvfb(tempDir, width + 64, height + 64, xvfb);
    if (!display.empty()) {
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        videoDriver = "x11";
    } else {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        videoDriver = "offscreen";
    }
    // Every failure returns with skipReason set and with earlier steps already recorded, so the
    // destructor's Close still undoes them.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        skipReason = std::string("SKIPPED: SDL video is not available: ") + SDL_GetError();
        return false;
    }
    sdlReady = true;
    // These attributes must be set before the window and context are created to take effect.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("Tarnwick test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) {
        skipReason = std::string("SKIPPED: no OpenGL window: ") + SDL_GetError();
        return false;
    }
    glContext = SDL_GL_CreateContext(window);
    if (!glContext) {
        skipReason = std::string("SKIPPED: no OpenGL 3.3 core context: ") + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window, glContext);
    imgui = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
        skipReason = "SKIPPED: the GUI's OpenGL back end did not start";
        return false;
    }
    backendsReady = true;
    SetupUi(contentScale);
    // Cleared again because SetupUi names ui.ini; with no file name, no layout file is read or
    // written.
    ImGui::GetIO().IniFilename = nullptr;
    ItemTooltipDelay = 0.0f;
    return true;
}

void RealWindow::Close()
{
    // Teardown runs in reverse order of Open, each step guarded by its flag or pointer. A partly
    // failed Open is undone up to where it got, and a repeated Close finds nothing left to free.
    if (backendsReady) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        backendsReady = false;
    }
    if (imgui) {
        ImGui::DestroyContext(imgui);
        imgui = nullptr;
    }
    if (glContext) {
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
    }
    if (window) {
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (sdlReady) {
        SDL_Quit();
        sdlReady = false;
    }
    // SIGTERM, then waitpid, so the server has exited before the folder passed to it is removed
    // below.
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        int status = 0;
        waitpid(xvfb, &status, 0);
        xvfb = -1;
    }
    if (hadDisplay)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // Unset whatever it held before, since Open always set it.
    unsetenv("SDL_VIDEODRIVER");
    if (!tempDir.empty()) {
        std::error_code ec;
        fs::remove_all(tempDir, ec);
        tempDir.clear();
    }
}

void RealWindow::Frame(const std::function<void()>& draw)
{
    RenderFrame(draw, nullptr, {});
}

void RealWindow::Resize(int width, int height)
{
    if (window)
        SDL_SetWindowSize(window, width, height);
}

ScreenshotInfo RealWindow::Screenshot(const std::string& name, const std::function<void()>& draw)
{
    ScreenshotInfo shot;
    RenderFrame(draw, &shot, name);
    return shot;
}

void RealWindow::RenderFrame(const std::function<void()>& draw, ScreenshotInfo* shot, const std::string& name)
{
    // Does nothing without a successful Open. A screenshot then comes back with written false and
    // no pixels.
    if (!backendsReady)
        return;
    SDL_Event event;
    // Pending SDL events go to the GUI back end first, so resizes and input reach this frame.
    while (SDL_PollEvent(&event))
        ImGui_ImplSDL2_ProcessEvent(&event);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (draw)
        draw();
    ImGui::Render();
    int width = 0;
    int height = 0;
    // The drawable size, not the window size, is what glViewport and glReadPixels work in.
    SDL_GL_GetDrawableSize(window, &width, &height);
    auto viewport = reinterpret_cast<ViewportFn>(SDL_GL_GetProcAddress("glViewport"));
    auto clearColor = reinterpret_cast<ClearColorFn>(SDL_GL_GetProcAddress("glClearColor"));
    auto clear = reinterpret_cast<ClearFn>(SDL_GL_GetProcAddress("glClear"));
    viewport(0, 0, width, height);
    // Clears to opaque black first, so areas the GUI leaves uncovered read as 0x000000.
    clearColor(0.0f, 0.0f, 0.0f, 1.0f);
    clear(0x00004000 /* GL_COLOR_BUFFER_BIT */);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // Read before SDL_GL_SwapWindow, while the back buffer still holds this frame.
    if (shot && width > 0 && height > 0) {
        auto readPixels = reinterpret_cast<ReadPixelsFn>(SDL_GL_GetProcAddress("glReadPixels"));
        auto pixelStore = reinterpret_cast<PixelStoreFn>(SDL_GL_GetProcAddress("glPixelStorei"));
        std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        // Rows are packed with no padding, so each row is exactly width*4 bytes, the stride used
        // below.
        pixelStore(0x0D05 /* GL_PACK_ALIGNMENT */, 1);
        readPixels(0, 0, width, height, 0x1908 /* GL_RGBA */, 0x1401 /* GL_UNSIGNED_BYTE */, pixels.data());
        // GL rows run bottom-up.
        shot->width = width;
        shot->height = height;
        shot->rgba.resize(pixels.size());
        size_t stride = static_cast<size_t>(width) * 4;
        // Output row y comes from GL row height-1-y: with height 600, row 0 comes from GL row 599.
        for (int y = 0; y < height; ++y)
            std::copy_n(&pixels[static_cast<size_t>(height - 1 - y) * stride], stride, &shot->rgba[static_cast<size_t>(y) * stride]);
        // Counts 0xRRGGBB values with alpha ignored; an all-black frame gives 1.
        std::set<unsigned> colours;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                colours.insert(shot->Pixel(x, y));
        shot->distinctColours = static_cast<int>(colours.size());
        shot->path = (fs::path(ScreenshotDirectory()) / (name + ".png")).string();
        // written is false when stb_image_write cannot create the file, for example when the
        // folder is missing.
        shot->written = stbi_write_png(shot->path.c_str(), width, height, 4, shot->rgba.data(), int(stride)) != 0;
    }
    SDL_GL_SwapWindow(window);
    // Between frames, as the program's loop does: fonts asked for (a
    // language, a name in another script) are baked and uploaded.
    if (RebuildFontsIfRequested()) {
        // The font texture is dropped and rebuilt, so the rebuilt atlas is used from the next
        // frame on.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
}

void CountLeaks(bool count)
{
#ifdef TARNWICK_ASAN
    // LSan keeps a per-thread count of disable calls, so each disable must be matched by an
    // enable.
    if (count)
        __lsan_enable();
    else
        __lsan_disable();
#else
    (void)count;
#endif
}
