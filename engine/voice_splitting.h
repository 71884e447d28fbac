#pragma once
#include <cstdint>
#include <vector>

#include "engine/midi_message.h"
#include "model/route.h"

struct RouteRuntimeState;

// One sounding voice: the ports of its group, in group order, and its note.
struct VoiceAssignment {
    std::vector<uint64_t> ports;
    VoiceNote note;
};

// One note message that voice splitting wants sent.
struct VoiceMessage {
    uint64_t outputPortKey = 0;
    VoiceNote note;
    bool noteOn = false;
};

// GetOutputVoiceIndex is in model/route.h: the route windows use it too.

namespace Midi {

using VoiceGroups = std::vector<std::vector<uint64_t>>;

// The route's outputs stable-sorted by voice index and cut into groups of equal
// index, groups in ascending index order. Clears and refills `groups`.
void BuildVoiceGroups(const Route& route, VoiceGroups& groups);

// Worker thread. Lays the route's voices out again for one note and returns
// the messages to send, in order.
std::vector<VoiceMessage> SplitVoices(RouteRuntimeState& state, const std::vector<std::vector<uint64_t>>& groups,
                                      const VoiceNote& note, VoiceSplittingMode mode, bool noteOn, int memoryMs);
std::vector<uint64_t> AssignVoiceGroups(const std::vector<int>& notes, uint64_t groupCount,
                                        const std::vector<uint8_t>& groupPitches, bool useMemory);
// SplitVoices at an explicit steady-clock time in ms (the voice memory's clock).
std::vector<VoiceMessage> SplitVoicesAt(RouteRuntimeState& state, const std::vector<std::vector<uint64_t>>& groups,
                                        const VoiceNote& note, VoiceSplittingMode mode, bool noteOn, int memoryMs,
                                        uint64_t nowMs);
// Note-offs for everything the voice memory holds; empties it.
std::vector<VoiceMessage> ReleaseVoiceMemory(RouteRuntimeState& state);

} // namespace Midi
