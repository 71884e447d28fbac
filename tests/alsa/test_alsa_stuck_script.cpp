// One stuck Lua script must not hold up every route, on the real sequencer:
// a plain +12 route plays 500 notes a second, first alone, then while a
// script that never returns sits on another route played 50 times a second.
// Every note arrives, the script is switched off with one ERROR line, and the
// run prints the plain route's median latency with and without the script
// (timing is measured here, never asserted: a loaded machine would fail it).
#include "alsa/seq_peer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "midi/port_subscriptions.h"

using namespace Midi;

namespace {

constexpr auto kPlainPeriod = std::chrono::microseconds(2000); // 500 notes a second
constexpr int kScriptEvery = 10;                               // 50 notes a second
constexpr int kIds = 48 * 127;                                 // note x velocity: a note's id
constexpr uint8_t kFirstNote = 24;                             // plain notes 24..71 leave as 36..83

class AlsaStuckScriptTest : public AlsaSessionTest {
protected:
    void SetUp() override
    {
        AlsaSessionTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        plainPort = keys.AddSource("Plain Out");
        scriptPort = keys.AddSource("Script Out");
        synthPort = synth.AddDestination("Synth In");
        ASSERT_GE(plainPort, 0);
        ASSERT_GE(scriptPort, 0);
        ASSERT_GE(synthPort, 0);
        const int pool = synth.EnlargeInputPool();
        ASSERT_EQ(pool, 0) << snd_strerror(pool);
        RefreshAlsaMidiPorts();
        Port* plainIn = FindListedPort(MakeAlsaPortId("source", keys.client, plainPort), 1);
        Port* scriptIn = FindListedPort(MakeAlsaPortId("source", keys.client, scriptPort), 1);
        Port* out = FindListedPort(MakeAlsaPortId("destination", synth.client, synthPort), 2);
        ASSERT_TRUE(plainIn && scriptIn && out);
        plainIn->enabled = scriptIn->enabled = out->enabled = true;
        SyncPortConnections();
        PublishPortList();

        Modifier transpose;
        transpose.type = ModifierType::Transpose;
        transpose.transpose = 12;
        plain.name = "Plain";
        plain.inputs = {plainIn->uniqueId};
        plain.outputs = {out->uniqueId};
        plain.modifiers = {transpose};

        Modifier stuck;
        stuck.type = ModifierType::Lua;
        stuck.number = 1;
        // Each call burns the whole time of one call in string work, never
        // reaching the instruction limit first.
        stuck.luaScript = "local s = string.rep('x', 20000)\n"
                          "function onNoteOn(note, velocity, channel) while true do s:upper() end end";
        scripted.name = "Stuck";
        scripted.inputs = {scriptIn->uniqueId};
        scripted.outputs = {out->uniqueId};
        scripted.modifiers = {stuck};
    }

