#pragma once
#include <cstdint>
#include <vector>

#include "model/key_mask.h"
#include "model/modifier.h"

enum class ArpeggiatorMode : uint8_t {
    Up = 0,
    Down = 1,
    Chord = 2,
};

// How a processor builds its arpeggio. The fourteen per-step lists are kept at
// one length by ResizeSteps; entry i belongs to step i. Each field is listed
// once more in model/record_fields.h, which gives its file form, its change
// hash and (for the step lists) their padding.
struct ArpeggiatorSettings {
    KeyMask keyMask;
    uint16_t channelMask = 0xFFFF;
    uint32_t stepCount = 4;
    uint8_t stepRateIndex = 4;           // row of ArpeggiatorStepRates, "1/16"
    int16_t globalDelayMs = 0;
    uint8_t swingPercent = 0;
    int8_t velocityHumanizeMinOffset = 0;
    int8_t velocityHumanizeMaxOffset = 0;
    int8_t timingHumanizeMinMs = 0;
    int8_t timingHumanizeMaxMs = 0;
    ArpeggiatorMode mode = ArpeggiatorMode::Up;
    int8_t octaveRepeats = 0;
    bool scaleMode = false;
    bool scaleUsesGlobal = false;
    uint8_t scaleRoot = 0;
    uint8_t scaleType = 0;
    ScaleSnappingMode scaleSnappingMode = ScaleSnappingMode::NearestUp;
    std::vector<int8_t> stepOffsets{0, 4, 7, 12};
    std::vector<uint8_t> stepMuted{0, 0, 0, 0};
    std::vector<uint8_t> stepTies{0, 0, 0, 0};
    std::vector<int8_t> stepVelocityOffsets{0, 0, 0, 0};
    std::vector<int8_t> stepPitchRandomnessMin{0, 0, 0, 0};
    std::vector<int8_t> stepPitchRandomnessMax{0, 0, 0, 0};
    std::vector<int8_t> stepVelocityRandomnessMin{0, 0, 0, 0};
    std::vector<int8_t> stepVelocityRandomnessMax{0, 0, 0, 0};
    std::vector<uint8_t> stepGateLength{100, 100, 100, 100};
    std::vector<int8_t> stepGateRandomnessMin{0, 0, 0, 0};
    std::vector<int8_t> stepGateRandomnessMax{0, 0, 0, 0};
    std::vector<int16_t> stepTimingOffsetsMs{0, 0, 0, 0};
    std::vector<int8_t> stepTimingRandomnessMinMs{0, 0, 0, 0};
    std::vector<int8_t> stepTimingRandomnessMaxMs{0, 0, 0, 0};

    // Pads every per-step list to the largest of n, stepCount and the longest
    // list. Never shortens a list or changes an entry.
    void ResizeSteps(uint64_t n);

    // First step of the tie chain that `step` belongs to (0 when every step is
    // tied); for the editor's display. Defined with the arpeggiator's step logic.
    static uint64_t FindUntiedStep(const ArpeggiatorSettings& settings, uint64_t step);

    bool operator==(const ArpeggiatorSettings&) const = default;
};

// A route's arpeggiator, bound to one of the route's ports. Its fields are
// listed once more in model/record_fields.h, as are the settings'.
struct Processor {
    uint64_t uniqueId = GenerateUniqueId();
    uint64_t sourcePortId = ~uint64_t{0};
    bool active = true;
    ArpeggiatorSettings settings;

    bool operator==(const Processor&) const = default;
};
