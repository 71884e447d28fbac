// Loading a large SoundFont bank: time and peak memory.
//
// The bank is Debian's FluidR3_GM.sf2 (package fluid-soundfont-gm, about
// 140 MB of 16-bit samples) when installed, else the shipped piano. Its file
// is read into memory first, as the piano reads its resource, then loaded
// from there once per iteration.
//
// Counters:
//   file_mb            size of the bank file
//   decoded_mb         the float sample array after loading
//   peak_rss_mb        the process's peak resident memory (file bytes included)
//   peak_over_decoded  peak_rss_mb / decoded_mb; the goal is below 2
// Run alone with --benchmark_filter to read the peak of the bank alone.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/soundfont_synth.h"

namespace {

std::string BankPath()
{
    const char* gm = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
    if (std::ifstream(gm).good())
        return gm;
    return std::string(TARNWICK_SOURCE_DIR) + "/resources/piano.sf2";
}

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_BankLoad(benchmark::State& state)
{
    std::ifstream in(BankPath(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double decodedMb = 0;
    for (auto _ : state) {
        auto synth = LoadSoundFontMemory(bytes.data(), bytes.size());
        if (!synth || !synth->samples) {
            state.SkipWithError("the bank did not load");
            return;
        }
        decodedMb = double(synth->samples->size() * sizeof(float)) / 1048576.0;
        benchmark::DoNotOptimize(synth.get());
    }
    state.counters["file_mb"] = double(bytes.size()) / 1048576.0;
    state.counters["decoded_mb"] = decodedMb;
    state.counters["peak_rss_mb"] = PeakRssMb();
    state.counters["peak_over_decoded"] = decodedMb > 0 ? PeakRssMb() / decodedMb : 0;
}

} // namespace

BENCHMARK(BM_BankLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