    // Plays the plain route for `durationMs` (and the scripted route with it
    // when asked); returns the plain notes' median latency in microseconds.
    double MedianPlainLatencyUs(int durationMs, bool playScriptRoute, size_t& received, size_t& sent)
    {
        std::vector<int64_t> sentNs(kIds, 0);
        std::vector<int64_t> latencyNs;
        std::mutex mutex;
        std::atomic<bool> stop{false};
        std::thread reader([&] {
            std::vector<pollfd> fds(static_cast<size_t>(snd_seq_poll_descriptors_count(synth.seq, POLLIN)));
            snd_seq_poll_descriptors(synth.seq, fds.data(), static_cast<unsigned>(fds.size()), POLLIN);
            while (!stop.load()) {
                snd_seq_event_t* ev = nullptr;
                while (synth.Read(ev)) {
                    // The scripted route plays on the second channel.
                    if (!ev || ev->type != SND_SEQ_EVENT_NOTEON || ev->data.note.velocity == 0 ||
                        ev->data.note.channel != 0)
                        continue;
                    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
                    const int note = ev->data.note.note - 12 - kFirstNote;
                    if (note < 0 || note >= 48)
                        continue;
                    const int id = note * 127 + ev->data.note.velocity - 1;
                    std::lock_guard lock(mutex);
                    if (sentNs[id] != 0)
                        latencyNs.push_back(now - sentNs[id]);
                    sentNs[id] = 0;
                }
                poll(fds.data(), fds.size(), 20);
            }
        });

        const auto start = std::chrono::steady_clock::now();
        const int ticks = durationMs * 1000 / static_cast<int>(kPlainPeriod.count());
        sent = 0;
        int lastPlain = -1;
        int lastScript = -1;
        for (int tick = 0; tick < ticks; ++tick) {
            std::this_thread::sleep_until(start + tick * kPlainPeriod);
            const int id = (nextId++) % kIds;
            const int note = kFirstNote + id / 127;
            {
                std::lock_guard lock(mutex);
                sentNs[id] = std::chrono::steady_clock::now().time_since_epoch().count();
            }
            if (lastPlain >= 0)
                keys.Send(NoteOff(0, lastPlain, 0), plainPort);
            keys.Send(NoteOn(0, note, id % 127 + 1), plainPort);
            lastPlain = note;
            ++sent;
            if (playScriptRoute && tick % kScriptEvery == 0) {
                if (lastScript >= 0)
                    keys.Send(NoteOff(1, lastScript, 0), scriptPort);
                lastScript = 60 + tick / kScriptEvery % 20;
                keys.Send(NoteOn(1, lastScript, 90), scriptPort);
            }
        }
        if (lastPlain >= 0)
            keys.Send(NoteOff(0, lastPlain, 0), plainPort);
        if (lastScript >= 0)
            keys.Send(NoteOff(1, lastScript, 0), scriptPort);
        // Whatever is still on its way gets a generous moment to arrive.
        WaitUntil([&] {
            std::lock_guard lock(mutex);
            return latencyNs.size() >= sent;
        });
        stop = true;
        reader.join();
        received = latencyNs.size();
        if (latencyNs.empty())
            return 0;
        std::sort(latencyNs.begin(), latencyNs.end());
        return static_cast<double>(latencyNs[latencyNs.size() / 2]) / 1000.0;
    }

    // A note lost at the test's own sink is not one the program lost.
    void ExpectSinkTookAll()
    {
        EXPECT_EQ(synth.overruns.load(), 0) << "the test's sink overflowed and the kernel dropped what it held";
        EXPECT_EQ(synth.readError.load(), 0) << snd_strerror(synth.readError.load());
    }

    SeqPeer keys{"Keys"};
    SeqPeer synth{"Synth"};
    int plainPort = -1;
    int scriptPort = -1;
    int synthPort = -1;
    int nextId = 0;
    Route plain;
    Route scripted;
};

} // namespace

TEST_F(AlsaStuckScriptTest, AStuckScriptOnOneRouteLeavesTheOtherRoutesOnTime)
{
    Publish({plain});
    StartWorker();
    size_t received = 0;
    size_t sent = 0;
    const double alone = MedianPlainLatencyUs(1500, false, received, sent);
    std::printf("plain route alone: median %.1f us (%zu of %zu notes)\n", alone, received, sent);
    ExpectSinkTookAll();
    EXPECT_EQ(received, sent);

    Publish({plain, scripted});
    const double withScript = MedianPlainLatencyUs(2000, true, received, sent);
    std::printf("with the stuck script on another route: median %.1f us (%zu of %zu notes)\n", withScript, received,
                sent);
    ExpectSinkTookAll();
    EXPECT_EQ(received, sent);
    if (alone > 0)
        std::printf("median with the script / alone: %.2f\n", withScript / alone);

    const std::string message = "Route \"Stuck\": the Lua script of modifier 1 kept running over its time or memory "
                                "limit and is switched off until its text changes or Tarnwick restarts.";
    EXPECT_EQ(log.Count(ERROR, message), 1);
    EXPECT_EQ(log.CountPrefix(ERROR, "Route"), 1);
}
