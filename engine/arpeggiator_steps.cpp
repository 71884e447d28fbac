// Arpeggiator step logic.
//   [SECTION] Step rates and swing
//   [SECTION] Instance resets
//   [SECTION] Random numbers
//   [SECTION] Tie chains
//   [SECTION] NextStep
#include "engine/arpeggiator_steps.h"

#include <algorithm>
#include <cstdlib>

#include "engine/scales.h"

namespace {

// Per-step lists may be shorter than stepCount: a missing entry reads as `fallback`.
template <typename T>
int StepValue(const std::vector<T>& list, uint64_t step, int fallback = 0)
{
    return step < list.size() ? static_cast<int>(list[step]) : fallback;
}

// The 8-bit humanize and randomness bounds use -128 as -127.
int FromSigned8(int v)
{
    return v == -128 ? -127 : v;
}

// Length of step `step` given the pair length and the swung (even) step length.
uint32_t SwungLength(uint64_t step, uint32_t pair, uint32_t longTicks)
{
    // Even steps take the long length and odd steps the rest of the pair, so two steps always last
    // exactly `pair` ticks.
    return (step & 1u) ? pair - longTicks : longTicks;
}

uint32_t LongStepTicks(const ArpeggiatorSettings& settings, uint32_t pair)
{
    const uint32_t swing = std::min<uint32_t>(settings.swingPercent, 100);
    // Swing 0..100 (more reads as 100) sets the long step to 50..75 percent of the pair, rounded.
    // At 1/16 the pair is 48: swing 0 gives 24, an even split, and swing 100 gives (75 * 48 + 50)
    // / 100 = 36, leaving 12.
    return (((swing * 25 + 50) / 100 + 50) * pair + 50) / 100;
}

bool AllStepsTied(const ArpeggiatorSettings& settings, uint64_t count)
{
    if (settings.stepTies.size() < count)
        return false;
    for (uint64_t i = 0; i < count; ++i)
        if (settings.stepTies[i] == 0)
            return false;
    return true;
}

bool StepTied(const ArpeggiatorSettings& settings, uint64_t step)
{
    return step < settings.stepTies.size() && settings.stepTies[step] != 0;
}

// Walks |degrees| scale degrees from `from`; stops at the range's edge on the
// last degree reached.
int WalkScaleDegrees(int from, int degrees, uint16_t mask)
{
    // Only notes whose bit current % 12 is set in the mask count as degrees, and a negative count
    // walks down. From 60 by +2 with only bits 2 and 4 set, 62 and then 64 count, and 64 comes
    // back.
    const int direction = degrees > 0 ? 1 : -1;
    int remaining = std::abs(degrees);
    int current = from;
    int reached = from;
    while (remaining > 0) {
        const int next = current + direction;
        // At 0 or 127 the walk stops on the last member reached, so the offset can come out short.
        if (next < 0 || next > 127)
            break;
        current = next;
        if ((mask >> (current % 12)) & 1u) {
            reached = current;
            --remaining;
        }
    }
    return reached;
}

} // namespace

// [SECTION] Step rates and swing

const std::array<ArpeggiatorStepRate, kArpeggiatorStepRateCount> ArpeggiatorStepRates = {{
    {"1/1", 384},
    {"1/2", 192},
    {"1/4", 96},
    {"1/8", 48},
    {"1/16", 24},
    {"1/32", 12},
    {"1/64", 6},
    {"1/128", 3},
    {"1/2 Triplet", 128},
    {"1/4 Triplet", 64},
    {"1/8 Triplet", 32},
    {"1/16 Triplet", 16},
    {"1/32 Triplet", 8},
    {"1/64 Triplet", 4},
    {"1/2 Dotted", 288},
    {"1/4 Dotted", 144},
    {"1/8 Dotted", 72},
    {"1/16 Dotted", 36},
    {"1/32 Dotted", 18},
    {"1/64 Dotted", 9},
}};

uint32_t ArpeggiatorRateTicks(const ArpeggiatorSettings& settings)
{
    return ArpeggiatorStepRates[std::min<size_t>(settings.stepRateIndex, kArpeggiatorStepRateCount - 1)].ticks;
}

