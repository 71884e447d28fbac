// Sequencer events to packet words and back, and the input overflow record, without a sequencer.
#include <gtest/gtest.h>

#include "midi/alsa_event_conversion.h"
#include "midi/alsa_input.h"
#include "midi/log_capture.h"

using namespace Midi;

namespace {

// Only the note fields are set. The transport and drop tests reuse this helper with zeros, because
// there only the type matters.
snd_seq_event_t NoteEvent(snd_seq_event_type_t type, int channel, int note, int velocity)
{
    snd_seq_event_t e;
    // Clearing first zeroes every field the helper leaves unset, so the converter never reads
    // stale stack bytes.
    snd_seq_ev_clear(&e);
    e.type = type;
    e.data.note.channel = static_cast<unsigned char>(channel);
    e.data.note.note = static_cast<unsigned char>(note);
    e.data.note.velocity = static_cast<unsigned char>(velocity);
    return e;
}

snd_seq_event_t ControlEvent(snd_seq_event_type_t type, int channel, unsigned param, int value)
{
    snd_seq_event_t e;
    snd_seq_ev_clear(&e);
    e.type = type;
    e.data.control.channel = static_cast<unsigned char>(channel);
    // For pitch bend, `value` is the signed bend in -8192..8191. For program change and channel
    // pressure it holds the program or pressure.
    e.data.control.param = param;
    e.data.control.value = value;
    return e;
}

} // namespace

TEST(AlsaInputConversion, ChannelMessagesBecomeMidi1WordsInGroupZero)
{
    struct Case {
        snd_seq_event_t event;
        uint32_t word;
    };
    // Each word is type 2, group 0, then status|channel, data 1 and data 2. For example,
    // 0x20903C64 is note-on on channel 0 with note 0x3C=60 and velocity 0x64=100. The masked case
    // keeps only the field widths: channel 0x11 becomes 1, note 0xBC becomes 0x3C and velocity
    // 0xE4 becomes 0x64. Pitch bend is offset by 8192 and split into 7-bit halves, low half first,
    // so 0 becomes 8192, that is 0x00 then 0x40. Out-of-range bends clamp to 0 or 16383.
    const Case cases[] = {
        {NoteEvent(SND_SEQ_EVENT_NOTEON, 0, 60, 100), 0x20903C64u},
        {NoteEvent(SND_SEQ_EVENT_NOTEON, 0, 60, 0), 0x20903C00u}, // stays a note-on
        {NoteEvent(SND_SEQ_EVENT_NOTEOFF, 3, 61, 64), 0x20833D40u},
        {NoteEvent(SND_SEQ_EVENT_KEYPRESS, 15, 127, 127), 0x20AF7F7Fu},
        {NoteEvent(SND_SEQ_EVENT_NOTEON, 0x11, 0xBC, 0xE4), 0x20913C64u}, // masked to field widths
        {ControlEvent(SND_SEQ_EVENT_CONTROLLER, 1, 64, 127), 0x20B1407Fu},
        {ControlEvent(SND_SEQ_EVENT_PGMCHANGE, 2, 0, 5), 0x20C20500u},
        {ControlEvent(SND_SEQ_EVENT_CHANPRESS, 9, 0, 90), 0x20D95A00u},
        {ControlEvent(SND_SEQ_EVENT_PITCHBEND, 0, 0, -8192), 0x20E00000u},
        {ControlEvent(SND_SEQ_EVENT_PITCHBEND, 0, 0, 0), 0x20E00040u},
        {ControlEvent(SND_SEQ_EVENT_PITCHBEND, 0, 0, 8191), 0x20E07F7Fu},
        {ControlEvent(SND_SEQ_EVENT_PITCHBEND, 0, 0, -20000), 0x20E00000u}, // clamped
        {ControlEvent(SND_SEQ_EVENT_PITCHBEND, 0, 0, 20000), 0x20E07F7Fu},
    };
    for (const Case& c : cases) {
        auto word = AlsaEventToUmpWord(c.event);
        ASSERT_TRUE(word.has_value()) << "event type " << int(c.event.type);
        EXPECT_EQ(*word, c.word) << std::hex << *word;
    }
}

