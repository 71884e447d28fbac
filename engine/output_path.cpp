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

bool Contains(const std::vector<uint64_t>& keys, uint64_t key)
{
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool IsChannelVoice(uint8_t type)
{
    return type == UmpMessageType_Midi1ChannelVoice || type == UmpMessageType_Midi2ChannelVoice;
}

bool IsNote(uint8_t type, uint8_t status)
{
    return IsChannelVoice(type) && (status == MidiStatus_NoteOn || status == MidiStatus_NoteOff);
}

// Velocity of a note message on the 0..127 scale.
double NoteVelocityReal(uint8_t type, uint32_t word0, uint32_t word1)
{
    return type == UmpMessageType_Midi2ChannelVoice ? Velocity16ToReal(UmpVelocity16(word1)) : UmpData2(word0);
}

bool IsSoundingNoteOn(uint8_t type, uint8_t status, uint32_t word0, uint32_t word1)
{
    if (status != MidiStatus_NoteOn)
        return false;
    return type == UmpMessageType_Midi2ChannelVoice ? UmpVelocity16(word1) > 0 : UmpData2(word0) > 0;
}

// The first sounding note a note-off of this record ends on this output.
std::vector<SoundingNote>::iterator FindSoundingNote(std::vector<SoundingNote>& sounding, const HeldNote& record,
                                                     uint64_t sourcePortKey, uint64_t outputPortKey, bool midi2)
{
    return std::find_if(sounding.begin(), sounding.end(), [&](const SoundingNote& s) {
        return s.inputNote == record.sourceNote && s.inputChannel == record.sourceChannel &&
               s.inputPortKey == sourcePortKey && s.outputPortKey == outputPortKey && s.isMidi2 == midi2;
    });
}

const std::vector<Modifier>* FindPortModifiers(const PortModifierMap& map, uint64_t key)
{
    if (map.empty())
        return nullptr;
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

} // namespace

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
    uint32_t word0 = UmpWord0(words01);
    uint8_t type = UmpType(word0);
    if (IsNote(type, UmpStatus(word0))) {
        record.sourceChannel = record.channel = UmpChannel(word0);
        record.sourceNote = record.note = UmpData1(word0);
        record.isMidi2 = type == UmpMessageType_Midi2ChannelVoice;
        record.velocity = record.isMidi2 ? UmpVelocity16(UmpWord1(words01)) : Velocity7To16(UmpData2(word0));
    }
    return record;
}

uint16_t LoadGlobalScaleMask()
{
    return GetRoutesDocument().globalScaleMask.load();
}

// ---------------------------------------------------------------------------
// [SECTION] ProcessOutputEvent

