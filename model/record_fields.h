/*
 * Each TARNWICK_*_FIELDS(X) macro calls X once per field, with the member name and a codec type. A
 * codec is a struct of static Write (value to json), Read (json to value) and Hash (value into an
 * FnvHash). Expanding a list with the write, read or hash macro therefore yields a whole record's
 * writer, reader or hash feed. The codecs defined here cover record-specific types; the general
 * ones come from model/field_codecs.h. The FeedRecord declarations let nested records and record
 * lists hash through the same walk.
 */
#pragma once
// The one list of fields of each saved record of the model, in the order the
// change hash feeds them. The JSON writer and reader and the hash walk these
// lists; a new field of a record is added to its struct and here, nowhere
// else, and a field missing here stops the build (core/field_list.h, checked
// at the end of this file).
#include <vector>

#include "core/field_list.h"
#include "model/field_codecs.h"
#include "model/modifier_json.h"
#include "model/port.h"
#include "model/processor_json.h"
#include "model/route.h"
#include "model/route_json.h"

// The two words and both bounds are plain integers. The KeyMask reader lets any missing key keep
// the default mask's value, and a null mask reads as the default.
#define TARNWICK_KEY_MASK_FIELDS(X)                                                                                    \
    X(m0, codec::Plain<uint64_t>)                                                                                      \
    X(m1, codec::Plain<uint64_t>)                                                                                      \
    X(min, codec::Plain<uint8_t>)                                                                                      \
    X(max, codec::Plain<uint8_t>)

// A Modifier's hash follows this order, so moving an entry changes every modifier's hash even when
// nothing was edited. Appending a field keeps the older fields' order but still changes every
// hash, because the new field is fed too.
#define TARNWICK_MODIFIER_FIELDS(X)                                                                                    \
    X(uniqueId, codec::Id)                                                                                             \
    X(number, codec::Unhashed<codec::Plain<uint32_t>>) /* display only: renumbering is no edit */                     \
    X(active, codec::Bool)                                                                                             \
    X(type, codec::ModifierTypes)                                                                                      \
    X(keyMask, codec::Record<KeyMask>)                                                                                 \
    X(channelMask, codec::Plain<uint16_t>)                                                                             \
    X(strength, codec::Double)                                                                                         \
    X(curveStrength, codec::Double)                                                                                    \
    X(curveWidth, codec::Double)                                                                                       \
    X(curveShape, codec::Double)                                                                                       \
    X(curveType, codec::CurveTypes)                                                                                    \
    X(curveInvert, codec::Bool)                                                                                        \
    X(curveFlip, codec::Bool)                                                                                          \
    X(profileId, codec::Id)                                                                                            \
    X(minInputVelocity, codec::Plain<uint8_t>)                                                                         \
    X(maxInputVelocity, codec::Plain<uint8_t>)                                                                         \
    X(minOutputVelocity, codec::Plain<uint8_t>)                                                                        \
    X(maxOutputVelocity, codec::Plain<uint8_t>)                                                                        \
    X(curvePoints, codec::CurvePoints)                                                                                 \
    X(calibrationInterpolation, codec::Enum<CurveInterpolation>)                                                       \
    X(transpose, codec::Plain<int8_t>)                                                                                 \
    X(scaleRoot, codec::Plain<uint8_t>)                                                                                \
    X(scaleType, codec::Plain<uint8_t>)                                                                                \
    X(scaleUsesGlobal, codec::Bool)                                                                                    \
    X(scaleSnappingMode, codec::Enum<ScaleSnappingMode>)                                                               \
    X(channelOut, codec::Plain<uint8_t>)                                                                               \
    X(luaScript, codec::Text)

// Every trigger field is a small plain value or an enum. outputPortId goes through the Id codec,
// like the other port and record ids.
#define TARNWICK_ROUTE_TRIGGER_FIELDS(X)                                                                               \
    X(when, codec::Enum<TriggerWhen>)                                                                                  \
    X(message, codec::Enum<TriggerMessage>)                                                                            \
    X(outputPortId, codec::Id)                                                                                         \
    X(note, codec::Plain<uint8_t>)                                                                                     \
    X(velocity, codec::Plain<uint8_t>)                                                                                 \
    X(controller, codec::Plain<uint8_t>)                                                                               \
    X(value, codec::Plain<uint8_t>)                                                                                    \
    X(program, codec::Plain<uint8_t>)

