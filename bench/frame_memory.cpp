// The main window's frames under a real SDL window and OpenGL context: the
// time per frame (paced to about 16 ms even when the swap returns at once)
// and the resident memory over many frames, which must stay flat.
//
// Uses the SDL video driver of the environment: SDL_VIDEODRIVER=offscreen for
// the offscreen driver (the default here when no DISPLAY is set), or an X
// server (Xvfb) through DISPLAY.
//
//   frame_memory [--frames=N]   (default 2000; 20000 for the long run)
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "app/main_loop.h"
#include "bench/private_home.h"
#include "core/settings.h"

namespace {

int gFrames = 2000;

long ResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void BM_MainWindowFrames(benchmark::State& state)
{
    if (!std::getenv("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    GlobalAppSettings.checkForUpdatesOnStartup = false;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("SDL video is not available");
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    Shell().window = SDL_CreateWindow("Tarnwick frames", 0, 0, 800, 600, SDL_WINDOW_OPENGL);
    if (!Shell().window || !EnsureRenderer()) {
        state.SkipWithError("no OpenGL 3.3 window");
        return;
    }
    // The first frames build fonts and caches: measure from frame 100 on.
    for (int i = 0; i < 100; ++i)
        DrawOneFrame();
    long startKb = ResidentKb();
    long peakKb = startKb;
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < gFrames; ++i) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            DrawOneFrame();
            if (i % 100 == 0)
                peakKb = std::max(peakKb, ResidentKb());
        }
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    long endKb = ResidentKb();
    state.counters["frame_ms"] = seconds * 1000.0 / gFrames;
    state.counters["rss_start_kb"] = static_cast<double>(startKb);
    state.counters["rss_end_kb"] = static_cast<double>(endKb);
    state.counters["rss_peak_kb"] = static_cast<double>(peakKb);
    state.counters["growth_bytes_per_frame"] = (endKb - startKb) * 1024.0 / gFrames;
    ReleaseRenderer();
    SDL_DestroyWindow(Shell().window);
    Shell() = ShellState{};
    SDL_Quit();
}

} // namespace

BENCHMARK(BM_MainWindowFrames)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) != 0)
            continue;
        gFrames = std::max(1, std::atoi(argv[i] + 9));
        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    const PrivateHome home("tarnwick-frames");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