bool Midi::ProcessOutputEvent(const Route& route, RouteRuntimeState& state, uint64_t outputPortKey,
                              const HeldNote& record, MidiMessage& message, uint64_t inputOrdinal,
                              uint64_t producingProcessorId, uint64_t timestamp, double& outVelocity,
                              double& outControllerValue, double& outPressure, OutputCallback callback)
{
    uint32_t word0 = UmpWord0(message.words01);
    uint32_t word1 = UmpWord1(message.words01);
    uint8_t type = UmpType(word0);
    uint8_t status = UmpStatus(word0);
    bool midi2 = type == UmpMessageType_Midi2ChannelVoice;
    bool isNote = IsNote(type, status);

    outVelocity = 0.0;
    outControllerValue = 0.0;
    outPressure = 0.0;
    if (IsChannelVoice(type)) {
        if (isNote)
            outVelocity = NoteVelocityReal(type, word0, word1);
        else if (status == MidiStatus_ControlChange)
            outControllerValue = midi2 ? Value32ToReal(word1) : UmpData2(word0);
        else if (status == MidiStatus_PolyPressure)
            outPressure = midi2 ? Value32ToReal(word1) : UmpData2(word0);
        else if (status == MidiStatus_ChannelPressure)
            outPressure = midi2 ? Value32ToReal(word1) : UmpData1(word0);
    }

    if (isNote && !route.processors.empty() &&
        CaptureProcessorNote(route, state, outputPortKey, ProcessorSide::Output, message, record,
                             producingProcessorId, timestamp, callback))
        return true;
    if (!IsChannelVoice(type))
        return false;

    bool isCc = status == MidiStatus_ControlChange;
    bool isPoly = status == MidiStatus_PolyPressure;
    bool isPressure = isPoly || status == MidiStatus_ChannelPressure;
    uint8_t channel = UmpChannel(word0);
    uint8_t note = (isNote || isPoly) ? UmpData1(word0) : 255;
    uint8_t controller = isCc ? UmpData1(word0) : 0;
    double velocity = outVelocity;
    double controllerValue = outControllerValue;
    double pressure = outPressure;
    bool chainNoteOn = IsSoundingNoteOn(type, status, word0, word1);
    uint8_t* controllerPtr = isCc ? &controller : nullptr;
    double* controllerValuePtr = isCc ? &controllerValue : nullptr;
    double* pressurePtr = isPressure ? &pressure : nullptr;

    // Every script this message meets on its way to this output shares one budget.
    LuaMessageBudget scriptBudget;
    auto runChain = [&](const std::vector<Modifier>& chain, LuaScriptList list, uint64_t portKey) {
        const LuaChainSite site{&route, list, portKey, &scriptBudget};
        ApplyModifierChain(chain, chainNoteOn, velocity, note, channel, inputOrdinal, controllerPtr,
                           controllerValuePtr, pressurePtr, LoadGlobalScaleMask(),
                           GlobalScaleRoot.load(std::memory_order_acquire), &site);
    };
    if (const auto* chain = FindPortModifiers(route.inputModifiers, record.sourcePortKey))
        runChain(*chain, LuaScriptList::InputPort, record.sourcePortKey);
    if (route.modifiersActive && !route.modifiers.empty())
        runChain(route.modifiers, LuaScriptList::Route, 0);
    if (const auto* chain = FindPortModifiers(route.outputModifiers, outputPortKey))
        runChain(*chain, LuaScriptList::OutputPort, outputPortKey);

    // Masked to 4 bits: a channel out of range must never reach the status nibble.
    word0 = UmpWithChannel(word0, channel);
    uint8_t writtenNote = std::min<uint8_t>(note, 127);
    if (isNote) {
        message.words01 = UmpWords01(UmpWithData1(word0, writtenNote), word1);
        outVelocity = velocity;
        message.SetVelocity(velocity);
    } else if (isCc) {
        word0 = UmpWithData1(word0, std::min<uint8_t>(controller, 127));
        double value = std::isfinite(controllerValue) ? std::clamp(controllerValue, 0.0, 127.0) : 0.0;
        outControllerValue = value;
        if (midi2)
            word1 = RealToValue32(value);
        else
            word0 = UmpWithData2(word0, RealToValue7(value));
        message.words01 = UmpWords01(word0, word1);
    } else if (isPoly) {
        message.words01 = UmpWords01(UmpWithData1(word0, writtenNote), word1);
        outPressure = pressure;
        message.SetValue(pressure);
    } else if (isPressure) {
        message.words01 = UmpWords01(word0, word1);
        outPressure = pressure;
        message.SetValue(pressure);
    } else {
        message.words01 = UmpWords01(word0, word1);
    }
    return false;
}

// ---------------------------------------------------------------------------
// [SECTION] EmitOutputMessage

void Midi::EmitOutputMessage(const Port& port, const Route& route, RouteRuntimeState& state, uint64_t sourcePortKey,
                             uint64_t outputPortKey, uint64_t words01, uint64_t words23, uint64_t wordCount,
                             double velocityAfter, uint64_t timestamp, const HeldNote& record,
                             OutputCallback callback)
{
    uint32_t word0 = UmpWord0(words01);
    uint32_t word1 = UmpWord1(words01);
    uint8_t type = UmpType(word0);
    uint8_t status = UmpStatus(word0);
    if (!IsNote(type, status)) {
        if (status == MidiStatus_ControlChange && IsChannelVoice(type))
            NotePedalSent(state, sourcePortKey, outputPortKey, words01);
        FeedPiano(GetPianoFeed(), route.uniqueId, words01);
        callback(port, route, state, sourcePortKey, outputPortKey, words01, words23, wordCount, timestamp);
        return;
    }
    bool midi2 = type == UmpMessageType_Midi2ChannelVoice;
    bool noteOn = IsSoundingNoteOn(type, status, word0, word1);
    if (noteOn) {
        state.soundingNotes.push_back(SoundingNote{record.sourceNote, record.sourceChannel, UmpData1(word0),
                                                   UmpChannel(word0), sourcePortKey, outputPortKey, midi2});
    } else {
        // A note-off leaves as its note-on left, whatever changed in between.
        auto& sounding = state.soundingNotes;
        auto it = FindSoundingNote(sounding, record, sourcePortKey, outputPortKey, midi2);
        if (it != sounding.end()) {
            word0 = UmpWithChannel(UmpWithData1(word0, it->outputNote), it->outputChannel);
            words01 = UmpWords01(word0, word1);
            sounding.erase(it);
        }
    }
    double velocityBefore = record.isMidi2 ? record.velocity * 127.0 / 65535.0
                                           : static_cast<double>(Velocity16To7(record.velocity));
    PushNoteMonitorEvent(UmpData1(word0), noteOn, true, outputPortKey, route.uniqueId, record.note,
                         record.sourcePortKey, velocityAfter, velocityBefore);
    FeedPiano(GetPianoFeed(), route.uniqueId, words01);
    callback(port, route, state, sourcePortKey, outputPortKey, words01, words23, wordCount, timestamp);
}

// ---------------------------------------------------------------------------
// [SECTION] SendToOutputPort