// Readers limit each value to what the engine and the editors expect.
#define TARNWICK_ARPEGGIATOR_FIELDS(X)                                                                                 \
    X(keyMask, codec::Record<KeyMask>)                                                                                 \
    X(channelMask, codec::Plain<uint16_t>)                                                                             \
    X(mode, codec::ArpeggiatorModes)                                                                                   \
    X(octaveRepeats, codec::Clamped<int8_t, -4, 4>)                                                                  \
    X(stepCount, codec::Clamped<uint32_t, 1, kMaxArpeggiatorSteps>)                                                  \
    X(stepRateIndex, codec::Plain<uint8_t>)                                                                            \
    X(swingPercent, codec::Clamped<uint8_t, 0, 100>)                                                                 \
    X(velocityHumanizeMinOffset, codec::Clamped<int8_t, -127, 127>)                                                 \
    X(velocityHumanizeMaxOffset, codec::Clamped<int8_t, -127, 127>)                                                 \
    X(timingHumanizeMinMs, codec::Clamped<int8_t, -30, 30>)                                                          \
    X(timingHumanizeMaxMs, codec::Clamped<int8_t, -30, 30>)                                                          \
    X(globalDelayMs, codec::Clamped<int16_t, -500, 500>)                                                             \
    X(scaleMode, codec::Bool)                                                                                          \
    X(scaleUsesGlobal, codec::Bool)                                                                                    \
    X(scaleRoot, codec::Clamped<uint8_t, 0, 11>)                                                                     \
    X(scaleType, codec::Clamped<uint8_t, 0, 119>)                                                                    \
    X(scaleSnappingMode, codec::Clamped<ScaleSnappingMode, 0, 2>)                                                    \
    X(stepOffsets, codec::CountedStepList<int8_t>) /* its length stands for all fourteen */                           \
    TARNWICK_ARPEGGIATOR_STEP_LISTS(X)

// The per-step lists after stepOffsets, kept at one length (ResizeSteps).
#define TARNWICK_ARPEGGIATOR_STEP_LISTS(X)                                                                             \
    X(stepMuted, codec::StepList<uint8_t>)                                                                             \
    X(stepTies, codec::StepList<uint8_t>)                                                                              \
    X(stepVelocityOffsets, codec::StepList<int8_t>)                                                                    \
    X(stepPitchRandomnessMin, codec::StepList<int8_t>)                                                                 \
    X(stepPitchRandomnessMax, codec::StepList<int8_t>)                                                                 \
    X(stepVelocityRandomnessMin, codec::StepList<int8_t>)                                                              \
    X(stepVelocityRandomnessMax, codec::StepList<int8_t>)                                                              \
    X(stepGateLength, codec::StepList<uint8_t>)                                                                        \
    X(stepGateRandomnessMin, codec::StepList<int8_t>)                                                                  \
    X(stepGateRandomnessMax, codec::StepList<int8_t>)                                                                  \
    X(stepTimingOffsetsMs, codec::StepList<int16_t>)                                                                   \
    X(stepTimingRandomnessMinMs, codec::StepList<int8_t>)                                                              \
    X(stepTimingRandomnessMaxMs, codec::StepList<int8_t>)

// The processor object also carries "kind": "arpeggiator", which is no field.
#define TARNWICK_PROCESSOR_FIELDS(X)                                                                                   \
    X(uniqueId, codec::Plain<uint64_t>)                                                                                \
    X(sourcePortId, codec::Plain<uint64_t>)                                                                            \
    X(active, codec::Bool)                                                                                             \
    X(settings, codec::Record<ArpeggiatorSettings>)

// config.json's port objects (midi/port_config.cpp); ports are not hashed.
#define TARNWICK_PORT_FIELDS(X)                                                                                        \
    X(uniqueId, codec::Plain<uint64_t>)                                                                                \
    X(endpointName, codec::Text)                                                                                       \
    X(endpointId, codec::Text)                                                                                         \
    X(endpointIdHash, codec::Unsaved) /* computed by each refresh */                                                   \
    X(name, codec::Text)                                                                                               \
    X(customName, codec::Text)                                                                                         \
    X(loopbackIndex, codec::Plain<int32_t>)                                                                            \
    X(direction, codec::Plain<uint8_t>)                                                                                \
    X(group, codec::Plain<uint8_t>)                                                                                    \
    X(available, codec::Bool)                                                                                          \
    X(enabled, codec::Bool)