uint32_t ArpeggiatorStepTicks(const ArpeggiatorSettings& settings, uint64_t step)
{
    const uint32_t pair = 2 * ArpeggiatorRateTicks(settings);
    return SwungLength(step, pair, LongStepTicks(settings, pair));
}

// [SECTION] Instance resets

void ProcessorInstance::ResetPattern()
{
    noteIndex = 0;
    cycleStartNoteIndex = 0;
    stepIndex = 0;
    octaveIndex = 0;
}

void ProcessorInstance::ResetTiming()
{
    timingHumanizeTicks = 0;
    timingHumanizeDrawn = false;
    phaseTicks = 0;
}

void ProcessorInstance::Restart()
{
    ResetPattern();
    ResetTiming();
}

// [SECTION] Random numbers

namespace Arpeggiator {

int RandomBetween(ProcessorInstance& instance, int a, int b)
{
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    // Equal bounds leave randomState untouched, so an empty range does not shift the draws that
    // follow.
    if (lo == hi)
        return lo;
    uint64_t x = instance.randomState;
    // Zero would stay zero under the xorshift steps, so a fixed nonzero seed replaces it.
    if (x == 0)
        x = 0x9e3779b97f4a7c15ull;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    instance.randomState = x;
    const uint32_t r = static_cast<uint32_t>((x * 0x2545f4914f6cdd1dull) >> 32);
    // The span is formed in 64 bits so that any two ints fit; for -3..3 it is 7, and r % 7 shifted
    // by -3 gives -3..3.
    const uint64_t range = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1;
    return static_cast<int>(lo + static_cast<int64_t>(r % range));
}

} // namespace Arpeggiator

// [SECTION] Tie chains

uint64_t ArpeggiatorSettings::FindUntiedStep(const ArpeggiatorSettings& settings, uint64_t step)
{
    const uint64_t count = settings.stepCount;
    // With no steps, or with every step tied, there is no chain start and 0 is returned.
    if (count == 0 || AllStepsTied(settings, count))
        return 0;
    // Walks back to the first step of the chain, the one whose predecessor is untied. With count 4
    // and ties on steps 1 and 2, step 3 goes back to 2, then to 1, and 1 is returned because step
    // 0 is untied.
    uint64_t j = step;
    for (uint64_t n = 0; n < count; ++n) {
        const uint64_t previous = (j + count - 1) % count;
        if (!StepTied(settings, previous))
            return j;
        j = previous;
    }
    return j;
}

// [SECTION] NextStep

