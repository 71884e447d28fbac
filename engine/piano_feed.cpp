/*
 * Turns outgoing channel voice messages into piano events and pushes them while the piano is open
 * and follows the route. FeedPiano checks the feed's flags and stamps the arrival time.
 * ToPianoEvent then reads the UMP words into the event, and anything it rejects is never pushed.
 */
#include "engine/piano_feed.h"

#include "engine/midi_message.h"

namespace {

// The piano's reading of a channel voice message; false for anything else.
bool ToPianoEvent(uint64_t words01, PianoEvent& event)
{
    const uint32_t word0 = UmpWord0(words01);
    const uint32_t word1 = UmpWord1(words01);
    const uint8_t type = UmpType(word0);
    if (type != UmpMessageType_Midi1ChannelVoice && type != UmpMessageType_Midi2ChannelVoice)
        return false;
    const bool midi2 = type == UmpMessageType_Midi2ChannelVoice;
    event.channel = UmpChannel(word0);
    event.data1 = UmpData1(word0);
    switch (UmpStatus(word0)) {
    case MidiStatus_NoteOn: {
        // A MIDI 2.0 note-on of velocity 0 still sounds; a MIDI 1.0 one is a note-off.
        const float velocity = midi2 ? float(Velocity16ToReal(UmpVelocity16(word1))) : float(UmpData2(word0));
        // A MIDI 2.0 note-on at velocity 0 stays a note-on with value 0.
        event.kind = midi2 || velocity > 0.0f ? PianoEvent_NoteOn : PianoEvent_NoteOff;
        event.value = velocity;
        return true;
    }
    case MidiStatus_NoteOff:
        event.kind = PianoEvent_NoteOff;
        return true;
    case MidiStatus_ControlChange:
        event.kind = PianoEvent_Controller;
        // MIDI 2.0 controller values keep their top 7 bits, so both protocols give 0..127, e.g.
        // 0xFFFFFFFF >> 25 is 127.
        event.value = midi2 ? float(word1 >> 25) : float(UmpData2(word0));
        return true;
    case MidiStatus_PitchBend:
        event.kind = PianoEvent_PitchBend;
        // Pitch bend becomes 14 bits in both protocols. MIDI 2.0 keeps the top 14 of its 32 bits.
        // MIDI 1.0 uses data2 as the high seven bits and data1 as the low seven, e.g. data1 0 and
        // data2 64 give 8192.
        event.value = midi2 ? float(word1 >> 18) : float((uint32_t{UmpData2(word0)} << 7) | event.data1);
        return true;
    default:
        return false;
    }
}

} // namespace

void FeedPiano(PianoFeed& feed, uint64_t routeId, uint64_t words01, uint64_t arrivalNs)
{
    if (!feed.open.load(std::memory_order_acquire))
        return;
    const uint64_t follows = feed.route.load(std::memory_order_relaxed);
    // Either every route or only the chosen one reaches the piano.
    if (follows != kPianoFollowsAllRoutes && follows != routeId)
        return;
    PianoEvent event;
    event.timeNs = arrivalNs;
    if (ToPianoEvent(words01, event))
        PushPianoEvent(feed, event);
}