// Port lists differ only in hashing: inputs and outputs are PortList, so their order counts, while
// the muted sets are PortSet. The Records fields hash each trigger, processor and modifier through
// its own FeedRecord, each list preceded by its count.
#define TARNWICK_ROUTE_FIELDS(X)                                                                                       \
    X(uniqueId, codec::Id)                                                                                             \
    X(enabled, codec::Bool)                                                                                            \
    X(voiceSplitting, codec::Plain<VoiceSplittingMode>)                                                                \
    X(modifiersActive, codec::Bool)                                                                                    \
    X(name, codec::CountedText)                                                                                        \
    X(clockInputPortId, codec::Id)                                                                                     \
    X(inputs, codec::PortList)                                                                                         \
    X(outputs, codec::PortList)                                                                                        \
    X(mutedInputs, codec::PortSet)                                                                                     \
    X(mutedOutputs, codec::PortSet)                                                                                    \
    X(triggers, codec::Records<RouteTrigger>)                                                                          \
    X(outputVoiceIndices, codec::VoiceIndices)                                                                         \
    X(processors, codec::Records<Processor>)                                                                           \
    X(modifiers, codec::Records<Modifier>)                                                                             \
    X(inputModifiers, codec::PortModifiers)                                                                            \
    X(outputModifiers, codec::PortModifiers)

// What each record feeds to a hash (model/routes_document.cpp).
void FeedRecord(FnvHash& h, const KeyMask& mask);
// Each overload feeds one record's fields. The Record and Records codecs below call these to hash
// nested records.
void FeedRecord(FnvHash& h, const Modifier& modifier);
void FeedRecord(FnvHash& h, const RouteTrigger& trigger);
void FeedRecord(FnvHash& h, const Processor& processor);
void FeedRecord(FnvHash& h, const ArpeggiatorSettings& settings);
// Used by PortSet, whose order means nothing to the hash.
void FeedPortSet(FnvHash& h, const std::vector<uint64_t>& ports);
void FeedVoiceIndices(FnvHash& h, const OutputVoiceIndexMap& indices);
// Works on the raw state word rather than an FnvHash. PortModifiers passes h.value, so the map's
// feed continues the same running hash.
void HashModifierMap(uint64_t& state, const PortModifierMap& map);

