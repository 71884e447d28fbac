// Voice splitting.
//   [SECTION] Voice indices and groups
//   [SECTION] Group assignment (dynamic programming over the remembered pitches)
//   [SECTION] SplitVoices
//   [SECTION] ReleaseVoiceMemory
#include "engine/voice_splitting.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "engine/engine_time.h"
#include "engine/route_runtime_state.h"

// [SECTION] Voice indices and groups

namespace Midi {

// Pairs each output key with its voice index and stable-sorts by index, so outputs sharing an
// index keep their route order; a new group starts wherever the index changes. Example: outputs A
// (index 2), B (index 0), C (index 2) give groups {B} and {A, C}, so a group's position, not its
// index, is what voice splitting uses.
void BuildVoiceGroups(const Route& route, VoiceGroups& groups)
{
    groups.clear();
    std::vector<std::pair<uint8_t, uint64_t>> ordered;
    ordered.reserve(route.outputs.size());
    for (uint64_t key : route.outputs)
        ordered.emplace_back(GetOutputVoiceIndex(route, key), key);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < ordered.size(); ++i) {
        if (i == 0 || ordered[i].first != ordered[i - 1].first)
            groups.emplace_back();
        groups.back().push_back(ordered[i].second);
    }
}

// [SECTION] Group assignment

std::vector<uint64_t> AssignVoiceGroups(const std::vector<int>& notes, uint64_t groupCount,
                                        const std::vector<uint8_t>& groupPitches, bool useMemory)
{
    // Voices arrive sorted by pitch and get groups in the same order, at most one voice per group;
    // without usable memory, or with no spare group to choose, voice i takes group i.
    const size_t voices = notes.size();
    std::vector<uint64_t> groups(voices);
    if (!useMemory || voices >= groupCount || groupPitches.size() < groupCount) {
        for (size_t i = 0; i < voices; ++i)
            groups[i] = i;
        return groups;
    }

    // cost(i, j): least distance placing the first i voices in the first j
    // groups. A mark says voice i-1 took group j-1 there; ties keep the voice
    // in the lower group.
    constexpr int64_t kInfinite = std::numeric_limits<int64_t>::max();
    // The table is stored row by row; row 0 is all zero, and column 0 of later rows stays infinite
    // since a voice cannot go in no group. Testing for infinity before adding keeps the sum from
    // overflowing.
    const size_t columns = groupCount + 1;
    std::vector<int64_t> cost((voices + 1) * columns, kInfinite);
    std::vector<uint8_t> mark((voices + 1) * columns, 0);
    for (size_t j = 0; j <= groupCount; ++j)
        cost[j] = 0;
    // Example: notes {60, 67}, group pitches {60, 64, 67}: voice 0 costs 0 in group 0, then voice
    // 1 costs 3 in group 1 or 0 in group 2, so the best total is 0.
    for (size_t i = 1; i <= voices; ++i) {
        for (size_t j = 1; j <= groupCount; ++j) {
            int64_t best = cost[i * columns + j - 1];
            const int64_t diagonal = cost[(i - 1) * columns + j - 1];
            if (diagonal != kInfinite) {
                const int64_t candidate = diagonal + std::abs(notes[i - 1] - static_cast<int>(groupPitches[j - 1]));
                if (candidate < best) {
                    best = candidate;
                    mark[i * columns + j] = 1;
                }
            }
            cost[i * columns + j] = best;
        }
    }
    // Walks back from the last cell: a mark sends voice i-1 to group j-1 and moves to the previous
    // voice, otherwise only the group steps back. The example yields {0, 2}, leaving the middle
    // group free.
    size_t i = voices;
    size_t j = groupCount;
    while (i > 0 && j > 0) {
        if (mark[i * columns + j]) {
            groups[i - 1] = j - 1;
            --i;
        }
        --j;
    }
    return groups;
}

// [SECTION] SplitVoices

