#pragma once
// The steps section of the arpeggiator editor: six tool buttons (keys 1-6),
// then rows of step columns showing the chosen tool's value bars, velocity
// and randomness pills and labels; presses on a lane paint values, mute or
// tie states. Its drag state lives in the calling child window's state
// storage. UI thread only.
#include <cstdint>

#include "model/processor.h"

// Edits the settings' step lists in place (lists shorter than the step
// count are padded first, so nothing is read past their end).
void DrawArpeggiatorStepsSection(ArpeggiatorSettings& settings);

// One tool button "##arp_tool_<tool>"; a click selects the tool. Returns
// whether it was clicked.
bool DrawArpeggiatorToolButton(int32_t* selectedTool, const char* icon, const char* labelKey, int32_t tool,
                               const char* shortcut);
