// Notes the routing can no longer end by itself, ended by the engine.
//   [SECTION] Helpers
//   [SECTION] Remembered input notes
//   [SECTION] Held pedals
//   [SECTION] A route that is gone
//   [SECTION] A route that stopped hearing an input or lost an output
//   [SECTION] ReleaseNotesNoLongerRouted
#include "engine/released_notes.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "engine/clock.h"
#include "engine/midi_message.h"
#include "engine/piano_feed.h"
#include "engine/processor_instances.h"
#include "engine/route_runtime_state.h"

// [SECTION] Helpers

namespace {

bool Contains(const std::vector<uint64_t>& keys, uint64_t key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The published port records, and the endpoint the sequencer announced gone
// that the records may still list as available.
struct PortsNow {
    const std::vector<Port>* list = nullptr;
    std::optional<uint64_t> vanishedEndpoint;
};

const Port* FindPort(const PortsNow& ports, uint64_t key)
{
    if (!ports.list)
        return nullptr;
    for (const Port& port : *ports.list)
        if (port.uniqueId == key)
            return &port;
    return nullptr;
}

bool Present(const PortsNow& ports, const Port& port)
{
    return port.available && port.endpointIdHash != ports.vanishedEndpoint;
}

const Route* FindRoute(const std::vector<Route>* routes, uint64_t id)
{
    if (!routes)
        return nullptr;
    for (const Route& route : *routes)
        if (route.uniqueId == id)
            return &route;
    return nullptr;
}

// Whether messages from input `key` can still reach the route (a muted input
// still passes its note-offs, so it counts as heard).
bool Hears(const Route& route, const PortsNow& ports, uint64_t key)
{
    if (!route.enabled || !Contains(route.inputs, key))
        return false;
    const Port* port = FindPort(ports, key);
    return port && port->enabled && Present(ports, *port) && port->direction < 2;
}

// Whether the route can still reach output `key` (a muted output still passes
// note-offs, so it counts).
bool Reaches(const Route& route, const PortsNow& ports, uint64_t key)
{
    if (!Contains(route.outputs, key))
        return false;
    const Port* port = FindPort(ports, key);
    return port && port->enabled && Present(ports, *port) && port->direction == PortDirection_Destination;
}

MidiMessage NoteOffFor(const SoundingNote& note)
{
    if (note.isMidi2) {
        const uint32_t word0 = (uint32_t{UmpMessageType_Midi2ChannelVoice} << 28) |
                               (uint32_t{MidiStatus_NoteOff} << 20) | (uint32_t{note.outputChannel & 0xFu} << 16) |
                               (uint32_t{note.outputNote & 0x7Fu} << 8);
        return MidiMessage{UmpWords01(word0, 0), 0, 2};
    }
    return MakeMidi1Message(MidiStatus_NoteOff, note.outputChannel, note.outputNote, 0);
}

// Sends the note-off of one sounding note straight to its port, past the
// routing that no longer leads there. A port the user switched off is still
// there to hear it (the key's own note-off can no longer pass); one that is
// gone is not.
void EndSoundingNote(const Route& route, RouteRuntimeState& state, const SoundingNote& note,
                     const PortsNow& ports, uint64_t timestamp, OutputCallback callback)
{
    const Port* port = FindPort(ports, note.outputPortKey);
    if (!port || !Present(ports, *port))
        return;
    MidiMessage off = NoteOffFor(note);
    if (port->group != kAnyPortGroup)
        off.words01 = (off.words01 & 0xFFFFFFFF00000000ull) | UmpWithGroup(UmpWord0(off.words01), port->group);
    FeedPiano(GetPianoFeed(), route.uniqueId, off.words01, 0);
    callback(*port, route, state, note.inputPortKey, note.outputPortKey, off.words01, 0, off.wordCount, timestamp);
}

// Just after every note-on an instance stamped (its steps are queued ahead);
// 0 (at once) when none is pending.
uint64_t AfterPendingNoteOns(const RouteRuntimeState& state)
{
    uint64_t ts = 0;
    for (const ProcessorInstance& instance : state.processorInstances)
        if (instance.noteOnTimestamp != 0 && instance.noteOnTimestamp != std::numeric_limits<uint64_t>::max())
            ts = std::max(ts, instance.noteOnTimestamp + 1);
    return ts;
}

// After anything the timers may have queued as well.
uint64_t AfterEverythingQueued(const RouteRuntimeState& state, double now)
{
    return std::max(TimeToQueueTick(now + kTimerLookAheadMs) + 1, AfterPendingNoteOns(state));
}

} // namespace

// [SECTION] Remembered input notes

namespace {

void RememberReleased(RouteRuntimeState& state, uint64_t inputPortKey, uint8_t channel, uint8_t note, bool isMidi2)
{
    auto* begin = state.releasedNotes.data();
    auto* end = begin + state.releasedNoteCount;
    auto same = [&](const ReleasedNote& r) {
        return r.inputPortKey == inputPortKey && r.channel == channel && r.note == note && r.isMidi2 == isMidi2;
    };
    if (std::any_of(begin, end, same))
        return;
    if (state.releasedNoteCount == kMaxReleasedNotes) {
        std::move(begin + 1, end, begin);
        --state.releasedNoteCount;
    }
    state.releasedNotes[state.releasedNoteCount++] = ReleasedNote{inputPortKey, channel, note, isMidi2};
}

} // namespace

bool Midi::TakeReleasedNote(RouteRuntimeState& state, uint64_t inputPortKey, uint8_t channel, uint8_t note,
                            bool isMidi2, bool noteOn)
{
    if (state.releasedNoteCount == 0)
        return false;
    auto* begin = state.releasedNotes.data();
    auto* end = begin + state.releasedNoteCount;
    auto found = std::find_if(begin, end, [&](const ReleasedNote& r) {
        return r.inputPortKey == inputPortKey && r.channel == channel && r.note == note && r.isMidi2 == isMidi2;
    });
    if (found == end)
        return false;
    std::move(found + 1, end, found);
    --state.releasedNoteCount;
    return !noteOn;
}

// [SECTION] Held pedals

namespace {

bool IsSustainLike(uint8_t controller)
{
    return controller == 64 || controller == 66 || controller == 69;
}

bool SamePedal(const HeldPedal& a, const HeldPedal& b)
{
    return a.outputPortKey == b.outputPortKey && a.channel == b.channel && a.controller == b.controller;
}

// Whether any route still holds this pedal down there (after the released
// ones were taken out), so lifting it would cut another route's sustain.
bool HeldElsewhere(const HeldPedal& pedal)
{
    for (const auto& [id, state] : RouteRuntimeStates())
        for (size_t i = 0; i < state.heldPedalCount; ++i)
            if (SamePedal(state.heldPedals[i], pedal))
                return true;
    return false;
}

MidiMessage PedalUpFor(const HeldPedal& pedal)
{
    if (pedal.isMidi2) {
        const uint32_t word0 = (uint32_t{UmpMessageType_Midi2ChannelVoice} << 28) |
                               (uint32_t{MidiStatus_ControlChange} << 20) | (uint32_t{pedal.channel & 0xFu} << 16) |
                               (uint32_t{pedal.controller & 0x7Fu} << 8);
        return MidiMessage{UmpWords01(UmpWithGroup(word0, pedal.group), 0), 0, 2};
    }
    MidiMessage up = MakeMidi1Message(MidiStatus_ControlChange, pedal.channel, pedal.controller, 0);
    up.words01 = UmpWithGroup(UmpWord0(up.words01), pedal.group);
    return up;
}

// Takes the route's pedals that `lost` picks out of its record and sends each
// one's up straight to its port, at `timestamp(pedal)`, unless another input
// or route still holds it down there. After the notes' own note-offs.
template <typename Lost, typename Timestamp>
void LiftLostPedals(const Route& route, RouteRuntimeState& state, const PortsNow& ports, Lost lost,
                    Timestamp timestamp, OutputCallback callback)
{
    std::array<HeldPedal, kMaxHeldPedals> released;
    size_t releasedCount = 0;
    size_t kept = 0;
    for (size_t i = 0; i < state.heldPedalCount; ++i) {
        if (lost(state.heldPedals[i]))
            released[releasedCount++] = state.heldPedals[i];
        else
            state.heldPedals[kept++] = state.heldPedals[i];
    }
    state.heldPedalCount = kept;
    for (size_t i = 0; i < releasedCount; ++i) {
        const HeldPedal& pedal = released[i];
        const bool liftedAlready = std::any_of(released.begin(), released.begin() + i,
                                               [&](const HeldPedal& other) { return SamePedal(other, pedal); });
        if (liftedAlready || HeldElsewhere(pedal))
            continue;
        const Port* port = FindPort(ports, pedal.outputPortKey);
        if (!port || !Present(ports, *port)) // a switched-off port still takes it, as note-offs
            continue;
        HeldPedal sent = pedal;
        if (port->group != kAnyPortGroup)
            sent.group = port->group;
        const MidiMessage up = PedalUpFor(sent);
        FeedPiano(GetPianoFeed(), route.uniqueId, up.words01, 0);
        callback(*port, route, state, pedal.inputPortKey, pedal.outputPortKey, up.words01, 0, up.wordCount,
                 timestamp(pedal));
    }
}

} // namespace

void Midi::NotePedalSent(RouteRuntimeState& state, uint64_t inputPortKey, uint64_t outputPortKey, uint64_t words01)
{
    const uint32_t word0 = UmpWord0(words01);
    const uint8_t controller = UmpData1(word0);
    if (UmpStatus(word0) != MidiStatus_ControlChange || !IsSustainLike(controller))
        return;
    const bool midi2 = UmpType(word0) == UmpMessageType_Midi2ChannelVoice;
    const double value = midi2 ? Value32ToReal(UmpWord1(words01)) : UmpData2(word0);
    const HeldPedal pedal{outputPortKey, inputPortKey, UmpChannel(word0), controller, UmpGroup(word0), midi2};
    auto* begin = state.heldPedals.data();
    auto* end = begin + state.heldPedalCount;
    if (value < 64.0) {
        // Up there, whichever input pressed it.
        auto* kept = std::remove_if(begin, end, [&](const HeldPedal& p) { return SamePedal(p, pedal); });
        state.heldPedalCount = static_cast<size_t>(kept - begin);
        return;
    }
    auto fromThisInput = [&](const HeldPedal& p) { return SamePedal(p, pedal) && p.inputPortKey == inputPortKey; };
    if (std::any_of(begin, end, fromThisInput))
        return;
    if (state.heldPedalCount == kMaxHeldPedals) {
        std::move(begin + 1, end, begin);
        --state.heldPedalCount;
    }
    state.heldPedals[state.heldPedalCount++] = pedal;
}

// [SECTION] A route that is gone

namespace {

void ReleaseGoneRoute(uint64_t id, RouteRuntimeState& state, const PortsNow& ports, double now,
                      OutputCallback callback)
{
    if (state.soundingNotes.empty() && state.processorInstances.empty() && state.assignedVoices.empty() &&
        state.waitingNotes.empty() && state.heldPedalCount == 0)
        return;
    Route gone{Route::NoId{}};
    gone.uniqueId = id;
    const uint64_t ts = AfterEverythingQueued(state, now);
    for (const SoundingNote& note : state.soundingNotes) {
        RememberReleased(state, note.inputPortKey, note.inputChannel, note.inputNote, note.isMidi2);
        EndSoundingNote(gone, state, note, ports, ts, callback);
    }
    LiftLostPedals(
        gone, state, ports, [](const HeldPedal&) { return true; }, [&](const HeldPedal&) { return ts; }, callback);
    for (const ProcessorInstance& instance : state.processorInstances)
        for (const HeldNote& held : instance.heldNotes)
            RememberReleased(state, held.sourcePortKey, held.sourceChannel, held.sourceNote, held.isMidi2);
    for (const VoiceNote& voice : state.waitingNotes)
        RememberReleased(state, voice.inputPortKey, voice.channel, voice.note, voice.isMidi2);
    state.soundingNotes.clear();
    state.notePairings.clear();
    state.processorInstances.clear();
    state.assignedVoices.clear();
    state.waitingNotes.clear();
    state.voiceAssignments.clear();
    state.voiceMemoryPending = false;
}

} // namespace

// [SECTION] A route that stopped hearing an input or lost an output

namespace {

// Held notes from lost inputs leave the route's processors; an instance that
// played any of them releases what it plays (the others play on from the next
// step).
void ReleaseProcessorNotes(const Route& route, RouteRuntimeState& state, const PortsNow& ports,
                           OutputCallback callback)
{
    auto lost = [&](uint64_t key) { return !Hears(route, ports, key); };
    for (ProcessorInstance& instance : state.processorInstances) {
        bool dropped = false;
        for (auto it = instance.heldNotes.begin(); it != instance.heldNotes.end();) {
            if (!lost(it->sourcePortKey)) {
                ++it;
                continue;
            }
            RememberReleased(state, it->sourcePortKey, it->sourceChannel, it->sourceNote, it->isMidi2);
            it = instance.heldNotes.erase(it);
            dropped = true;
        }
        const bool playsLost = std::any_of(instance.playingNotes.begin(), instance.playingNotes.end(),
                                           [&](const HeldNote& note) { return lost(note.sourcePortKey); });
        if (instance.playing && (playsLost || (dropped && instance.heldNotes.empty())))
            Midi::FlushProcessorInstance(route, state, instance, {0, 0, callback});
        if (!dropped)
            continue;
        if (instance.heldNotes.empty()) {
            instance.ResetPattern();
            instance.timingHumanizeTicks = 0;
            instance.timingHumanizeDrawn = false;
        } else {
            instance.noteIndex %= instance.heldNotes.size();
        }
    }
}

// Voices of lost inputs leave the voice memory where they are; the note-offs
// of the sounding ones follow with the sounding notes.
void ForgetVoices(const Route& route, RouteRuntimeState& state, const PortsNow& ports)
{
    auto lost = [&](const VoiceNote& voice) { return !Hears(route, ports, voice.inputPortKey); };
    for (const VoiceNote& voice : state.assignedVoices)
        if (lost(voice))
            RememberReleased(state, voice.inputPortKey, voice.channel, voice.note, voice.isMidi2);
    for (const VoiceNote& voice : state.waitingNotes)
        if (lost(voice))
            RememberReleased(state, voice.inputPortKey, voice.channel, voice.note, voice.isMidi2);
    std::erase_if(state.assignedVoices, lost);
    std::erase_if(state.waitingNotes, lost);
    std::erase_if(state.voiceAssignments, [&](const VoiceAssignment& a) { return lost(a.note); });
    if (state.assignedVoices.empty() && state.waitingNotes.empty() && state.voiceAssignments.empty())
        state.voiceMemoryPending = false;
}

bool NeedsRelease(const Route& route, const RouteRuntimeState& state, const PortsNow& ports)
{
    auto lost = [&](uint64_t key) { return !Hears(route, ports, key); };
    for (const SoundingNote& note : state.soundingNotes)
        if (lost(note.inputPortKey) || !Reaches(route, ports, note.outputPortKey))
            return true;
    for (const ProcessorInstance& instance : state.processorInstances)
        for (const HeldNote& held : instance.heldNotes)
            if (lost(held.sourcePortKey))
                return true;
    for (const VoiceNote& voice : state.assignedVoices)
        if (lost(voice.inputPortKey))
            return true;
    for (const VoiceNote& voice : state.waitingNotes)
        if (lost(voice.inputPortKey))
            return true;
    for (const NotePairing& pairing : state.notePairings)
        if (lost(pairing.inputPortKey) || !Reaches(route, ports, pairing.outputPortKey))
            return true;
    for (size_t i = 0; i < state.heldPedalCount; ++i)
        if (lost(state.heldPedals[i].inputPortKey) || !Reaches(route, ports, state.heldPedals[i].outputPortKey))
            return true;
    return false;
}

void ReleaseUnroutedNotes(const Route& route, RouteRuntimeState& state, const PortsNow& ports, double now,
                          OutputCallback callback)
{
    if (!NeedsRelease(route, state, ports))
        return;
    ReleaseProcessorNotes(route, state, ports, callback);
    ForgetVoices(route, state, ports);

    auto inputLost = [&](const SoundingNote& note) { return !Hears(route, ports, note.inputPortKey); };
    auto outputGone = [&](const SoundingNote& note) { return !Reaches(route, ports, note.outputPortKey); };
    auto released = [&](const SoundingNote& note) { return inputLost(note) || outputGone(note); };
    const uint64_t atOnce = AfterPendingNoteOns(state);
    const uint64_t afterQueued = AfterEverythingQueued(state, now);
    for (const SoundingNote& note : state.soundingNotes) {
        if (!released(note))
            continue;
        if (inputLost(note))
            RememberReleased(state, note.inputPortKey, note.inputChannel, note.inputNote, note.isMidi2);
        // Another input's note that still sounds there keeps the output note on.
        const bool shared = std::any_of(state.soundingNotes.begin(), state.soundingNotes.end(),
                                        [&](const SoundingNote& other) {
                                            return !released(other) && other.outputPortKey == note.outputPortKey &&
                                                   other.outputNote == note.outputNote &&
                                                   other.outputChannel == note.outputChannel &&
                                                   other.isMidi2 == note.isMidi2;
                                        });
        if (!shared)
            EndSoundingNote(route, state, note, ports, outputGone(note) ? afterQueued : atOnce, callback);
    }
    std::erase_if(state.soundingNotes, released);
    std::erase_if(state.notePairings, [&](const NotePairing& pairing) {
        return !Hears(route, ports, pairing.inputPortKey) || !Reaches(route, ports, pairing.outputPortKey);
    });
    auto pedalOutputGone = [&](const HeldPedal& pedal) { return !Reaches(route, ports, pedal.outputPortKey); };
    LiftLostPedals(
        route, state, ports,
        [&](const HeldPedal& pedal) { return !Hears(route, ports, pedal.inputPortKey) || pedalOutputGone(pedal); },
        [&](const HeldPedal& pedal) { return pedalOutputGone(pedal) ? afterQueued : atOnce; }, callback);
}

} // namespace

// [SECTION] ReleaseNotesNoLongerRouted

void Midi::ReleaseNotesNoLongerRouted(const std::vector<Route>* routes, const std::vector<Port>* portList,
                                      double nowMs, OutputCallback callback, std::optional<uint64_t> vanishedEndpoint)
{
    const PortsNow ports{portList, vanishedEndpoint};
    for (auto& [id, state] : RouteRuntimeStates()) {
        if (const Route* route = FindRoute(routes, id)) {
            // No ports published yet: nothing is known to be unheard.
            if (portList)
                ReleaseUnroutedNotes(*route, state, ports, nowMs, callback);
        } else {
            ReleaseGoneRoute(id, state, ports, nowMs, callback);
        }
    }
}