namespace {

// A note-off matches its note-on by input port, channel and note number; output pitch and counter
// play no part.
bool SameIdentity(const VoiceNote& a, const VoiceNote& b)
{
    return a.inputPortKey == b.inputPortKey && a.channel == b.channel && a.note == b.note;
}

void AppendForPorts(std::vector<VoiceMessage>& out, const std::vector<uint64_t>& ports, const VoiceNote& note,
                    bool noteOn)
{
    for (uint64_t port : ports)
        out.push_back({port, note, noteOn});
}

void ClearPendingWhenEmpty(RouteRuntimeState& state)
{
    if (state.assignedVoices.empty() && state.waitingNotes.empty() && state.voiceAssignments.empty())
        state.voiceMemoryPending = false;
}

} // namespace

std::vector<VoiceMessage> SplitVoices(RouteRuntimeState& state, const VoiceGroups& groups, const VoiceNote& note,
                                      VoiceSplittingMode mode, bool noteOn, int memoryMs)
{
    return SplitVoicesAt(state, groups, note, mode, noteOn, memoryMs, EngineNowMs());
}

std::vector<VoiceMessage> SplitVoicesAt(RouteRuntimeState& state, const VoiceGroups& groups, const VoiceNote& note,
                                        VoiceSplittingMode mode, bool noteOn, int memoryMs, uint64_t nowMs)
{
    std::vector<VoiceMessage> result;
    const size_t groupCount = groups.size();

    // A changed layout or mode makes the remembered pitches meaningless.
    std::vector<uint64_t> layoutPorts;
    std::vector<uint8_t> layoutGroups;
    for (size_t g = 0; g < groupCount; ++g) {
        for (uint64_t port : groups[g]) {
            layoutPorts.push_back(port);
            layoutGroups.push_back(static_cast<uint8_t>(g + 1));
        }
    }
    const uint8_t modeValue = static_cast<uint8_t>(mode);
    const bool layoutChanged = layoutPorts != state.voiceLayoutPorts || layoutGroups != state.voiceLayoutGroups ||
                               modeValue != state.voiceLayoutMode;
    if (layoutChanged) {
        state.voiceLayoutPorts = std::move(layoutPorts);
        state.voiceLayoutGroups = std::move(layoutGroups);
        state.voiceLayoutMode = modeValue;
        state.groupPitches.clear();
        state.groupPitchesTimeMs = 0;
    }

    uint64_t released = 0;
    if (noteOn) {
        // With every group taken the note waits and nothing is sent; with no groups at all every
        // note-on waits.
        if (state.assignedVoices.size() >= groupCount) {
            state.waitingNotes.push_back(note);
            state.voiceMemoryPending = true;
            return result;
        }
        state.assignedVoices.push_back(note);
    } else {
        auto assigned = std::find_if(state.assignedVoices.begin(), state.assignedVoices.end(),
                                     [&](const VoiceNote& v) { return SameIdentity(v, note); });
        auto waiting = std::find_if(state.waitingNotes.begin(), state.waitingNotes.end(),
                                    [&](const VoiceNote& v) { return SameIdentity(v, note); });
        const bool hasAssigned = assigned != state.assignedVoices.end();
        const bool hasWaiting = waiting != state.waitingNotes.end();
        // When the same key is both waiting and assigned, the off ends whichever came on first, by
        // noteOnCounter.
        if (hasWaiting && (!hasAssigned || waiting->noteOnCounter < assigned->noteOnCounter)) {
            // The note never sounded.
            state.waitingNotes.erase(waiting);
            ClearPendingWhenEmpty(state);
            return result;
        }
        if (!hasAssigned) {
            // Unknown to voice splitting: end it wherever it might sound.
            for (const auto& group : groups)
                AppendForPorts(result, group, note, false);
            return result;
        }
        // The release velocity is copied onto the sounding voice so the note-off built below
        // carries it. The freed place goes to the oldest waiting note, which gets its note-on from
        // the comparison further down.
        released = assigned->noteOnCounter;
        assigned->offVelocity = note.offVelocity;
        for (VoiceAssignment& voice : state.voiceAssignments)
            if (voice.note.noteOnCounter == released)
                voice.note.offVelocity = note.offVelocity;
        state.assignedVoices.erase(assigned);
        if (state.assignedVoices.size() < groupCount && !state.waitingNotes.empty()) {
            state.assignedVoices.push_back(state.waitingNotes.front());
            state.waitingNotes.erase(state.waitingNotes.begin());
        }
    }

    state.voiceMemoryPending = true;
    // Stable sorting keeps equal output pitches in arrival order; TopDown puts the highest pitch
    // in the first group.
    std::vector<VoiceNote> sorted = state.assignedVoices;
    if (mode == VoiceSplittingMode::TopDown)
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const VoiceNote& a, const VoiceNote& b) { return a.noteOut > b.noteOut; });
    else
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const VoiceNote& a, const VoiceNote& b) { return a.noteOut < b.noteOut; });

    // Only a note-off can reach this: a note-on is assigned only while fewer than groupCount
    // voices are.
    if (sorted.size() > groupCount) {
        // Groups were removed while notes held them: only end the released voice.
        auto voice = std::find_if(state.voiceAssignments.begin(), state.voiceAssignments.end(),
                                  [&](const VoiceAssignment& v) { return v.note.noteOnCounter == released; });
        if (voice != state.voiceAssignments.end()) {
            AppendForPorts(result, voice->ports, voice->note, false);
            state.voiceAssignments.erase(voice);
        }
        return result;
    }

    // Each time every group is filled, the pitch per group and the time are remembered.
    if (sorted.size() == groupCount) {
        state.groupPitches.resize(groupCount);
        for (size_t i = 0; i < groupCount; ++i)
            state.groupPitches[i] = sorted[i].noteOut;
        state.groupPitchesTimeMs = nowMs;
    }

    // Example: groups filled at 1000 ms with memoryMs 500; a release at 1300 ms keeps the
    // remaining voices near their remembered pitches, one at 1600 ms gives voice i group i.
    const bool useMemory = !noteOn && memoryMs > 0 && state.groupPitchesTimeMs != 0 &&
                           state.groupPitchesTimeMs <= nowMs &&
                           nowMs - state.groupPitchesTimeMs <= static_cast<uint64_t>(memoryMs) && !layoutChanged &&
                           state.groupPitches.size() == groupCount;
    std::vector<int> notesOut(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        notesOut[i] = sorted[i].noteOut;
    const std::vector<uint64_t> assignment = AssignVoiceGroups(notesOut, groupCount, state.groupPitches, useMemory);

    std::vector<VoiceAssignment> next;
    next.reserve(sorted.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        next.push_back({groups[assignment[i]], sorted[i]});

    auto samePorts = [](const std::vector<VoiceAssignment>& list, const std::vector<uint64_t>& ports) {
        return std::find_if(list.begin(), list.end(), [&](const VoiceAssignment& v) { return v.ports == ports; });
    };
    // A group that loses its note or switches to another gets a note-off; only the released note
    // keeps its release velocity, so a voice that just changes groups ends at velocity 0 and
    // restarts in its new group below.
    for (const VoiceAssignment& old : state.voiceAssignments) {
        auto kept = samePorts(next, old.ports);
        if (kept == next.end() || kept->note.noteOnCounter != old.note.noteOnCounter) {
            VoiceNote off = old.note;
            if (old.note.noteOnCounter != released)
                off.offVelocity = 0;
            AppendForPorts(result, old.ports, off, false);
        }
    }
    // All note-ons follow all note-offs in the result; a voice left in the same group with the
    // same note sends nothing.
    for (const VoiceAssignment& voice : next) {
        auto was = samePorts(state.voiceAssignments, voice.ports);
        if (was == state.voiceAssignments.end() || was->note.noteOnCounter != voice.note.noteOnCounter)
            AppendForPorts(result, voice.ports, voice.note, true);
    }

    state.voiceAssignments = std::move(next);
    ClearPendingWhenEmpty(state);
    return result;
}

// [SECTION] ReleaseVoiceMemory

std::vector<VoiceMessage> ReleaseVoiceMemory(RouteRuntimeState& state)
{
    // Waiting notes never sounded, so only sounding voices get note-offs, each at velocity 0;
    // layout and remembered pitches are kept.
    std::vector<VoiceMessage> result;
    for (const VoiceAssignment& voice : state.voiceAssignments) {
        VoiceNote off = voice.note;
        off.offVelocity = 0;
        AppendForPorts(result, voice.ports, off, false);
    }
    state.assignedVoices.clear();
    state.waitingNotes.clear();
    state.voiceAssignments.clear();
    state.voiceMemoryPending = false;
    return result;
}

} // namespace Midi
