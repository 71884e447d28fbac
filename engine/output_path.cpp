// The output path: every message a route sends to an output port.
//
// Midi::SendToOutputPort: mute and port checks → record → ProcessOutputEvent
// (output-port processors, modifier chains) → note pairing under scales and
// controller/pressure monitors → port group → EmitOutputMessage (sounding
// notes, note monitor, output callback).
//
// Sections: helpers, ProcessOutputEvent, EmitOutputMessage, SendToOutputPort.
#include "engine/output_path.h"

#include <algorithm>
#include <cmath>

#include "engine/midi_task_queue.h"
#include "engine/modifier_chain.h"
#include "engine/monitor_events.h"
#include "engine/piano_feed.h"
#include "engine/processor_instances.h"
#include "engine/released_notes.h"
#include "engine/scales.h"
#include "engine/timers.h"
#include "model/routes_document.h"

// ---------------------------------------------------------------------------
// [SECTION] Helpers

namespace {

// A linear search, so an empty list always gives false.
bool Contains(const std::vector<uint64_t>& keys, uint64_t key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Velocity of a note message on the 0..127 scale.
double NoteVelocityReal(const UmpFields& f)
{
    // MIDI 2.0 scales its 16-bit velocity from word1; MIDI 1.0 takes its 7-bit data2 byte as it
    // is, e.g. 100 stays 100.0.
    return IsMidi2ChannelVoice(f) ? Velocity16ToReal(UmpVelocity16(f.word1)) : UmpData2(f.word0);
}

// The first sounding note a note-off of this record ends on this output.
std::vector<SoundingNote>::iterator FindSoundingNote(std::vector<SoundingNote>& sounding, const HeldNote& record,
                                                     uint64_t sourcePortKey, uint64_t outputPortKey, bool midi2)
{
    // Matches on the note and channel as they left the input, both port keys and the protocol. The
    // same key routed from two inputs, or to two outputs, therefore keeps separate entries. Only
    // the first match is returned.
    return std::find_if(sounding.begin(), sounding.end(), [&](const SoundingNote& s) {
        return s.inputNote == record.sourceNote && s.inputChannel == record.sourceChannel &&
               s.inputPortKey == sourcePortKey && s.outputPortKey == outputPortKey && s.isMidi2 == midi2;
    });
}

const std::vector<Modifier>* FindPortModifiers(const PortModifierMap& map, uint64_t key)
{
    // An empty map is answered without hashing the key, which is the common case for routes
    // without per-port chains.
    if (map.empty())
        return nullptr;
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

// Inactive Scale modifiers are skipped, so a list whose only scale is switched off counts as
// having none.
const Modifier* FindActiveScaleModifier(const std::vector<Modifier>& modifiers)
{
    for (const Modifier& modifier : modifiers)
        if (modifier.active && modifier.type == ModifierType::Scale)
            return &modifier;
    return nullptr;
}

HeldNote MakeOutputRecord(uint64_t inputPortKey, uint64_t inputOrdinal, uint64_t words01)
{
    HeldNote record;
    record.sourcePortKey = inputPortKey;
    record.inputOrdinal = inputOrdinal;
    const UmpFields f = ReadUmpFields(words01);
    // Only note messages fill the note fields; any other message carries just its source and
    // ordinal, with the rest left as HeldNote is constructed.
    if (IsNote(f)) {
        record.sourceChannel = record.channel = UmpChannel(f.word0);
        record.sourceNote = record.note = UmpData1(f.word0);
        record.isMidi2 = IsMidi2ChannelVoice(f);
        // The velocity is stored at 16 bits for both protocols: a MIDI 1.0 value is widened with
        // Velocity7To16, and isMidi2 records which scale it came from.
        record.velocity = IsMidi2ChannelVoice(f) ? UmpVelocity16(f.word1) : Velocity7To16(UmpData2(f.word0));
    }
    return record;
}

// Loaded on every call, so a mask changed by another thread reaches the next chain that runs.
uint16_t LoadGlobalScaleMask()
{
    return GetRoutesDocument().globalScaleMask.load();
}

// ---------------------------------------------------------------------------
// [SECTION] ProcessOutputEvent

bool Midi::ProcessOutputEvent(OutputEvent& event)
{
    // Reads the message's value onto the 0..127 scale and lets output-port processors take a note
    // first. It then runs up to three chains over local copies and writes the results back into
    // the message words and the event. A false return with the message untouched is what any
    // non-channel-voice message gets.
    const Route& route = *event.route;
    MidiMessage& message = event.message;
    const UmpFields f = ReadUmpFields(message.words01);
    uint32_t word0 = f.word0;
    uint32_t word1 = f.word1;
    const uint8_t status = f.status;
    const bool channelVoice = IsChannelVoice(f);
    const bool midi2 = IsMidi2ChannelVoice(f);
    const bool isNote = IsNote(f);

    // Reset first, so a message that is not a note, controller or pressure leaves zeros for the
    // monitors.
    event.velocity = 0.0;
    event.controllerValue = 0.0;
    event.pressure = 0.0;
    // MIDI 1.0 channel pressure carries its value in the first data byte, whereas poly pressure's
    // first byte is the note.
    if (channelVoice) {
        if (isNote)
            event.velocity = NoteVelocityReal(f);
        else if (status == MidiStatus_ControlChange)
            event.controllerValue = midi2 ? Value32ToReal(word1) : UmpData2(word0);
        else if (status == MidiStatus_PolyPressure)
            event.pressure = midi2 ? Value32ToReal(word1) : UmpData2(word0);
        else if (status == MidiStatus_ChannelPressure)
            event.pressure = midi2 ? Value32ToReal(word1) : UmpData1(word0);
    }

    // When a processor on this output captures the note, nothing else here runs and the caller
    // must not send the original. Non-note messages never reach processors.
    if (isNote && !route.processors.empty() &&
        CaptureProcessorNote(route, *event.state, event.outputPortKey, ProcessorSide::Output, message, event.record,
                             event.producingProcessorId, event.send))
        return true;
    if (!channelVoice)
        return false;

    bool isCc = status == MidiStatus_ControlChange;
    bool isPoly = status == MidiStatus_PolyPressure;
    bool isPressure = isPoly || status == MidiStatus_ChannelPressure;
    uint8_t channel = UmpChannel(word0);
    // 255 marks that the message has no note, as ApplyModifierChain expects, e.g. for a controller
    // or channel pressure.
    uint8_t note = (isNote || isPoly) ? UmpData1(word0) : 255;
    uint8_t controller = isCc ? UmpData1(word0) : 0;
    double velocity = event.velocity;
    double controllerValue = event.controllerValue;
    double pressure = event.pressure;
    // Null pointers tell ApplyModifierChain the message has no such field.
    uint8_t* controllerPtr = isCc ? &controller : nullptr;
    double* controllerValuePtr = isCc ? &controllerValue : nullptr;
    double* pressurePtr = isPressure ? &pressure : nullptr;

    // Computed once from the message as it arrived here, so a chain that changes the velocity does
    // not change how later chains classify the message.
    const bool chainNoteOn = IsSoundingNoteOn(f);
    // Every script this message meets on its way to this output shares one budget.
    LuaMessageBudget scriptBudget;
    // All three chains write into the same locals, so each chain starts from what the previous one
    // left; the global scale is reloaded per chain.
    auto runChain = [&](const std::vector<Modifier>& chain, LuaScriptList list, uint64_t portKey) {
        const LuaChainSite site{&route, list, portKey, &scriptBudget};
        ApplyModifierChain(chain, chainNoteOn, velocity, note, channel, event.record.inputOrdinal, controllerPtr,
                           controllerValuePtr, pressurePtr, LoadGlobalScaleMask(),
                           GlobalScaleRoot.load(std::memory_order_acquire), &site);
    };
    // The chains run in this order: input port's, then the route's (only while its modifiers are
    // active), then the output port's. The route's own list uses port key 0 for its Lua states.
    if (const auto* chain = FindPortModifiers(route.inputModifiers, event.record.sourcePortKey))
        runChain(*chain, LuaScriptList::InputPort, event.record.sourcePortKey);
    if (route.modifiersActive && !route.modifiers.empty())
        runChain(route.modifiers, LuaScriptList::Route, 0);
    if (const auto* chain = FindPortModifiers(route.outputModifiers, event.outputPortKey))
        runChain(*chain, LuaScriptList::OutputPort, event.outputPortKey);

    // Masked to 4 bits: a channel out of range must never reach the status nibble.
    word0 = UmpWithChannel(word0, channel);
    // Notes above 127 are capped rather than wrapped into the 7-bit byte, e.g. 132 left by a chain
    // is written as 127.
    uint8_t writtenNote = std::min<uint8_t>(note, 127);
    if (isNote) {
        message.words01 = UmpWords01(UmpWithData1(word0, writtenNote), word1);
        event.velocity = velocity;
        message.SetVelocity(velocity);
    } else if (isCc) {
        word0 = UmpWithData1(word0, std::min<uint8_t>(controller, 127));
        // A NaN or infinite value becomes 0 and anything else is clamped; the clamped value is
        // what the monitor shows as the output.
        double value = std::isfinite(controllerValue) ? std::clamp(controllerValue, 0.0, 127.0) : 0.0;
        event.controllerValue = value;
        // MIDI 2.0 keeps the 32-bit value in word1, while MIDI 1.0 converts it to the 7-bit data2
        // byte.
        if (midi2)
            word1 = RealToValue32(value);
        else
            word0 = UmpWithData2(word0, RealToValue7(value));
        message.words01 = UmpWords01(word0, word1);
    } else if (isPoly) {
        // Poly pressure gets the capped note back as its first byte; its value goes through
        // SetValue rather than into word0 here.
        message.words01 = UmpWords01(UmpWithData1(word0, writtenNote), word1);
        event.pressure = pressure;
        message.SetValue(pressure);
    } else if (isPressure) {
        message.words01 = UmpWords01(word0, word1);
        event.pressure = pressure;
        message.SetValue(pressure);
    } else {
        // Other channel voice messages keep their data and take only the chains' channel.
        message.words01 = UmpWords01(word0, word1);
    }
    return false;
}

// ---------------------------------------------------------------------------
// [SECTION] EmitOutputMessage

void Midi::EmitOutputMessage(const Port& port, const OutputEvent& event)
{
    // Records each note-on in soundingNotes so the matching note-off can be rewritten to the same
    // output note. It also reports notes to the monitor, passes controller changes to
    // NotePedalSent, feeds the piano and hands the words to the callback.
    const Route& route = *event.route;
    RouteRuntimeState& state = *event.state;
    const HeldNote& record = event.record;
    const uint64_t sourcePortKey = record.sourcePortKey;
    const uint64_t outputPortKey = event.outputPortKey;
    uint64_t words01 = event.message.words01;
    const UmpFields f = ReadUmpFields(words01);
    if (IsNote(f)) {
        const bool midi2 = IsMidi2ChannelVoice(f);
        const bool noteOn = IsSoundingNoteOn(f);
        uint32_t word0 = f.word0;
        // The entry stores the input identity from the record alongside the output note and
        // channel, so the note-off can be found by input identity alone.
        if (noteOn) {
            state.soundingNotes.push_back(SoundingNote{record.sourceNote, record.sourceChannel, UmpData1(word0),
                                                       UmpChannel(word0), sourcePortKey, outputPortKey, midi2});
        } else {
            // A note-off leaves as its note-on left, whatever changed in between.
            auto& sounding = state.soundingNotes;
            auto it = FindSoundingNote(sounding, record, sourcePortKey, outputPortKey, midi2);
            if (it != sounding.end()) {
                // Restores the note and channel the note-on left with. E.g. input 60 that a chain
                // sent out as 62 ends as 62, even if the chains would now give 64. Without a match
                // the note-off goes out as processed.
                word0 = UmpWithChannel(UmpWithData1(word0, it->outputNote), it->outputChannel);
                words01 = UmpWords01(word0, f.word1);
                sounding.erase(it);
            }
        }
        // The "before" velocity comes from the record's 16-bit value: MIDI 2.0 scales linearly
        // (65535 gives 127.0), while MIDI 1.0 narrows with Velocity16To7.
        double velocityBefore = record.isMidi2 ? record.velocity * 127.0 / 65535.0
                                               : static_cast<double>(Velocity16To7(record.velocity));
        PushNoteMonitorEvent(UmpData1(word0), noteOn, true, outputPortKey, route.uniqueId, record.note,
                             record.sourcePortKey, event.velocity, velocityBefore);
    } else if (f.status == MidiStatus_ControlChange && IsChannelVoice(f)) {
        NotePedalSent(state, sourcePortKey, outputPortKey, words01);
    }
    // The piano sees the final words, after the note-off rewrite and group change.
    FeedPiano(GetPianoFeed(), route.uniqueId, words01, event.send.arrivalNs);
    // Only words01 may have been rewritten here; words23 and the word count come from the message
    // as it is.
    event.send.callback(port, route, state, sourcePortKey, outputPortKey, words01, event.message.words23,
                        event.message.wordCount, event.send.timestamp);
}

// ---------------------------------------------------------------------------
// [SECTION] SendToOutputPort

void Midi::SendToOutputPort(const OutputContext& context, uint64_t outputPortKey, const MidiMessage& message)
{
    // Sends one message to one output. It checks mute and port state, runs ProcessOutputEvent, and
    // keeps note pairings in the route's runtime state so a note-off follows its note-on through a
    // scale. It also posts controller and pressure monitor events, applies the port's group and
    // emits.
    const Route& route = *context.route;
    RouteRuntimeState& state = *context.state;
    // Messages that IsReleaseMessage accepts still pass a mute, so notes already sounding on that
    // output can still be ended.
    if (Contains(route.mutedOutputs, outputPortKey) && !IsReleaseMessage(message.words01))
        return;
    const Port* port = FindSnapshotPort(context.ports, outputPortKey);
    // A port missing from the task's snapshot, disabled, unavailable or not a destination drops
    // the message without a report.
    if (port == nullptr || !port->enabled || !port->available || port->direction != PortDirection_Destination)
        return;

    OutputEvent event;
    event.route = &route;
    event.state = &state;
    event.outputPortKey = outputPortKey;
    event.record = MakeOutputRecord(context.inputPortKey, context.inputOrdinal, message.words01);
    event.message = message;
    event.send = context.send;
    // True means a processor took the message, so nothing more is done with it here.
    if (ProcessOutputEvent(event))
        return;

    const HeldNote& record = event.record;
    const UmpFields f = ReadUmpFields(event.message.words01);
    uint32_t word0 = f.word0;
    const uint32_t word1 = f.word1;
    const uint8_t status = f.status;
    if (IsChannelVoice(f)) {
        const bool midi2 = IsMidi2ChannelVoice(f);
        auto& pairings = state.notePairings;
        if (IsSoundingNoteOn(f)) {
            const std::vector<Modifier>* inputChain = FindPortModifiers(route.inputModifiers, context.inputPortKey);
            const std::vector<Modifier>* outputChain = FindPortModifiers(route.outputModifiers, outputPortKey);
            // Pairings are kept only when an active Scale modifier sits in one of the three
            // chains; otherwise the release branch below finds no entry and leaves the message
            // alone.
            bool scalePresent = (inputChain != nullptr && FindActiveScaleModifier(*inputChain) != nullptr) ||
                                (route.modifiersActive && FindActiveScaleModifier(route.modifiers) != nullptr) ||
                                (outputChain != nullptr && FindActiveScaleModifier(*outputChain) != nullptr);
            if (scalePresent) {
                uint8_t channelAfter = UmpChannel(word0);
                uint8_t noteAfter = UmpData1(word0);
                // The key is the whole before-and-after mapping. Two input notes that a scale
                // folds onto one output note get two entries, while repeats of one mapping share
                // an entry with a count.
                auto it = std::find_if(pairings.begin(), pairings.end(), [&](const NotePairing& p) {
                    return p.outputPortKey == outputPortKey && p.inputPortKey == context.inputPortKey &&
                           p.channelBefore == record.channel && p.noteBefore == record.note &&
                           p.channelAfter == channelAfter && p.noteAfter == noteAfter && p.isMidi2 == midi2;
                });
                if (it != pairings.end()) {
                    // The count saturates at UINT32_MAX instead of wrapping to 0.
                    if (it->count != UINT32_MAX)
                        ++it->count;
                } else {
                    pairings.push_back(NotePairing{outputPortKey, context.inputPortKey, record.channel, record.note,
                                                   channelAfter, noteAfter, 1, midi2});
                }
            }
        } else if (status == MidiStatus_NoteOff || status == MidiStatus_NoteOn) {
            // Any note message that is not a sounding note-on is handled as a release. It is
            // matched on its "before" values only, because the chains may map it elsewhere now.
            auto it = std::find_if(pairings.begin(), pairings.end(), [&](const NotePairing& p) {
                return p.outputPortKey == outputPortKey && p.inputPortKey == context.inputPortKey &&
                       p.channelBefore == record.channel && p.noteBefore == record.note && p.isMidi2 == midi2;
            });
            if (it != pairings.end()) {
                uint8_t channelAfter = it->channelAfter;
                uint8_t noteAfter = it->noteAfter;
                // A count of 1 removes the entry and a higher count steps down, e.g. the same
                // mapping struck twice needs two releases.
                if (it->count < 2)
                    pairings.erase(it);
                else
                    --it->count;
                word0 = UmpWithChannel(UmpWithData1(word0, noteAfter), channelAfter);
                event.message.words01 = UmpWords01(word0, word1);
                // Another input note still holds this output note: keep it sounding.
                bool stillHeld = std::any_of(pairings.begin(), pairings.end(), [&](const NotePairing& p) {
                    return p.outputPortKey == outputPortKey && p.channelAfter == channelAfter &&
                           p.noteAfter == noteAfter && p.isMidi2 == midi2;
                });
                if (stillHeld) {
                    // This input note is over all the same: a later note-off of the
                    // same key must not be rewritten by its stale entry.
                    auto sounding = FindSoundingNote(state.soundingNotes, record, context.inputPortKey,
                                                     outputPortKey, midi2);
                    if (sounding != state.soundingNotes.end())
                        state.soundingNotes.erase(sounding);
                    // No note-off is sent, so a shared output note sounds until its last holder is
                    // released. E.g. inputs 61 and 62 both snapped to 60 must both be released
                    // before 60 stops.
                    return;
                }
            }
        } else if (status == MidiStatus_ControlChange) {
            // Pairs the value as it came in, from the context, with the value the chains left on
            // the event.
            PushControlChangeMonitorEvent(context.controller, context.channel, context.controllerValue,
                                          event.controllerValue, context.inputPortKey, route.uniqueId);
        } else if (IsPressureMessage(word0)) {
            PushAftertouchMonitorEvent(context.noteKey, context.channel, context.poly, context.pressureValue,
                                       event.pressure, context.inputPortKey, route.uniqueId);
        }
    }

    // A port bound to a group rewrites the group field of word0; kAnyPortGroup keeps the message's
    // own group.
    if (port->group != kAnyPortGroup)
        event.message.words01 =
            UmpWords01(UmpWithGroup(UmpWord0(event.message.words01), port->group), UmpWord1(event.message.words01));
    EmitOutputMessage(*port, event);
}

// Sends words straight to one of the route's outputs, without processors, chains, pairings,
// monitors or the piano. It uses source key kNoPort and timestamp 0, so the message goes out at
// once.
void Midi::SendToRouteOutput(const Route& route, uint64_t outputPortKey, uint64_t words01, uint64_t words23)
{
    // Only outputs the route lists are accepted. Unlike SendToOutputPort, it loads its own ports
    // snapshot and ignores mutes.
    if (std::find(route.outputs.begin(), route.outputs.end(), outputPortKey) == route.outputs.end())
        return;
    auto ports = LoadPortsSnapshot();
    if (!ports)
        return;
    const Port* target = FindSnapshotPort(ports.get(), outputPortKey);
    if (!target || !target->available || !target->enabled || target->direction != PortDirection_Destination)
        return;
    if (target->group != kAnyPortGroup)
        words01 = UmpWords01(UmpWithGroup(UmpWord0(words01), target->group), UmpWord1(words01));
    // The word count is derived from the message type in the top four bits of word0 rather than
    // passed in.
    const uint8_t wordCount = UmpWordCount(static_cast<uint8_t>(UmpWord0(words01) >> 28));
    GetEngineOutputCallback()(*target, route, GetRouteRuntimeState(route.uniqueId), kNoPort, outputPortKey, words01,
                              words23, wordCount, 0);
}
