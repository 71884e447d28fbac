/*
 * Runs the calibration assistant as a small state machine over one shared
 * CalibrationAssistantState. StartCalibration resets the state and points it at a modifier, and
 * BeginCalibration sizes one velocity slot per level and enters Capturing. CaptureCalibrationNote
 * then feeds note-on velocities into the histogram. ContinueCalibration stores the rounded mean
 * once ten notes have arrived and the level is louder than the one before, and FinishCalibration
 * writes the stored levels into the curve points' inputs and resets.
 */
#include "ui/rules/calibration.h"

#include <algorithm>

#include "engine/curves.h"
#include "ui/icons.h"

CalibrationAssistantState& CalibrationAssistant()
{
    // A function-local static is built on the first call and lives until the program ends, so
    // every caller shares this one state.
    static CalibrationAssistantState state;
    return state;
}

const std::array<const char*, 8> CalibrationLevelGlyphs{
    IconDynamicPPP, IconDynamicPP, IconDynamicP, IconDynamicMP, IconDynamicMF, IconDynamicF, IconDynamicFF, IconDynamicFFF,
};

bool IsCalibrationCurveType(CurveType type)
{
    // The level count doubles as the test: a type is a calibration type exactly when the switch
    // below gives it levels.
    return CalibrationLevelCount(type) != 0;
}

size_t CalibrationLevelCount(CurveType type)
{
    switch (type) {
    case CurveType::CalibrationStandard:
        return 5;
    case CurveType::CalibrationAdvanced:
        return 8;
    case CurveType::CalibrationSimple:
        return 3;
    default:
        return 0;
    }
}

const char* CalibrationLevelGlyph(CurveType type, size_t level)
{
    // Level i goes through CurvePresetSlot to one of the eight glyph slots; a slot outside 0..7,
    // negative included, gives an empty string instead of an array read.
    const int slot = CurvePresetSlot(type, static_cast<int>(level));
    if (slot < 0 || slot >= static_cast<int>(CalibrationLevelGlyphs.size()))
        return "";
    return CalibrationLevelGlyphs[slot];
}

void ResetCalibration(CalibrationAssistantState& state)
{
    // A value-initialised state restores every member default: inactive, ids all ones, stage
    // Introduction, levelIndex 0, empty capture and levels.
    state = CalibrationAssistantState{};
}

void ClearCalibrationCapture(CalibrationAssistantState& state)
{
    ClearHistogram(state.capture);
}

void StartCalibration(CalibrationAssistantState& state, uint64_t routeId, uint64_t modifierId)
{
    // The reset comes first, so no levels, stage or input port from an earlier run carry over into
    // the new one.
    ResetCalibration(state);
    state.active = true;
    state.routeId = routeId;
    state.modifierId = modifierId;
}

bool CanCalibrateModifier(const Route& route, const Modifier& modifier)
{
    if (modifier.type != ModifierType::VelocityCurve || !IsCalibrationCurveType(modifier.curveType))
        return false;
    // The match is by uniqueId, not by address: the given modifier counts when the route's own
    // list holds one with the same id.
    return std::any_of(route.modifiers.begin(), route.modifiers.end(),
                       [&](const Modifier& m) { return m.uniqueId == modifier.uniqueId; });
}

Modifier* FindCalibratedModifier(const CalibrationAssistantState& state, Route& route)
{
    auto it = std::find_if(route.modifiers.begin(), route.modifiers.end(),
                           [&](const Modifier& m) { return m.uniqueId == state.modifierId; });
    // A missing id, or a type with no levels, gives null.
    if (it == route.modifiers.end() || !IsCalibrationCurveType(it->curveType))
        return nullptr;
    // A change to another calibration type while levels are being measured
    // leaves levels of the wrong length: the calibration cannot go on.
    if (state.stage != CalibrationStage::Introduction && state.levels.size() != CalibrationLevelCount(it->curveType))
        return nullptr;
    return &*it;
}

void CaptureCalibrationNote(CalibrationAssistantState& state, const NoteMonitorEvent& event)
{
    if (!state.active || state.stage != CalibrationStage::Capturing)
        return;
    // Output-side events, events that are not note-ons and notes from other ports are ignored.
    if (event.outputSide || !event.noteOn || event.portKey != state.inputPortId)
        return;
    AddVelocity(state.capture, event.velocity);
}

uint8_t CalibrationMeasuredVelocity(const CalibrationAssistantState& state)
{
    return RoundedMeanVelocity(state.capture);
}

namespace {

bool EnoughNotes(const CalibrationAssistantState& state)
{
    return state.capture.count >= kCalibrationNotesPerLevel;
}

// Whether the level before the current one was at least as loud as m.
bool NotLouderThanBefore(const CalibrationAssistantState& state, uint8_t m)
{
    const uint64_t level = state.levelIndex;
    // Level 0 has no predecessor, so it is never too quiet; the upper bound keeps levels[level -
    // 1] inside the vector. With levels {40, 0, 0}, levelIndex 1 and a measured 38, the check
    // gives 40 >= 38, so the player must play louder.
    return level > 0 && level <= state.levels.size() && state.levels[level - 1] >= m;
}

} // namespace

bool CalibrationCanContinue(const CalibrationAssistantState& state)
{
    // Outside Capturing, or once every level is stored, there is nothing to continue.
    if (state.stage != CalibrationStage::Capturing || state.levelIndex >= state.levels.size())
        return false;
    return EnoughNotes(state) && !NotLouderThanBefore(state, CalibrationMeasuredVelocity(state));
}

bool CalibrationMustPlayLouder(const CalibrationAssistantState& state)
{
    return EnoughNotes(state) && NotLouderThanBefore(state, CalibrationMeasuredVelocity(state));
}

void BeginCalibration(CalibrationAssistantState& state, Modifier& modifier)
{
    NormalizeCurvePoints(modifier);
    state.levels.assign(CalibrationLevelCount(modifier.curveType), 0);
    state.stage = CalibrationStage::Capturing;
    ClearCalibrationCapture(state);
}

void ContinueCalibration(CalibrationAssistantState& state)
{
    if (!CalibrationCanContinue(state))
        return;
    // The value is stored before the index moves. With three levels, the third Continue sets
    // levelIndex to 3 and the stage to Complete, and the capture is kept; otherwise the histogram
    // is cleared for the next level.
    state.levels[state.levelIndex] = CalibrationMeasuredVelocity(state);
    ++state.levelIndex;
    if (state.levelIndex >= state.levels.size())
        state.stage = CalibrationStage::Complete;
    else
        ClearCalibrationCapture(state);
}

void CalibrationBack(CalibrationAssistantState& state)
{
    if (state.levelIndex == 0)
        return;
    // Only the index moves back and the stage is left as it is; the old value in levels is
    // overwritten when that level is continued again.
    --state.levelIndex;
    ClearCalibrationCapture(state);
}

void FinishCalibration(CalibrationAssistantState& state, Modifier& modifier)
{
    // The type's default points come first, so any point beyond the measured levels keeps its
    // default. Only the input coordinate of the first n points is replaced, and their outputs
    // stay.
    ResetCurvePoints(modifier, modifier.curveType);
    const size_t n = std::min(state.levels.size(), modifier.curvePoints.size());
    for (size_t k = 0; k < n; ++k)
        modifier.curvePoints[k].in = state.levels[k];
    ResetCalibration(state);
}
