// Note-on and render must not allocate once the voice pool is fixed: they run
// on the audio thread. A counting operator new watches them.

#include <gtest/gtest.h>

// The replaced allocators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <new>
#include <thread>
#include <vector>

#include "audio/alsa_pcm_playback.h"
#include "audio/piano_playback.h"
#include "core/resources.h"

namespace {
thread_local bool Counting = false;
thread_local size_t Allocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (Counting)
        ++Allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (Counting)
        ++Allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(SynthAllocations, NoteOnNoteOffAndRenderNeverAllocate)
{
    auto bank = LoadResource(kResourcePianoBank);
    ASSERT_FALSE(bank.empty());
    auto synth = LoadSoundFontMemory(bank.data(), bank.size());
    ASSERT_NE(synth, nullptr);
    SynthSetOutput(*synth, SynthOutputStereoInterleaved, 44100, -4);
    ASSERT_TRUE(SynthSetMaxVoices(*synth, 64));
    std::vector<float> out(2 * 512);

    Counting = true;
    Allocations = 0;
    // More notes than voices, so stealing and dropping run too.
    for (int round = 0; round < 3; ++round) {
        for (int key = 21; key <= 108; ++key) {
            SynthNoteOn(*synth, 0, key, float(key % 127 + 1) / 127.0f);
            if (key % 8 == 0)
                SynthRenderFloat(*synth, out.data(), 512, false);
        }
        for (int key = 21; key <= 108; key += 2)
            SynthNoteOff(*synth, 0, key);
        for (int i = 0; i < 20; ++i)
            SynthRenderFloat(*synth, out.data(), 512, false);
    }
    const size_t synthAllocations = Allocations;
    Counting = false;
    EXPECT_EQ(synthAllocations, 0u);
    EXPECT_EQ(synth->voiceCount, 64);
}

namespace {

// The shipped piano in an engine fed from `ring`, as a start sets it up.
bool LoadPiano(PianoPlaybackEngine& engine, PianoEventRing& ring)
{
    auto bank = LoadResource(kResourcePianoBank);
    engine.synth = LoadSoundFontMemory(bank.data(), bank.size());
    engine.feed = &ring;
    return engine.synth && PreparePianoSynth(*engine.synth);
}

} // namespace

TEST(SynthAllocations, PlaybackCallbackNeverAllocates)
{
    PianoEventRing ring;
    PianoPlaybackEngine engine;
    ASSERT_TRUE(LoadPiano(engine, ring));
    std::vector<float> out(2 * 512);
    auto* bytes = reinterpret_cast<uint8_t*>(out.data());
    const int byteCount = int(out.size() * sizeof(float));

    // The first callback names its thread and asks for real-time scheduling,
    // which it logs: set-up once per start, not the steady state counted here.
    PianoPlaybackDataCallback(&engine, bytes, byteCount);
    Counting = true;
    Allocations = 0;
    for (int period = 0; period < 50; ++period) {
        // Notes on and off, the pedal and the wheel, as a player sends them.
        for (uint8_t n = 0; n < 128; ++n)
            if ((n + period) % 5 == 0)
                ring.TryPush(PianoEvent{uint64_t(period) * 1000000, period % 2 ? PianoEvent_NoteOff : PianoEvent_NoteOn,
                                        uint8_t(n % 16), n, 100});
        ring.TryPush(PianoEvent{uint64_t(period) * 1000000, PianoEvent_Controller, 0, 64, period % 3 ? 127.0f : 0.0f});
        ring.TryPush(PianoEvent{uint64_t(period) * 1000000, PianoEvent_PitchBend, 1, 0, float(period * 300)});
        if (period == 40)
            ring.TryPush(PianoEvent{uint64_t(period) * 1000000, PianoEvent_ReleaseAll, 0, 0, 0});
        PianoPlaybackDataCallback(&engine, bytes, byteCount);
    }
    const size_t callbackAllocations = Allocations;
    Counting = false;
    EXPECT_EQ(callbackAllocations, 0u);
    pthread_setname_np(pthread_self(), "test_audio");
}

namespace {

// The piano's callback as the ALSA writer's thread calls it, counting from
// its second call what that thread allocates between and within calls.
struct CountedWriter {
    PianoPlaybackEngine* engine = nullptr;
    std::atomic<int> calls{0};
    std::atomic<size_t> allocations{0};
};

void CountingPianoRender(void* userdata, uint8_t* stream, int byteCount)
{
    auto& w = *static_cast<CountedWriter*>(userdata);
    PianoPlaybackDataCallback(w.engine, stream, byteCount);
    const int call = w.calls.fetch_add(1) + 1;
    if (call == 1) {
        Counting = true;
        Allocations = 0;
    } else if (call == 300) {
        Counting = false;
        w.allocations.store(Allocations);
    }
}

} // namespace

TEST(SynthAllocations, AlsaWriterLoopNeverAllocates)
{
    PianoEventRing ring;
    PianoPlaybackEngine engine;
    ASSERT_TRUE(LoadPiano(engine, ring));
    for (uint8_t n = 40; n < 80; n += 3)
        ring.TryPush(PianoEvent{uint64_t(n) * 1000000, PianoEvent_NoteOn, 0, n, 100});

    CountedWriter writer;
    writer.engine = &engine;
    AlsaPcmPlayback out;
    ASSERT_TRUE(OpenAlsaPcmPlayback(out, "null", 64, 1024, CountingPianoRender, &writer));
    ASSERT_TRUE(RunAlsaPcmPlayback(out));
    for (int i = 0; i < 2000 && writer.calls.load() < 300; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CloseAlsaPcmPlayback(out);
    ASSERT_GE(writer.calls.load(), 300);
    EXPECT_EQ(writer.allocations.load(), 0u);
    EXPECT_GT(SynthActiveVoiceCount(*engine.synth), 0) << "the notes were played";
}
