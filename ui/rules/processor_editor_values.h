#pragma once
// What the arpeggiator editor window shows of values it does not rewrite
// until they are edited: the step count kept within 1..128, the rate shown
// for an index past the table, humanize ranges shown in order, and the
// window key. Pure functions.
#include <array>
#include <cstdint>
#include <string>

#include "model/processor.h"

// The rate names by step rate index ("1/1" .. "1/64 Dotted").
inline constexpr int kArpeggiatorRateNameCount = 20;
const std::array<const char*, kArpeggiatorRateNameCount>& ArpeggiatorRateNames();
// The rate shown for a stored index: indexes past the table show the last.
int ShownArpeggiatorRateIndex(uint8_t stepRateIndex);

// A step count of 0 becomes 1, one above 128 becomes 128, and the step lists
// are padded to it; true when anything changed.
bool KeepArpeggiatorStepCountInRange(ArpeggiatorSettings& settings);

// A humanize pair as the knobs show it: each end clamped to the range, the
// lower end first.
struct ShownRange {
    int low, high;
};
ShownRange ShownHumanizeRange(int first, int second, int minimum, int maximum);

// "processor_", the decimal processor id, "_" and the decimal route id: a
// duplicated route keeps its processors' ids, and each copy needs its own window.
std::string ProcessorEditorWindowKey(uint64_t routeId, uint64_t processorId);
