#pragma once
// The calibration assistant's state and its rules: which dynamic levels a
// calibration curve asks for, what a capture measures, when the player may go
// on to the next level, and the points Finish writes. The dialog (ui/editors/
// calibration_assistant) draws them; the UI event pump fills the capture.
// One calibration at a time; UI thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/monitor_events.h"
#include "model/modifier.h"
#include "model/route.h"
#include "model/velocity_statistics.h"

enum class CalibrationStage : int32_t {
    Introduction = 0, // choose the input port
    Capturing = 1,
    Complete = 2,
};

struct CalibrationAssistantState {
    bool active = false;                 // the dialog is wanted
    uint64_t routeId = ~uint64_t{0};     // route that owns the modifier
    uint64_t modifierId = ~uint64_t{0};  // modifier being calibrated
    uint64_t inputPortId = ~uint64_t{0}; // port key; -1 = none
    VelocityHistogram capture;           // note-ons of the level being measured
    uint64_t levelIndex = 0;
    std::vector<uint8_t> levels;         // measured velocity per level
    CalibrationStage stage = CalibrationStage::Introduction;
};

// The one assistant of the program.
CalibrationAssistantState& CalibrationAssistant();

// SMuFL dynamics glyphs (UTF-8) of the eight level slots, ppp to fff.
extern const std::array<const char*, 8> CalibrationLevelGlyphs;

inline constexpr uint32_t kCalibrationNotesPerLevel = 10;

bool IsCalibrationCurveType(CurveType type);
// 5 Standard, 8 Advanced, 3 Simple, 0 for the other curve types.
size_t CalibrationLevelCount(CurveType type);
// The glyph of level i of the curve type (through CurvePresetSlot).
const char* CalibrationLevelGlyph(CurveType type, size_t level);

// Every field back to its fresh value; the levels' storage is released.
void ResetCalibration(CalibrationAssistantState& state);
void ClearCalibrationCapture(CalibrationAssistantState& state);
// The curve panel's calibration button: a fresh state for this modifier.
void StartCalibration(CalibrationAssistantState& state, uint64_t routeId, uint64_t modifierId);
// The start button is offered only for a calibration curve of the route's
// own modifier list (the assistant never finds port-list modifiers).
bool CanCalibrateModifier(const Route& route, const Modifier& modifier);
// The modifier the assistant works on: in the route's own list, a velocity
// curve of a calibration type; null otherwise.
Modifier* FindCalibratedModifier(const CalibrationAssistantState& state, Route& route);

// The pump's capture rule: while active and capturing, an input-side note-on
// of the chosen port adds its velocity.
void CaptureCalibrationNote(CalibrationAssistantState& state, const NoteMonitorEvent& event);

// The measured velocity of the current capture (rounded mean).
uint8_t CalibrationMeasuredVelocity(const CalibrationAssistantState& state);
// Ten notes, and louder than the level before (the first level needs none).
bool CalibrationCanContinue(const CalibrationAssistantState& state);
// Ten notes, but not louder than the level before: the dialog says so.
bool CalibrationMustPlayLouder(const CalibrationAssistantState& state);

// Begin: normalises the points, sizes the levels, starts capturing.
void BeginCalibration(CalibrationAssistantState& state, Modifier& modifier);
// Continue: stores the measured level and moves on (to Complete after the
// last). Does nothing unless CalibrationCanContinue.
void ContinueCalibration(CalibrationAssistantState& state);
// Back one level with an empty capture; the old measurement stays in levels.
void CalibrationBack(CalibrationAssistantState& state);
// Finish: the type's default points with the measured inputs, then a fresh
// state.
void FinishCalibration(CalibrationAssistantState& state, Modifier& modifier);
