#pragma once
// Voice splitting: every group of outputs with one voice index is one
// monophonic voice; each sounding note takes one group by its place in the
// chord. The voice memory itself lives in RouteRuntimeState.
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

// One note message to send, in order.
struct VoiceMessage {
    uint64_t outputPortKey = 0;
    VoiceNote note;
    bool noteOn = false;
};

using VoiceGroups = std::vector<std::vector<uint64_t>>;

// The port's non-zero entry in outputVoiceIndices, else its 1-based position in
// outputs (8 bits), else 0 when it is not an output.
uint8_t GetOutputVoiceIndex(const Route& route, uint64_t outputPortKey);

namespace Midi {

// The route's outputs stable-sorted by voice index and cut into groups of equal
// index, groups in ascending index order. Clears and refills `groups`.
void BuildVoiceGroups(const Route& route, VoiceGroups& groups);

// Lays the voices out again for one note-on or note-off and returns the note
// messages that move the outputs there. memoryMs 0 turns the voice memory off.
std::vector<VoiceMessage> SplitVoices(RouteRuntimeState& state, const VoiceGroups& groups, const VoiceNote& note,
                                      VoiceSplittingMode mode, bool noteOn, int memoryMs);
// The same at an explicit steady-clock time in ms.
std::vector<VoiceMessage> SplitVoicesAt(RouteRuntimeState& state, const VoiceGroups& groups, const VoiceNote& note,
                                        VoiceSplittingMode mode, bool noteOn, int memoryMs, uint64_t nowMs);

// 0-based, strictly increasing group per voice. With the memory, the voices
// stay nearest to the notes that last held the groups, pitch order kept.
std::vector<uint64_t> AssignVoiceGroups(const std::vector<int>& notes, uint64_t groupCount,
                                        const std::vector<uint8_t>& groupPitches, bool useMemory);

// Note-offs for every remembered voice; empties the assigned, waiting and
// sounding voices. The remembered layout and group pitches stay.
std::vector<VoiceMessage> ReleaseVoiceMemory(RouteRuntimeState& state);

} // namespace Midi