// The record-specific codecs; defined beside their records' JSON forms.
namespace codec {

// Write and Read are defined with the modifier's JSON form. Hashing uses FnvHash::Enum on the
// value, not on the saved form.
struct ModifierTypes {
    static json Write(ModifierType v);
    static ModifierType Read(const json& j);
    static void Hash(FnvHash& h, ModifierType v) { h.Enum(v); }
};

struct CurveTypes {
    static json Write(CurveType v);
    static CurveType Read(const json& j);
    static void Hash(FnvHash& h, CurveType v) { h.Enum(v); }
};

// Saved by name: "up", "down", "chord".
struct ArpeggiatorModes {
    // The file holds the name but the hash takes the enum value. Changing an enumerator's number
    // changes the hash; renaming the saved word does not.
    static json Write(ArpeggiatorMode v);
    static ArpeggiatorMode Read(const json& j);
    static void Hash(FnvHash& h, ArpeggiatorMode v) { h.Enum(v); }
};

// A value in its own JSON form, read over a fresh value.
template <typename T> struct OwnJson {
    // Converts through the type's own to_json, which nlohmann::json finds for T.
    static json Write(const T& v) { return v; }
    static T Read(const json& j)
    {
        // Default-constructed first, so keys the reader skips keep T's defaults. For example, a
        // nested "settings" object without "stepCount" reads as 4.
        T read;
        from_json(j, read);
        return read;
    }
};

// A record in its own JSON form, hashed as its FeedRecord says.
template <typename T> struct Record : OwnJson<T> {
    // Nested records hash through their own feed. A change anywhere inside keyMask or settings
    // therefore changes the hash of the record that holds it.
    static void Hash(FnvHash& h, const T& v) { FeedRecord(h, v); }
};

struct CurvePoints {
    static json Write(const std::vector<CurvePoint>& v);
    static std::vector<CurvePoint> Read(const json& j);
    static void Hash(FnvHash& h, const std::vector<CurvePoint>& v);
};

// A per-step list of integers; entries beyond the longest pattern are dropped
// so that an oversized file cannot grow every list with it.
template <typename T> struct StepList {
    static json Write(const std::vector<T>& v)
    {
        // Entries are written in list order, one JSON integer each, through WriteInteger.
        json a = json::array();
        for (T e : v)
            a.push_back(WriteInteger(e));
        return a;
    }
    static std::vector<T> Read(const json& j)
    {
        RequireJsonArray(j);
        std::vector<T> read;
        // Capacity is capped at kMaxArpeggiatorSteps, so an array of a million entries reserves
        // only 128.
        read.reserve(std::min<size_t>(j.size(), kMaxArpeggiatorSteps));
        for (const json& e : j) {
            // Stops before converting entry 129: a 200-entry array keeps its first 128 entries,
            // and the rest are never read.
            if (read.size() == kMaxArpeggiatorSteps)
                break;
            read.push_back(JsonPlainInt<T>(e));
        }
        return read;
    }
    static void Hash(FnvHash& h, const std::vector<T>& v)
    {
        // Only the entries are fed, with no length.
        for (T e : v)
            h.Int(e);
    }
};

template <typename T> struct CountedStepList : StepList<T> {
    // Used only for stepOffsets, so that one list carries the length into the hash.
    static void Hash(FnvHash& h, const std::vector<T>& v)
    {
        // The count marks where lists split in the hash stream. Without it, [1,2] followed by [3]
        // and [1] followed by [2,3] would feed the same integers. ResizeSteps keeps every step
        // list at one length, so this single count fixes the bounds of all fourteen.
        h.Count(v.size());
        StepList<T>::Hash(h, v);
    }
};

// Port keys in their order: the order of outputs is the order of voices.
struct PortList : OwnJson<std::vector<uint64_t>> {
    static void Hash(FnvHash& h, const std::vector<uint64_t>& v)
    {
        // Count first, then each key in order, so outputs [A, B] and [B, A] hash differently, as
        // voice order requires.
        h.Count(v.size());
        for (uint64_t e : v)
            h.Int(e);
    }
};

// Port keys whose order means nothing.
struct PortSet : PortList {
    // Delegates to FeedPortSet, declared above with the other feeds, and keeps PortList's JSON
    // form.
    static void Hash(FnvHash& h, const std::vector<uint64_t>& v) { FeedPortSet(h, v); }
};

// A list of records, each hashed as its own FeedRecord says.
template <typename T> struct Records {
    static json Write(const std::vector<T>& v)
    {
        json a = json::array();
        // Each element is written through its own to_json, so a Processor also gains its "kind"
        // key.
        for (const T& e : v)
            a.push_back(e);
        return a;
    }
    static std::vector<T> Read(const json& j)
    {
        // Uses the vector reader for T. For Processor, that reader builds the list aside and
        // refuses a foreign kind.
        std::vector<T> read;
        from_json(j, read);
        return read;
    }
    static void Hash(FnvHash& h, const std::vector<T>& v)
    {
        // The count keeps adjacent lists apart in the hash, so entries cannot shift between, for
        // example, processors and modifiers without changing it.
        h.Count(v.size());
        for (const T& e : v)
            FeedRecord(h, e);
    }
};

struct VoiceIndices : OwnJson<OutputVoiceIndexMap> {
    // Hashed by FeedVoiceIndices, declared with the other feeds.
    static void Hash(FnvHash& h, const OutputVoiceIndexMap& v) { FeedVoiceIndices(h, v); }
};

struct PortModifiers : OwnJson<PortModifierMap> {
    // HashModifierMap updates h.value in place, so the map's contribution lands in the same
    // running hash.
    static void Hash(FnvHash& h, const PortModifierMap& v) { HashModifierMap(h.value, v); }
};

} // namespace codec

// These come after the codecs because expanding the lists names every codec type. The arpeggiator
// list can use TARNWICK_ARPEGGIATOR_STEP_LISTS even though that macro is defined after it, because
// macros expand only where they are used.
TARNWICK_FIELD_LIST(KeyMask, TARNWICK_KEY_MASK_FIELDS)
TARNWICK_FIELD_LIST(Modifier, TARNWICK_MODIFIER_FIELDS)
TARNWICK_FIELD_LIST(RouteTrigger, TARNWICK_ROUTE_TRIGGER_FIELDS)
TARNWICK_FIELD_LIST(ArpeggiatorSettings, TARNWICK_ARPEGGIATOR_FIELDS)
TARNWICK_FIELD_LIST(Processor, TARNWICK_PROCESSOR_FIELDS)
TARNWICK_FIELD_LIST(Route, TARNWICK_ROUTE_FIELDS)
TARNWICK_FIELD_LIST(Port, TARNWICK_PORT_FIELDS)