TEST(AlsaInputConversion, TransportAndClockBecomeSystemWords)
{
    // Type 1 system real-time words put the status byte in the second byte and no data.
    const std::pair<snd_seq_event_type_t, uint32_t> cases[] = {
        {SND_SEQ_EVENT_START, 0x10FA0000u},
        {SND_SEQ_EVENT_CONTINUE, 0x10FB0000u},
        {SND_SEQ_EVENT_STOP, 0x10FC0000u},
        {SND_SEQ_EVENT_CLOCK, 0x10F80000u},
    };
    for (auto [type, expected] : cases) {
        auto word = AlsaEventToUmpWord(NoteEvent(type, 0, 0, 0));
        ASSERT_TRUE(word.has_value());
        EXPECT_EQ(*word, expected);
    }
}

TEST(AlsaInputConversion, OtherEventsAreDroppedAndAnnouncementsRecognised)
{
    // None of these types may produce a word. Sysex, 14-bit controllers, parameter numbers, song
    // position and sequencer bookkeeping events all fall in this list.
    const snd_seq_event_type_t dropped[] = {
        SND_SEQ_EVENT_CONTROL14, SND_SEQ_EVENT_NONREGPARAM, SND_SEQ_EVENT_REGPARAM, SND_SEQ_EVENT_SONGPOS,
        SND_SEQ_EVENT_SYSEX,     SND_SEQ_EVENT_TICK,        SND_SEQ_EVENT_SENSING,  SND_SEQ_EVENT_PORT_START,
        SND_SEQ_EVENT_CLIENT_EXIT, SND_SEQ_EVENT_PORT_SUBSCRIBED,
    };
    for (auto type : dropped)
        EXPECT_FALSE(AlsaEventToUmpWord(NoteEvent(type, 0, 60, 100)).has_value()) << int(type);

    // Every type from client start through port change, inclusive, counts as an announcement.
    // Subscription events and channel events do not.
    for (int type = SND_SEQ_EVENT_CLIENT_START; type <= SND_SEQ_EVENT_PORT_CHANGE; ++type)
        EXPECT_TRUE(IsAlsaPortAnnouncement(NoteEvent(static_cast<snd_seq_event_type_t>(type), 0, 0, 0)));
    EXPECT_FALSE(IsAlsaPortAnnouncement(NoteEvent(SND_SEQ_EVENT_PORT_SUBSCRIBED, 0, 0, 0)));
    EXPECT_FALSE(IsAlsaPortAnnouncement(NoteEvent(SND_SEQ_EVENT_NOTEON, 0, 0, 0)));
}

namespace {

uint64_t Midi2(uint32_t word0, uint32_t word1)
{
    // Word 0 goes in the low 32 bits and word 1 in the high 32 bits, which is the layout
    // UmpToAlsaEvent is given for a two-word MIDI 2.0 packet.
    return uint64_t{word0} | (uint64_t{word1} << 32);
}

} // namespace

