// Render speed of the built-in piano: 1, 16 and 64 sounding voices of the
// shipped bank, 512 frames per call, as the audio callback renders them;
// and its loudness against FluidSynth.
//
// Counters of BM_SynthRender:
//   realtime_factor            audio time rendered / time spent rendering
//   speed_ratio_vs_fluidsynth  FluidSynth's render time / ours for the same
//                              notes on the same bank (reverb and chorus
//                              off); above 1 means ours is faster
//
// Counters of BM_SynthLevel (FluidSynth at its default settings, reverb and
// chorus off; RMS of both channels over the first 0.5 s of one note):
//   <bank>_p<preset>_v<velocity>  our level minus FluidSynth's, in dB
//   <bank>_..._fluid_dbfs         FluidSynth's own level, in dB full scale
// "piano" is the shipped bank (key 60); "gm" is Debian's FluidR3_GM.sf2
// (package fluid-soundfont-gm, key 60, drums key 38), left out when it is
// not installed.
//
// Every note of the piano sounds two voices (left and right samples), so N
// voices are N/2 notes (one note for N = 1), and each synthesizer's voice
// pool is limited to N. Voices that have died away are struck again outside
// the timed part.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/piano_playback.h"
#include "audio/soundfont_synth.h"

#if TARNWICK_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace {

constexpr int Frames = 512;
constexpr double Rate = 44100.0;

std::string BankPath() { return std::string(TARNWICK_SOURCE_DIR) + "/resources/piano.sf2"; }
constexpr const char* GmBankPath = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<uint8_t>& BankBytes()
{
    static const std::vector<uint8_t> bytes = ReadBytes(BankPath());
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
        SynthSetOutput(*synth, SynthOutputStereoInterleaved, float(Rate), kPianoGainDb);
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

// ---------------------------------------------------------------------------
// Levels against FluidSynth
// ---------------------------------------------------------------------------

constexpr int LevelFrames = int(Rate / 2);

double RmsDb(const std::vector<float>& stereo)
{
    double sum = 0;
    for (float v : stereo)
        sum += double(v) * v;
    double rms = std::sqrt(sum / double(stereo.size()));
    return rms > 0 ? 20.0 * std::log10(rms) : -200.0;
}

// One note through ours, at the piano's output gain, as the callback renders it.
double OurLevelDb(SoundFontSynth& synth, int bank, int preset, int key, int velocity)
{
    SynthReset(synth);
    for (SynthVoice& v : synth.voices)
        v.playingPreset = -1;
    int index = SynthGetPresetIndex(synth, bank, preset);
    if (index < 0)
        return NAN;
    SynthNoteOn(synth, index, key, float(velocity) / 127.0f);
    std::vector<float> out(2 * LevelFrames);
    for (int done = 0; done < LevelFrames; done += Frames)
        SynthRenderFloat(synth, out.data() + 2 * done, std::min(Frames, LevelFrames - done), false);
    return RmsDb(out);
}

#if TARNWICK_HAVE_FLUIDSYNTH
struct FluidLevelRig {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int font = -1;
    bool Init(const std::string& path)
    {
        for (int level = 0; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", Rate);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        synth = new_fluid_synth(settings);
        font = synth ? fluid_synth_sfload(synth, path.c_str(), 1) : FLUID_FAILED;
        return font != FLUID_FAILED;
    }
    ~FluidLevelRig()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }
    double LevelDb(int bank, int preset, int key, int velocity)
    {
        const int channel = bank == 128 ? 9 : 0;
        // Let the previous note die away completely first.
        fluid_synth_system_reset(synth);
        float sink[2 * 64];
        for (int i = 0; i < 1000 && fluid_synth_get_active_voice_count(synth) > 0; ++i)
            fluid_synth_write_float(synth, 64, sink, 0, 2, sink, 1, 2);
        if (fluid_synth_program_select(synth, channel, font, bank, preset) != FLUID_OK)
            return NAN;
        fluid_synth_noteon(synth, channel, key, velocity);
        std::vector<float> out(2 * LevelFrames);
        fluid_synth_write_float(synth, LevelFrames, out.data(), 0, 2, out.data(), 1, 2);
        return RmsDb(out);
    }
};
#endif

struct LevelCase {
    int bank, preset, key;
};

void CompareLevels(benchmark::State& state, const char* tag, const std::string& path,
                   const std::vector<LevelCase>& cases)
{
    std::vector<uint8_t> bytes = ReadBytes(path);
    auto synth = LoadSoundFontMemory(bytes.data(), bytes.size());
    if (!synth || !SynthSetMaxVoices(*synth, 64))
        return;
    SynthSetOutput(*synth, SynthOutputStereoInterleaved, float(Rate), kPianoGainDb);
#if TARNWICK_HAVE_FLUIDSYNTH
    FluidLevelRig fluid;
    if (!fluid.Init(path))
        return;
#endif
    for (const LevelCase& c : cases) {
        for (int velocity : {16, 64, 127}) {
            char name[64];
            std::snprintf(name, sizeof name, "%s_p%d_v%d", tag, c.bank * 1000 + c.preset, velocity);
            double ours = OurLevelDb(*synth, c.bank, c.preset, c.key, velocity);
#if TARNWICK_HAVE_FLUIDSYNTH
            double theirs = fluid.LevelDb(c.bank, c.preset, c.key, velocity);
            state.counters[name] = ours - theirs;
            state.counters[std::string(name) + "_fluid_dbfs"] = theirs;
#else
            state.counters[std::string(name) + "_dbfs"] = ours;
#endif
        }
    }
}

void BM_SynthLevel(benchmark::State& state)
{
    for (auto _ : state) {
    }
    CompareLevels(state, "piano", BankPath(), {{0, 0, 60}});
    if (std::ifstream(GmBankPath).good()) {
        // Grand piano, nylon guitar, violin, strings, trumpet, flute, drums.
        CompareLevels(state, "gm", GmBankPath,
                      {{0, 0, 60}, {0, 24, 60}, {0, 40, 60}, {0, 48, 60}, {0, 56, 60}, {0, 73, 60}, {128, 0, 38}});
    }
}

} // namespace

BENCHMARK(BM_SynthRender)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SynthLevel)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
