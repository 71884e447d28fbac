#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/ids.h"
#include "model/modifier.h"
#include "model/processor.h"

inline constexpr uint64_t kNoPort = ~uint64_t{0};      // "no port" / "internal clock"
inline constexpr uint64_t kKeyboardPortKey = static_cast<uint64_t>(-2); // the on-screen keyboard

enum class VoiceSplittingMode : uint8_t {
    Off = 0,
    BottomUp = 1,
    TopDown = 2,
};

enum class TriggerWhen : uint8_t {
    PresetLoad = 0,
};

enum class TriggerMessage : uint8_t {
    Note = 0,
    ControlChange = 1,
    ProgramChange = 2,
};

// A message a route sends when its preset is loaded. Each field is listed once
// more in model/record_fields.h, which gives its file form and change hash.
struct RouteTrigger {
    TriggerWhen when = TriggerWhen::PresetLoad;
    TriggerMessage message = TriggerMessage::Note;
    uint64_t outputPortId = kNoPort;     // every output of the route
    uint8_t note = 60;
    uint8_t velocity = 100;
    uint8_t controller = 1;
    uint8_t value = 127;
    uint8_t program = 0;

    bool operator==(const RouteTrigger&) const = default;
};

using PortModifierMap = std::unordered_map<uint64_t, std::vector<Modifier>>;
using OutputVoiceIndexMap = std::unordered_map<uint64_t, uint8_t>;

// One route from input ports to output ports. Each field is listed once more
// in model/record_fields.h, which gives its file form and change hash; a field
// missing there stops the build. Members without a default say {} so that
// Route{Route::NoId{}} initializes them without a warning.
struct Route {
    uint64_t uniqueId = NewId();
    bool enabled = true;
    VoiceSplittingMode voiceSplitting = VoiceSplittingMode::Off;
    bool modifiersActive = true;
    std::string name = "My Route";
    uint64_t clockInputPortId = kNoPort; // the internal clock
    std::vector<uint64_t> inputs{};
    std::vector<uint64_t> outputs{};
    std::vector<uint64_t> mutedInputs{};
    std::vector<uint64_t> mutedOutputs{};
    std::vector<RouteTrigger> triggers{};
    OutputVoiceIndexMap outputVoiceIndices{};
    std::vector<Processor> processors{};
    std::vector<Modifier> modifiers{};
    PortModifierMap inputModifiers{};
    PortModifierMap outputModifiers{};

    // Route{Route::NoId{}}: a route whose id is left 0 (the tag initializes
    // the first member). The engine's scratch copies (a MidiTask's route) need
    // no random id, and drawing one on the input thread per event would be
    // wasted work on the hot path.
    struct NoId {
        constexpr operator uint64_t() const { return 0; }
    };
    bool operator==(const Route&) const = default;
};

// The output's voice index: its outputVoiceIndices entry when non-zero, else
// its 1-based position in outputs; 0 when it is not an output.
uint8_t GetOutputVoiceIndex(const Route& route, uint64_t outputPortKey);

// Gives every modifier of every list of the map a fresh NewId.
void RegeneratePortModifierIds(PortModifierMap& map);