TEST(AlsaOutputConversion, Midi1MessagesMapToTheirEvents)
{
    snd_seq_event_t e;
    // This decodes the input mapping in reverse: status 0x91 gives channel 1, 0x3C gives note 60
    // and 0x64 gives velocity 100.
    ASSERT_TRUE(UmpToAlsaEvent(0x20913C64u, e));
    EXPECT_EQ(e.type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(e.data.note.channel, 1);
    EXPECT_EQ(e.data.note.note, 60);
    EXPECT_EQ(e.data.note.velocity, 100);

    ASSERT_TRUE(UmpToAlsaEvent(0x20B3077Fu, e));
    EXPECT_EQ(e.type, SND_SEQ_EVENT_CONTROLLER);
    EXPECT_EQ(e.data.control.param, 7u);
    EXPECT_EQ(e.data.control.value, 127);

    ASSERT_TRUE(UmpToAlsaEvent(0x20C00900u, e));
    EXPECT_EQ(e.type, SND_SEQ_EVENT_PGMCHANGE);
    EXPECT_EQ(e.data.control.value, 9);

    ASSERT_TRUE(UmpToAlsaEvent(0x20D04400u, e));
    EXPECT_EQ(e.type, SND_SEQ_EVENT_CHANPRESS);
    EXPECT_EQ(e.data.control.value, 0x44);

    // Pitch bend: data 1 is the low 7 bits.
    ASSERT_TRUE(UmpToAlsaEvent(0x20E00040u, e));
    EXPECT_EQ(e.type, SND_SEQ_EVENT_PITCHBEND);
    // Low 0x00 and high 0x40 rebuild 8192, which minus the 8192 offset is the centre value 0.
    EXPECT_EQ(e.data.control.value, 0);
    ASSERT_TRUE(UmpToAlsaEvent(0x20E07F7Fu, e));
    EXPECT_EQ(e.data.control.value, 8191);
    ASSERT_TRUE(UmpToAlsaEvent(0x20E00000u, e));
    EXPECT_EQ(e.data.control.value, -8192);
}

TEST(AlsaOutputConversion, Midi2VelocitiesAndValuesScaleToSevenBits)
{
    struct Case {
        uint32_t word1;
        int velocity;
    };
    // 16-bit velocities are scaled to 7 bits: 0xFFFF gives 127 and 0x8000 gives 64. The step from
    // 0 to 1 lies between 258 and 259.
    const Case velocities[] = {{0xFFFF0000u, 127}, {0x80000000u, 64}, {258u << 16, 0}, {259u << 16, 1}};
    for (const Case& c : velocities) {
        snd_seq_event_t e;
        ASSERT_TRUE(UmpToAlsaEvent(Midi2(0x40903C00u, c.word1), e));
        EXPECT_EQ(e.type, SND_SEQ_EVENT_NOTEON);
        EXPECT_EQ(e.data.note.note, 60);
        EXPECT_EQ(e.data.note.velocity, c.velocity) << std::hex << c.word1;
    }

    snd_seq_event_t e;
    // 32-bit controller and pressure values are scaled the same way, so full scale gives 127 and
    // half scale gives 64.
    ASSERT_TRUE(UmpToAlsaEvent(Midi2(0x40B00700u, 0xFFFFFFFFu), e));
    EXPECT_EQ(e.data.control.value, 127);
    ASSERT_TRUE(UmpToAlsaEvent(Midi2(0x40B00700u, 0x80000000u), e));
    EXPECT_EQ(e.data.control.value, 64);

    ASSERT_TRUE(UmpToAlsaEvent(Midi2(0x40A03C00u, 0xFFFFFFFFu), e));
    EXPECT_EQ(e.type, SND_SEQ_EVENT_KEYPRESS);
    EXPECT_EQ(e.data.note.note, 60);
    EXPECT_EQ(e.data.note.velocity, 127);

    ASSERT_TRUE(UmpToAlsaEvent(Midi2(0x40D20000u, 0x80000000u), e));
    EXPECT_EQ(e.type, SND_SEQ_EVENT_CHANPRESS);
    EXPECT_EQ(e.data.control.channel, 2);
    EXPECT_EQ(e.data.control.value, 64);
}

TEST(AlsaOutputConversion, UnsentMessagesAreRefused)
{
    snd_seq_event_t e;
    EXPECT_FALSE(UmpToAlsaEvent(Midi2(0x40C00000u, 0x05000000u), e)); // MIDI 2.0 program change
    EXPECT_FALSE(UmpToAlsaEvent(Midi2(0x40E00000u, 0x80000000u), e)); // MIDI 2.0 pitch bend
    EXPECT_FALSE(UmpToAlsaEvent(0x10F20000u, e));                     // song position
    EXPECT_FALSE(UmpToAlsaEvent(0x10FE0000u, e));                     // active sensing
    EXPECT_FALSE(UmpToAlsaEvent(0x30000000u, e));                     // data message
    // The four real-time words that the input side produces are the only system messages accepted
    // here.
    for (auto [word, type] : {std::pair{0x10F80000u, SND_SEQ_EVENT_CLOCK}, {0x10FA0000u, SND_SEQ_EVENT_START},
                              {0x10FB0000u, SND_SEQ_EVENT_CONTINUE}, {0x10FC0000u, SND_SEQ_EVENT_STOP}}) {
        ASSERT_TRUE(UmpToAlsaEvent(word, e));
        EXPECT_EQ(e.type, type);
    }
}

TEST(AlsaInputOverflow, AnEpisodeIsLoggedOnceWithTheNumberLost)
{
    LogCapture log;
    log.Clear();
    Midi::InputOverflowEpisode episode;
    // A wake-up with no overflow and no open episode reports nothing.
    EXPECT_FALSE(Midi::EndInputWakeUp(episode, false, 100.0)) << "nothing lost, nothing said";

    // Two overflows of a 2000-event pool in one wake-up, a third in the next:
    // one episode while the overflows go on.
    EXPECT_EQ(Midi::NoteInputOverflow(episode, 2000, 100.0), 2001u);
    // The first overflow returned 2001 for a 2000-event pool, so each overflow counts as the pool
    // size plus one.
    Midi::NoteInputOverflow(episode, 2000, 100.0);
    EXPECT_FALSE(Midi::EndInputWakeUp(episode, true, 100.0));
    Midi::NoteInputOverflow(episode, 2000, 150.0);
    EXPECT_FALSE(Midi::EndInputWakeUp(episode, true, 150.0));
    // The episode ends only on a wake-up that read the input empty. It is reported then, once,
    // with every overflow it held.
    EXPECT_TRUE(Midi::EndInputWakeUp(episode, false, 160.0)) << "the input was read empty again";
    // Three overflows at 2001 each give 6003 lost events.
    EXPECT_EQ(log.Count(WARNING, "Incoming MIDI came faster than it could be read: at least 6003 events were lost."),
              1);
    // The episode is closed after its report, so another quiet wake-up says nothing.
    EXPECT_FALSE(Midi::EndInputWakeUp(episode, false, 170.0));

    // Overflows that never stop are still reported, once a second.
    Midi::NoteInputOverflow(episode, 200, 2000.0);
    // At 2500 ms, only 500 ms after the overflow, the episode is still running and no report is
    // due.
    EXPECT_FALSE(Midi::EndInputWakeUp(episode, true, 2500.0));
    // At 3000 ms, one second after the overflow at 2000 ms, the episode is reported even though
    // overflows continue.
    EXPECT_TRUE(Midi::EndInputWakeUp(episode, true, 3000.0));
    // Two warnings in total: the closed episode and the ongoing one.
    EXPECT_EQ(log.CountPrefix(WARNING, "Incoming MIDI came faster"), 2);
}

// A note after a quiet spell is read at once; only wake-ups that follow one
// another closely within a burst pause, so the rest of the burst is read as
// one batch.
TEST(AlsaInputBursts, OnlyWakeUpsCloseBehindAnotherPause)
{
    using Midi::kInputBurstGapNs, Midi::kInputBurstPauseNs;
    // The gather remembers the previous wake-up, so each call depends on the one before it.
    Midi::InputBurstGather gather;
    constexpr uint64_t kStart = 1'000'000'000;
    // With no earlier wake-up there is nothing to follow, so there is no pause.
    EXPECT_EQ(Midi::InputBurstPauseNs(gather, kStart), 0u) << "the first ever";
    uint64_t at = kStart + kInputBurstGapNs / 2;
    // Half the gap after the previous wake-up counts as close behind, so the full pause is
    // returned.
    EXPECT_EQ(Midi::InputBurstPauseNs(gather, at), kInputBurstPauseNs) << "right behind it";
    at += kInputBurstPauseNs + kInputBurstGapNs / 2;
    // Measured from the end of the previous pause, half a gap is still close, so the burst keeps
    // pausing.
    EXPECT_EQ(Midi::InputBurstPauseNs(gather, at), kInputBurstPauseNs) << "right after the pause";
    at += kInputBurstPauseNs + 2'000'000;
    EXPECT_EQ(Midi::InputBurstPauseNs(gather, at), 0u) << "a note a few ms later";
    at += kInputBurstGapNs;
    // Exactly one gap after a wake-up that did not pause gives no pause, so "close" means strictly
    // less than the gap.
    EXPECT_EQ(Midi::InputBurstPauseNs(gather, at), 0u) << "as far apart as the gap";
}
