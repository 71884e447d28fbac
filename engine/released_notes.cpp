// Notes the routing can no longer end by itself, ended by the engine.
//   [SECTION] Helpers
//   [SECTION] Remembered input notes
//   [SECTION] A route that is gone
//   [SECTION] A route that stopped hearing an input or lost an output
//   [SECTION] ReleaseNotesNoLongerRouted
#include "engine/released_notes.h"

#include <algorithm>
#include <limits>

#include "engine/clock.h"
#include "engine/midi_message.h"
#include "engine/processor_instances.h"
#include "engine/route_runtime_state.h"

// [SECTION] Helpers

namespace {

bool Contains(const std::vector<uint64_t>& keys, uint64_t key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

const Port* FindPort(const std::vector<Port>* ports, uint64_t key)
{
    if (!ports)
        return nullptr;
    for (const Port& port : *ports)
        if (port.uniqueId == key)
            return &port;
    return nullptr;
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
bool Hears(const Route& route, const std::vector<Port>* ports, uint64_t key)
{
    if (!route.enabled || !Contains(route.inputs, key))
        return false;
    const Port* port = FindPort(ports, key);
    return port && port->enabled && port->available && port->direction < 2;
}

// Whether the route can still reach output `key` (a muted output still passes
// note-offs, so it counts).
bool Reaches(const Route& route, const std::vector<Port>* ports, uint64_t key)
{
    if (!Contains(route.outputs, key))
        return false;
    const Port* port = FindPort(ports, key);
    return port && port->enabled && port->available && port->direction == PortDirection_Destination;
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
                     const std::vector<Port>* ports, uint64_t timestamp, OutputCallback callback)
{
    const Port* port = FindPort(ports, note.outputPortKey);
    if (!port || !port->available)
        return;
    MidiMessage off = NoteOffFor(note);
    if (port->group != kAnyPortGroup)
        off.words01 = (off.words01 & 0xFFFFFFFF00000000ull) | UmpWithGroup(UmpWord0(off.words01), port->group);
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

// [SECTION] A route that is gone

namespace {

void ReleaseGoneRoute(uint64_t id, RouteRuntimeState& state, const std::vector<Port>* ports, double now,
                      OutputCallback callback)
{
    if (state.soundingNotes.empty() && state.processorInstances.empty() && state.assignedVoices.empty() &&
        state.waitingNotes.empty())
        return;
    Route gone{Route::NoId{}};
    gone.uniqueId = id;
    const uint64_t ts = AfterEverythingQueued(state, now);
    for (const SoundingNote& note : state.soundingNotes) {
        RememberReleased(state, note.inputPortKey, note.inputChannel, note.inputNote, note.isMidi2);
        EndSoundingNote(gone, state, note, ports, ts, callback);
    }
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
void ReleaseProcessorNotes(const Route& route, RouteRuntimeState& state, const std::vector<Port>* ports,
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
            Midi::FlushProcessorInstance(route, state, instance, 0, callback);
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
void ForgetVoices(const Route& route, RouteRuntimeState& state, const std::vector<Port>* ports)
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

bool NeedsRelease(const Route& route, const RouteRuntimeState& state, const std::vector<Port>* ports)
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
    return false;
}

void ReleaseUnroutedNotes(const Route& route, RouteRuntimeState& state, const std::vector<Port>* ports, double now,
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
}

} // namespace

// [SECTION] ReleaseNotesNoLongerRouted

void Midi::ReleaseNotesNoLongerRouted(const std::vector<Route>* routes, const std::vector<Port>* ports, double nowMs,
                                      OutputCallback callback)
{
    for (auto& [id, state] : RouteRuntimeStates()) {
        if (const Route* route = FindRoute(routes, id)) {
            // No ports published yet: nothing is known to be unheard.
            if (ports)
                ReleaseUnroutedNotes(*route, state, ports, nowMs, callback);
        } else {
            ReleaseGoneRoute(id, state, ports, nowMs, callback);
        }
    }
}
