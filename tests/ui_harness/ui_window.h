#pragma once
// A real window for GUI checks: a private X server (Xvfb) when one can be
// started (else SDL's offscreen driver), an SDL window with an OpenGL 3.3
// core context, the GUI's SDL2 and OpenGL3 back ends and SetupUi. Frames are
// drawn for real; Screenshot reads the frame back before the swap and keeps
// it as build/screenshots/<name>.png.
//
//   RealWindow window;
//   if (!window.Open(800, 600)) GTEST_SKIP() << window.skipReason;
//   window.Frame([&] { ... });
//   ScreenshotInfo shot = window.Screenshot("ThemeWidgetsAreDrawn");
#include <imgui.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "ui_harness/ui_harness.h"

struct SDL_Window;

struct ScreenshotInfo {
    bool written = false;
    std::string path;
    int width = 0;
    int height = 0;
    int distinctColours = 0;           // 0 when nothing was read
    std::vector<unsigned char> rgba;   // top row first
    // The pixel at (x, y) from the top left, as 0xRRGGBB.
    unsigned Pixel(int x, int y) const;
};

// Under the leak checker, baking CJK atlases on a real window leaves two
// 56-byte blocks in the GL driver, which is unloaded by the exit (reported
// from "<unknown module>"): nothing of ours, so a test that does it stops
// counting leaks while it runs. AddressSanitizer's other checks still run.
// Does nothing without the leak checker.
void CountLeaks(bool count);

// build/screenshots (from TARNWICK_BINARY_DIR, else ./screenshots).
std::string ScreenshotDirectory();

class RealWindow {
public:
    RealWindow() = default;
    ~RealWindow();
    RealWindow(const RealWindow&) = delete;
    RealWindow& operator=(const RealWindow&) = delete;

    // False with skipReason set when no window can be had here.
    bool Open(int width, int height, float contentScale = 1.0f);
    std::string skipReason;
    std::string videoDriver; // "x11" under Xvfb, else "offscreen"

    // One whole frame: new frame, draw, render, and (when asked) the
    // screenshot read back before the swap.
    void Frame(const std::function<void()>& draw);
    // Resizes the window as a window manager would (the private X server is
    // 64 px larger than the size the window was opened at).
    void Resize(int width, int height);
    ScreenshotInfo Screenshot(const std::string& name, const std::function<void()>& draw);

private:
    void Close();
    void RenderFrame(const std::function<void()>& draw, ScreenshotInfo* shot, const std::string& name);
    TemporaryDataHome dataHome;
    SDL_Window* window = nullptr;
    void* glContext = nullptr;
    ImGuiContext* imgui = nullptr;
    bool backendsReady = false;
    bool sdlReady = false;
    pid_t xvfb = -1;
    std::string tempDir;
    std::string savedDisplay;
    bool hadDisplay = false;
};
