// Render speed of the built-in piano: 1, 16 and 64 sounding voices of the
// shipped bank, 512 frames per call, as the audio callback renders them.
//
// Counters:
//   realtime_factor            audio time rendered / time spent rendering
//   speed_ratio_vs_fluidsynth  FluidSynth's render time / ours for the same
//                              notes on the same bank (reverb and chorus
//                              off); above 1 means ours is faster
//
// Every note of the piano sounds two voices (left and right samples), so N
// voices are N/2 notes (one note for N = 1), and each synthesizer's voice
// pool is limited to N. Voices that have died away are struck again outside
// the timed part.

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/soundfont_synth.h"

#if TARNWICK_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace {

constexpr int Frames = 512;
constexpr double Rate = 44100.0;

std::string BankPath() { return std::string(TARNWICK_SOURCE_DIR) + "/resources/piano.sf2"; }

const std::vector<uint8_t>& BankBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(BankPath(), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

int NotesFor(int voices) { return voices < 2 ? 1 : voices / 2; }
int KeyOf(int note) { return 40 + note; }

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Ours
// ---------------------------------------------------------------------------

struct TarnwickRig {
    std::unique_ptr<SoundFontSynth> synth;
    int voices = 0;

    bool Init(int n)
    {
        voices = n;
        synth = LoadSoundFontMemory(BankBytes().data(), BankBytes().size());
        if (!synth)
            return false;
        SynthSetOutput(*synth, SynthOutputStereoInterleaved, float(Rate), -4.0f);
        return SynthSetMaxVoices(*synth, n);
    }
    void Strike()
    {
        for (SynthVoice& v : synth->voices)
            v.playingPreset = -1;
        for (int i = 0; i < NotesFor(voices); ++i)
            SynthNoteOn(*synth, 0, KeyOf(i), 100.0f / 127.0f);
    }
    bool Sounding() const { return SynthActiveVoiceCount(*synth) >= voices; }
    void Render(float* out) { SynthRenderFloat(*synth, out, Frames, false); }
};

// ---------------------------------------------------------------------------
// FluidSynth, the reference
// ---------------------------------------------------------------------------

#if TARNWICK_HAVE_FLUIDSYNTH
struct FluidRig {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int voices = 0;

    bool Init(int n)
    {
        voices = n;
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", Rate);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        fluid_settings_setint(settings, "synth.polyphony", n);
        synth = new_fluid_synth(settings);
        return synth && fluid_synth_sfload(synth, BankPath().c_str(), 1) != FLUID_FAILED;
    }
    ~FluidRig()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
    void Strike()
    {
        fluid_synth_all_sounds_off(synth, -1);
        float sink[2 * 64];
        fluid_synth_write_float(synth, 64, sink, 0, 2, sink, 1, 2); // lets the voices go
        for (int i = 0; i < NotesFor(voices); ++i)
            fluid_synth_noteon(synth, 0, KeyOf(i), 100);
    }
    bool Sounding() { return fluid_synth_get_active_voice_count(synth) >= voices; }
    void Render(float* out) { fluid_synth_write_float(synth, Frames, out, 0, 2, out, 1, 2); }
};
#endif

// Renders `periods` periods, striking again whenever voices have died away;
// returns the seconds spent inside the render calls only.
template <typename Rig>
double TimeRenders(Rig& rig, int64_t periods)
{
    std::vector<float> out(2 * Frames);
    double seconds = 0;
    for (int64_t i = 0; i < periods; ++i) {
        if (!rig.Sounding())
            rig.Strike();
        auto start = Clock::now();
        rig.Render(out.data());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(out.data());
    }
    return seconds;
}

void BM_SynthRender(benchmark::State& state)
{
    const int voices = int(state.range(0));
    TarnwickRig rig;
    if (!rig.Init(voices)) {
        state.SkipWithError("the piano bank did not load");
        return;
    }
    std::vector<float> out(2 * Frames);
    rig.Strike();
    double seconds = 0;
    int64_t periods = 0;
    for (auto _ : state) {
        if (!rig.Sounding()) {
            state.PauseTiming();
            rig.Strike();
            state.ResumeTiming();
        }
        auto start = Clock::now();
        rig.Render(out.data());
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        benchmark::DoNotOptimize(out.data());
        ++periods;
    }
    const double audioSeconds = double(periods) * Frames / Rate;
    state.counters["realtime_factor"] = seconds > 0 ? audioSeconds / seconds : 0;
#if TARNWICK_HAVE_FLUIDSYNTH
    // The same notes through FluidSynth in the same run, compared against
    // ours measured the same way, in alternating rounds so that a busy
    // machine slows both alike.
    FluidRig fluid;
    TarnwickRig again;
    if (fluid.Init(voices) && again.Init(voices)) {
        const int64_t rounds = 20, perRound = std::max<int64_t>(10, std::min<int64_t>(periods, 4000) / rounds);
        double ours = 0, theirs = 0;
        for (int64_t r = 0; r < rounds; ++r) {
            ours += TimeRenders(again, perRound);
            theirs += TimeRenders(fluid, perRound);
        }
        state.counters["speed_ratio_vs_fluidsynth"] = ours > 0 ? theirs / ours : 0;
        state.counters["fluidsynth_realtime_factor"] =
            theirs > 0 ? double(rounds * perRound) * Frames / Rate / theirs : 0;
    }
#endif
}

} // namespace

BENCHMARK(BM_SynthRender)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
