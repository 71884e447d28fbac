#pragma once
// The calibration assistant: a modal dialog that measures how hard the
// player plays at a few dynamic levels (ppp to fff) and turns the means into
// the input velocities of a calibration curve's points. Its state and rules
// are ui/rules/calibration.h; the UI event pump fills its capture.
//
// What the modifier editor and the curve panel call:
// - the curve panel offers the start button only where
//   CalibrationStartOffered holds (a calibration curve of the route's own
//   modifier list), and its click calls StartCalibrationAssistant;
// - the calibration point knobs take their labels from
//   CalibrationLevelGlyph(curveType, k) (ui/rules/calibration.h);
// - the modal dialog driver (ui/modal_dialogs.h) calls
//   DrawCalibrationDialog while the assistant is active and its turn has come.
// UI thread only.
#include "model/modifier.h"
#include "model/route.h"
#include "ui/rules/calibration.h"

bool CalibrationStartOffered(const Route& route, const Modifier& modifier);
// A fresh assistant for this modifier of this route, shown from the next
// DrawCalibrationAssistant of the route.
void StartCalibrationAssistant(const Route& route, const Modifier& modifier);

// Acts only while the assistant is active for this route; edits the
// modifier's points in place on Finish.
void DrawCalibrationAssistant(Route& route);
// The assistant for the route of the open routes document it calibrates; a
// route that is gone ends the calibration.
void DrawCalibrationDialog();
