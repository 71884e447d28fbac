#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/arpeggiator_steps.h"
#include "engine/midi_message.h"
#include "engine/voice_splitting.h"
#include "model/route.h"

// The worker's per-route state, and the two snapshots through which the
// worker and the UI thread meet (routes one way, per-route UI state the other).

// A note sent and not yet released on one output.
struct SoundingNote {
    uint8_t inputNote = 0;
    uint8_t inputChannel = 0;
    uint8_t outputNote = 0;
    uint8_t outputChannel = 0;
    uint64_t inputPortKey = 0;
    uint64_t outputPortKey = 0;
    bool isMidi2 = false;
};

// Under a scale modifier: which output note a note-on became, so its note-off
// can follow it, and how many note-ons share it.
struct NotePairing {
    uint64_t outputPortKey = 0;
    uint64_t inputPortKey = 0;
    uint8_t channelBefore = 0;
    uint8_t noteBefore = 0;
    uint8_t channelAfter = 0;
    uint8_t noteAfter = 0;
    uint32_t count = 0;
    bool isMidi2 = false;
};

// An input note whose sound the engine ended itself, because the route stopped
// hearing the input it came from; its own note-off, if it ever comes, is dropped.
struct ReleasedNote {
    uint64_t inputPortKey = 0;
    uint8_t channel = 0;
    uint8_t note = 0;
    bool isMidi2 = false;
};
inline constexpr size_t kMaxReleasedNotes = 32;

// A sustain, sostenuto or hold 2 pedal (controllers 64, 66, 69) the route sent
// down to an output port and channel, and not yet up there; when the route no
// longer hears its input or reaches that output, the engine lifts it itself.
struct HeldPedal {
    uint64_t outputPortKey = 0;
    uint64_t inputPortKey = 0;
    uint8_t channel = 0;
    uint8_t controller = 0;
    uint8_t group = 0;
    bool isMidi2 = false;
};
inline constexpr size_t kMaxHeldPedals = 32;

using ActivityMap = std::unordered_map<uint64_t, uint64_t>; // port key -> steady-clock ms

struct RouteRuntimeState {
    uint64_t lastActivityMs = 0;
    uint64_t quarterStartMs = 0;
    uint64_t quarterNoteMs = 500;
    double unitsPerMs = 0.0;             // timestamp units per ms, smoothed
    uint64_t lastPulseTimestamp = 0;
    uint64_t lastPulseMs = 0;
    uint64_t pulseInterval = 0;          // timestamp units, smoothed
    uint64_t measureStartTimestamp = 0;
    uint64_t measureStartMs = 0;
    uint8_t pulsesSinceMeasure = 0;
    bool tempoMeasured = false;
    double lastPulseTime = 0.0;          // engine ms of the latest internal pulse
    ActivityMap inputActivity;
    ActivityMap outputActivity;
    uint64_t noteOnCounter = 1;
    bool voiceMemoryPending = false;
    uint64_t lastClockSource = ~uint64_t{0};
    uint64_t clockPosition = 0;          // ticks of 1/96 quarter; +4 per pulse
    bool stopped = false;
    std::vector<SoundingNote> soundingNotes;
    std::list<ProcessorInstance> processorInstances;
    // Voice memory.
    std::vector<VoiceNote> assignedVoices;
    std::vector<VoiceNote> waitingNotes;
    std::vector<VoiceAssignment> voiceAssignments;
    std::vector<NotePairing> notePairings;
    uint64_t groupPitchesTimeMs = 0;
    uint8_t voiceLayoutMode = 0;
    std::vector<uint64_t> voiceLayoutPorts;
    std::vector<uint8_t> voiceLayoutGroups;
    std::vector<uint8_t> groupPitches;
    // Newest last; the oldest is forgotten when full.
    std::array<ReleasedNote, kMaxReleasedNotes> releasedNotes{};
    size_t releasedNoteCount = 0;
    // Newest last; the oldest is forgotten when full.
    std::array<HeldPedal, kMaxHeldPedals> heldPedals{};
    size_t heldPedalCount = 0;

    RouteRuntimeState()
    {
        inputActivity.max_load_factor(1.0f);
        outputActivity.max_load_factor(1.0f);
    }
};

// Worker thread only (and the session opening, before the worker starts).
std::unordered_map<uint64_t, RouteRuntimeState>& RouteRuntimeStates();

namespace Midi {
RouteRuntimeState& GetRouteRuntimeState(uint64_t routeId);
} // namespace Midi

// The routes as last published by the UI thread; empty (null) before the
// first publication.
using RoutesSnapshotPtr = std::shared_ptr<const std::vector<Route>>;
RoutesSnapshotPtr LoadRoutesSnapshot();
void StoreRoutesSnapshot(RoutesSnapshotPtr routes);

// What the UI reads of each route's runtime state.
struct RouteEntryUiState {
    uint64_t lastActivityMs = 0;
    uint64_t quarterStartMs = 0;
    uint64_t quarterNoteMs = 500;
    bool tempoMeasured = false;
    ActivityMap inputActivity;
    ActivityMap outputActivity;
};
using RouteUiMap = std::unordered_map<uint64_t, RouteEntryUiState>;
using RouteUiSnapshotPtr = std::shared_ptr<const RouteUiMap>;
RouteUiSnapshotPtr LoadRouteUiSnapshot();

namespace Midi {
// Worker thread (and once on the UI thread when the session opens).
void PublishRouteUiState();
} // namespace Midi
