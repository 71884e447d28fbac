#pragma once
// Scale types and note snapping shared by scale modifiers, the arpeggiator and
// the global scale window. What the pickers call them is ui/rules/type_labels.h.
#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "model/modifier.h"
#include "model/route.h"

struct ScaleTypeRow {
    const char* group;
    const char* name;
    uint16_t pattern; // bit k: the pitch class k semitones above the root is in the scale
};

// The row number is what "scaleType" stores; several rows share a pattern and
// stay separate rows all the same.
inline constexpr int kScaleTypeCount = 120;
extern const std::array<ScaleTypeRow, kScaleTypeCount> ScaleTypeTable;

// The global scale's root pitch class as the worker sees it: stored by the UI
// thread (release), loaded by the worker with the global mask (acquire).
extern std::atomic<uint8_t> GlobalScaleRoot;

// 12-bit pitch-class mask of a scale type (values above 119 read as 119)
// rotated to the root (read modulo 12).
uint16_t BuildScaleMask(uint8_t root, uint8_t scaleType);

// The note moved into the mask by the snapping mode (values above 2 read as
// NearestUp); -1 when the mask is empty or the note is above 127.
int SnapNoteToScale(int note, uint16_t mask, uint8_t root, uint8_t snappingMode);

// The plug-in editors' pseudo-routes never follow the global scale.
void ClearGlobalScaleUse(Route& route);