namespace Arpeggiator {

uint32_t AdvanceStepPosition(const ArpeggiatorSettings& settings, const std::vector<StepNote>& candidates,
                             ProcessorInstance& instance, uint32_t step, uint32_t stepCount, uint32_t octaves,
                             bool advanceNote)
{
    const uint64_t n = candidates.size();
    if (advanceNote && settings.mode != ArpeggiatorMode::Chord && n != 0)
        instance.noteIndex = (instance.noteIndex + 1) % n;
    // A stepCount of 0 never wraps, so the octave never moves here.
    const uint32_t next = stepCount == 0 ? step + 1 : (step + 1) % stepCount;
    // Wrapping to step 0 moves to the next octave, cycling 0..octaves (2 gives 0, 1, 2, 0), and
    // restarts the notes where this cycle began.
    if (next == 0 && octaves != 0) {
        instance.octaveIndex = static_cast<uint8_t>((instance.octaveIndex + 1) % (octaves + 1));
        instance.noteIndex = n == 0 ? 0 : instance.cycleStartNoteIndex % n;
    }
    instance.stepIndex = next;
    return next;
}

void NextStepInto(const ArpeggiatorSettings& settings, ProcessorInstance& instance,
                  const std::vector<StepNote>& candidates, uint16_t globalScaleMask, uint8_t globalScaleRoot,
                  StepResult& result)
{
    // Reused by the worker: the notes keep their capacity.
    result.kind = StepKind::Play;
    result.notes.clear();
    result.stepTicks = 0;
    result.spanTicks = 0;
    result.spanSteps = 1;
    result.gate = 100;
    result.releaseAfterGate = false;
    const uint32_t count = settings.stepCount == 0 ? 1 : settings.stepCount;
    const uint32_t pair = 2 * ArpeggiatorRateTicks(settings);
    const uint32_t longTicks = LongStepTicks(settings, pair);
    // stepCount may have shrunk since the last step, so the stored index is reduced again.
    const uint32_t s = instance.stepIndex % count;
    result.stepTicks = SwungLength(s, pair, longTicks);

    // The sign picks shifting up or down and the size how many extra octaves; values past ±4 read
    // as ±4.
    const int repeats = std::clamp<int>(settings.octaveRepeats, -4, 4);
    const uint32_t octaves = static_cast<uint32_t>(std::abs(repeats));
    // A smaller repeat count can leave octaveIndex past the new range, so it restarts at the base
    // octave.
    if (instance.octaveIndex > octaves)
        instance.octaveIndex = 0;
    // The note position at each cycle's start is kept, so every octave pass begins on the same
    // note.
    if (s == 0 && instance.octaveIndex == 0)
        instance.cycleStartNoteIndex = instance.noteIndex;

    // A tied step leaves what sounds alone. With every step tied, the chain has
    // to start somewhere: step 0 plays when nothing sounds yet.
    const uint32_t previous = static_cast<uint32_t>((uint64_t{s} + count - 1) % count);
    const bool allTied = AllStepsTied(settings, count);
    // The exception lets an all-tied pattern start. The tie branch moves the step but not the
    // note, so the next played step resumes on the same note.
    if (!(allTied && s == 0 && !instance.playing) && StepTied(settings, previous)) {
        result.kind = StepKind::Tie;
        AdvanceStepPosition(settings, candidates, instance, s, count, octaves, false);
        return;
    }

    const uint64_t n = candidates.size();
    // With no held notes, a Play with no notes comes back and the step position does not move.
    if (n == 0) {
        result.kind = StepKind::Play;
        return;
    }

    // The candidate list may have shrunk, so the note position is wrapped into it.
    instance.noteIndex %= n;
    const bool down = settings.mode == ArpeggiatorMode::Down;
    // octaveRepeats -2 at octaveIndex 2 shifts by -24 semitones.
    const int shift = (repeats < 0 ? -12 : 12) * instance.octaveIndex;
    auto addCandidate = [&](uint64_t position) {
        const StepNote& candidate = candidates[position];
        const int note = candidate.note + shift;
        // Notes shifted outside 0..127 are dropped, so a step can carry fewer notes than there are
        // candidates, or none.
        if (note >= 0 && note <= 127)
            result.notes.push_back({position, static_cast<uint8_t>(note), candidate.channel, candidate.velocity});
    };
    if (settings.mode == ArpeggiatorMode::Chord) {
        result.notes.reserve(n);
        for (uint64_t position = 0; position < n; ++position)
            addCandidate(position);
    } else {
        // Down reads the same position from the top: noteIndex 0 picks the last candidate.
        addCandidate(down ? n - 1 - instance.noteIndex : instance.noteIndex);
    }

    // A muted step draws no random numbers but still moves the note on.
    if (s < settings.stepMuted.size() && settings.stepMuted[s] != 0) {
        result.kind = StepKind::Rest;
        AdvanceStepPosition(settings, candidates, instance, s, count, octaves, true);
        return;
    }

    // Draw order matters for reproducible patterns: pitch, velocity randomness,
    // one humanize draw per note, then the gate.
    const int velocityOffset = (StepValue(settings.stepVelocityOffsets, s) * 65535) / 127;
    // The pitch draw is bounded to 12 either way and added to the step's fixed offset; with scale
    // mode the sum counts scale degrees, otherwise semitones.
    const int pitchOffset =
        RandomBetween(instance, std::clamp(StepValue(settings.stepPitchRandomnessMin, s), -12, 12),
                      std::clamp(StepValue(settings.stepPitchRandomnessMax, s), -12, 12)) +
        StepValue(settings.stepOffsets, s);
    const int velocityRandom = RandomBetween(instance, FromSigned8(StepValue(settings.stepVelocityRandomnessMin, s)),
                                             FromSigned8(StepValue(settings.stepVelocityRandomnessMax, s)));
    const int velocityRandom16 = (velocityRandom * 65535) / 127;
    const int humanizeLow = FromSigned8(settings.velocityHumanizeMinOffset);
    const int humanizeHigh = FromSigned8(settings.velocityHumanizeMaxOffset);

    uint16_t scaleMask = 0;
    uint8_t scaleRoot = 0;
    if (settings.scaleMode) {
        if (settings.scaleUsesGlobal) {
            scaleMask = globalScaleMask & 0x0FFF;
            scaleRoot = globalScaleRoot;
        } else {
            scaleMask = BuildScaleMask(settings.scaleRoot, settings.scaleType);
            scaleRoot = settings.scaleRoot;
        }
    }

    for (StepNote& note : result.notes) {
        int pitch = note.note;
        if (!settings.scaleMode) {
            pitch = std::clamp(pitch + pitchOffset, 0, 127);
        } else if (pitchOffset != 0 && (scaleMask & 0x0FFF) != 0) {
            const int base =
                SnapNoteToScale(pitch, scaleMask, scaleRoot, static_cast<uint8_t>(settings.scaleSnappingMode));
            if (base != -1)
                pitch = WalkScaleDegrees(base, pitchOffset, scaleMask);
        }
        note.note = static_cast<uint8_t>(pitch);

        // Each addition is clamped to 1..65535, so the velocity never reaches 0.
        int64_t velocity = std::clamp<int64_t>(int64_t{note.velocity} + velocityOffset + velocityRandom16, 1, 65535);
        // One humanize draw per note that survived the range check, in candidate order.
        const int humanize = RandomBetween(instance, humanizeLow, humanizeHigh);
        velocity = std::clamp<int64_t>(velocity + (humanize * 65535) / 127, 1, 65535);
        note.velocity = static_cast<uint16_t>(velocity);
    }

    // A missing gate entry reads as 100 percent; the drawn offset is bounded to ±100 and the sum
    // clamped to 0..100.
    const int gate =
        RandomBetween(instance, std::clamp(StepValue(settings.stepGateRandomnessMin, s), -100, 100),
                      std::clamp(StepValue(settings.stepGateRandomnessMax, s), -100, 100)) +
        StepValue(settings.stepGateLength, s, 100);
    result.gate = static_cast<uint8_t>(std::clamp(gate, 0, 100));

    // The notes last from s through every step tied onward from it.
    uint64_t span = count;
    result.releaseAfterGate = false;
    // k counts s and each tied step after it up to the first untied one: with count 4 and only
    // step 1 tied, s = 1 gives span 2. When every step is tied, the notes cover the whole pattern
    // and are not released after the gate.
    for (uint64_t k = 1; k <= count; ++k) {
        if (!StepTied(settings, (s + k - 1) % count)) {
            span = k;
            result.releaseAfterGate = true;
            break;
        }
    }
    result.spanSteps = static_cast<uint32_t>(span);
    result.spanTicks = 0;
    // Swing alternates the lengths from s's parity onward.
    for (uint64_t j = 0; j < span; ++j)
        result.spanTicks += SwungLength(s + j, pair, longTicks);

    if (settings.mode != ArpeggiatorMode::Chord)
        instance.noteIndex = (instance.noteIndex + 1) % n;
    const uint32_t next = (s + 1) % count;
    if (repeats != 0 && next == 0) {
        instance.octaveIndex = static_cast<uint8_t>((instance.octaveIndex + 1) % (octaves + 1));
        instance.noteIndex = instance.cycleStartNoteIndex % n;
    }
    instance.stepIndex = next;
    result.kind = StepKind::Play;
    return;
}

StepResult NextStep(const ArpeggiatorSettings& settings, ProcessorInstance& instance,
                    const std::vector<StepNote>& candidates, uint16_t globalScaleMask, uint8_t globalScaleRoot)
{
    StepResult result;
    NextStepInto(settings, instance, candidates, globalScaleMask, globalScaleRoot, result);
    return result;
}

} // namespace Arpeggiator
