#pragma once
// The arithmetic of the arpeggiator: step rates, swing, an instance's running
// position with its own random generator, and the computation of one step.
// Sends nothing and reads no clock; processor_instances.* drives it.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/midi_message.h"
#include "model/processor.h"

// Lengths are in ticks: 96 per quarter note, 4 per clock pulse.
struct ArpeggiatorStepRate {
    const char* name;
    uint32_t ticks;
};
inline constexpr size_t kArpeggiatorStepRateCount = 20;
extern const std::array<ArpeggiatorStepRate, kArpeggiatorStepRateCount> ArpeggiatorStepRates;

// Ticks of one step at the settings' rate, before swing.
uint32_t ArpeggiatorRateTicks(const ArpeggiatorSettings& settings);
// Length in ticks of step `step` under the settings' rate and swing.
uint32_t ArpeggiatorStepTicks(const ArpeggiatorSettings& settings, uint64_t step);

// One running processor for one source port. Positions move only through
// Arpeggiator::NextStep / AdvanceStepPosition and the resets below.
struct ProcessorInstance {
    uint64_t noteIndex = 0;
    uint64_t cycleStartNoteIndex = 0;
    uint32_t stepIndex = 0;
    uint8_t octaveIndex = 0;
    uint64_t randomState = 0;           // seeded once at creation, never reseeded
    bool playing = false;               // playingNotes is not empty
    uint64_t processorId = 0;
    uint64_t sourcePortId = 0;
    int32_t timingHumanizeTicks = 0;
    bool timingHumanizeDrawn = false;
    uint16_t phaseTicks = 0;            // ticks since the last step fired
    bool releasePending = false;
    uint64_t noteOnTimestamp = 0;
    double releaseTimeMs = 0.0;         // internal clock gate release; 0 = none
    std::vector<HeldNote> playingNotes;
    std::vector<HeldNote> heldNotes;    // kept sorted

    // The last held note went: start the pattern from its beginning.
    void ResetPattern();
    // The route's clock source changed (flush first when playing).
    void ResetTiming();
    // MIDI Start: pattern and timing from the beginning (flush first when playing).
    void Restart();
};

enum class StepKind : uint32_t {
    Play = 0, // send the notes; with none, release what sounds
    Rest = 1, // muted step: release what sounds, play nothing
    Tie = 2,  // tied step: leave what sounds untouched
};

struct StepNote {
    uint64_t heldIndex = 0;
    uint8_t note = 0;
    uint8_t channel = 0;
    uint16_t velocity = 0;
};

struct StepResult {
    StepKind kind = StepKind::Play;
    std::vector<StepNote> notes;
    uint32_t stepTicks = 0;
    uint64_t spanTicks = 0;
    uint32_t spanSteps = 1; // the steps spanTicks covers
    uint8_t gate = 100;
    bool releaseAfterGate = false;
};

namespace Arpeggiator {

// Computes the step that is due and moves the instance on. `candidates` are the
// held notes in order; the global scale is passed in by the caller.
StepResult NextStep(const ArpeggiatorSettings& settings, ProcessorInstance& instance,
                    const std::vector<StepNote>& candidates, uint16_t globalScaleMask, uint8_t globalScaleRoot);
// The same into a result the caller keeps, so the worker does not allocate.
void NextStepInto(const ArpeggiatorSettings& settings, ProcessorInstance& instance,
                  const std::vector<StepNote>& candidates, uint16_t globalScaleMask, uint8_t globalScaleRoot,
                  StepResult& result);

// Moves past a tied or muted step; returns the new step index.
uint32_t AdvanceStepPosition(const ArpeggiatorSettings& settings, const std::vector<StepNote>& candidates,
                             ProcessorInstance& instance, uint32_t step, uint32_t stepCount, uint32_t octaves,
                             bool advanceNote);

// xorshift64* draw in the closed range between a and b; no draw when a == b.
int RandomBetween(ProcessorInstance& instance, int a, int b);

} // namespace Arpeggiator
