// The fonts' bake at start-up in each script: the time SetupUi takes with
// the atlas built, the atlas texture's size and memory (its alpha and RGBA
// copies) and the glyphs of the default and the monospace font.
//
//   font_atlas [--benchmark_repetitions=N]
// Run from the build folder (the program's resources are beside it), and
// compare two builds by running them in turn.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include "bench/private_home.h"
#include "core/localisation.h"
#include "core/settings.h"
#include "ui/theme.h"

namespace {

void BM_SetupUiFonts(benchmark::State& state, const char* language)
{
    GlobalAppSettings.language = language;
    if (!LoadLocale(language)) {
        state.SkipWithError("the locale could not be loaded (run from the build folder)");
        return;
    }
    int width = 0;
    int height = 0;
    int mainGlyphs = 0;
    int monoGlyphs = 0;
    for (auto _ : state) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        SetupUi(1.0f);
        unsigned char* pixels = nullptr;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        benchmark::DoNotOptimize(pixels);
        mainGlyphs = io.Fonts->Fonts[0]->Glyphs.Size;
        monoGlyphs = MonospaceFont() ? MonospaceFont()->Glyphs.Size : 0;
        ImGui::DestroyContext();
    }
    state.counters["atlas_w"] = width;
    state.counters["atlas_h"] = height;
    state.counters["atlas_KiB"] = double(width) * height * 5 / 1024; // alpha + RGBA copies
    state.counters["main_glyphs"] = mainGlyphs;
    state.counters["mono_glyphs"] = monoGlyphs;
}

BENCHMARK_CAPTURE(BM_SetupUiFonts, en, "en-US")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetupUiFonts, ja, "ja-JP")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetupUiFonts, ko, "ko-KR")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SetupUiFonts, zh, "zh-CN")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    const PrivateHome home("tarnwick-font-atlas"); // no real user's ui.ini or settings
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