void Midi::SendToOutputPort(const OutputContext& context, uint64_t outputPortKey, uint64_t words01, uint64_t words23,
                            uint64_t wordCount)
{
    const Route& route = *context.route;
    RouteRuntimeState& state = *context.state;
    if (Contains(route.mutedOutputs, outputPortKey) && !IsReleaseMessage(words01))
        return;
    const Port* port = FindSnapshotPort(context.ports, outputPortKey);
    if (port == nullptr || !port->enabled || !port->available || port->direction != PortDirection_Destination)
        return;

    HeldNote record = MakeOutputRecord(context.inputPortKey, context.inputOrdinal, words01);
    MidiMessage message{words01, words23, wordCount};
    double outVelocity = 0.0;
    double outControllerValue = 0.0;
    double outPressure = 0.0;
    if (ProcessOutputEvent(route, state, outputPortKey, record, message, context.inputOrdinal, 0, context.timestamp,
                           outVelocity, outControllerValue, outPressure, context.callback))
        return;

    uint32_t word0 = UmpWord0(message.words01);
    uint32_t word1 = UmpWord1(message.words01);
    uint8_t type = UmpType(word0);
    uint8_t status = UmpStatus(word0);
    if (IsChannelVoice(type)) {
        bool midi2 = type == UmpMessageType_Midi2ChannelVoice;
        auto& pairings = state.notePairings;
        if (IsSoundingNoteOn(type, status, word0, word1)) {
            const std::vector<Modifier>* inputChain = FindPortModifiers(route.inputModifiers, context.inputPortKey);
            const std::vector<Modifier>* outputChain = FindPortModifiers(route.outputModifiers, outputPortKey);
            bool scalePresent = (inputChain != nullptr && FindActiveScaleModifier(*inputChain) != nullptr) ||
                                (route.modifiersActive && FindActiveScaleModifier(route.modifiers) != nullptr) ||
                                (outputChain != nullptr && FindActiveScaleModifier(*outputChain) != nullptr);
            if (scalePresent) {
                uint8_t channelAfter = UmpChannel(word0);
                uint8_t noteAfter = UmpData1(word0);
                auto it = std::find_if(pairings.begin(), pairings.end(), [&](const NotePairing& p) {
                    return p.outputPortKey == outputPortKey && p.inputPortKey == context.inputPortKey &&
                           p.channelBefore == record.channel && p.noteBefore == record.note &&
                           p.channelAfter == channelAfter && p.noteAfter == noteAfter && p.isMidi2 == midi2;
                });
                if (it != pairings.end()) {
                    if (it->count != UINT32_MAX)
                        ++it->count;
                } else {
                    pairings.push_back(NotePairing{outputPortKey, context.inputPortKey, record.channel, record.note,
                                                   channelAfter, noteAfter, 1, midi2});
                }
            }
        } else if (status == MidiStatus_NoteOff || status == MidiStatus_NoteOn) {
            auto it = std::find_if(pairings.begin(), pairings.end(), [&](const NotePairing& p) {
                return p.outputPortKey == outputPortKey && p.inputPortKey == context.inputPortKey &&
                       p.channelBefore == record.channel && p.noteBefore == record.note && p.isMidi2 == midi2;
            });
            if (it != pairings.end()) {
                uint8_t channelAfter = it->channelAfter;
                uint8_t noteAfter = it->noteAfter;
                if (it->count < 2)
                    pairings.erase(it);
                else
                    --it->count;
                word0 = UmpWithChannel(UmpWithData1(word0, noteAfter), channelAfter);
                message.words01 = UmpWords01(word0, word1);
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
                    return;
                }
            }
        } else if (status == MidiStatus_ControlChange) {
            PushControlChangeMonitorEvent(context.controller, context.channel, context.controllerValue,
                                          outControllerValue, context.inputPortKey, route.uniqueId);
        } else if (IsPressureMessage(word0)) {
            PushAftertouchMonitorEvent(context.noteKey, context.channel, context.poly, context.pressureValue,
                                       outPressure, context.inputPortKey, route.uniqueId);
        }
    }

    if (port->group != kAnyPortGroup)
        message.words01 = UmpWords01(UmpWithGroup(UmpWord0(message.words01), port->group), UmpWord1(message.words01));
    EmitOutputMessage(*port, route, state, context.inputPortKey, outputPortKey, message.words01, message.words23,
                      message.wordCount, outVelocity, context.timestamp, record, context.callback);
}

void Midi::SendToRouteOutput(const Route& route, uint64_t outputPortKey, uint64_t words01, uint64_t words23)
{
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
    const uint8_t wordCount = UmpWordCount(static_cast<uint8_t>(UmpWord0(words01) >> 28));
    GetEngineOutputCallback()(*target, route, GetRouteRuntimeState(route.uniqueId), kNoPort, outputPortKey, words01,
                              words23, wordCount, 0);
}
