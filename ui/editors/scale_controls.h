#pragma once
// The rows of a property table that choose the scale notes snap to: the
// source (custom or the global scale), root, scale type and snapping mode.
// Shared by scale modifiers and the arpeggiator. UI thread only.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/modifier.h"

// Inside a table begun by BeginPropertyTable. With allowGlobalScale false the
// source row is left out and root and type always show. The id prefix keeps
// the popups of different callers apart ("modifier_", "processor_").
void DrawScaleControls(bool* usesGlobal, uint8_t* root, uint8_t* scaleType, ScaleSnappingMode* snappingMode,
                       bool allowGlobalScale, std::string_view idPrefix);

// The source row's button and popup; only DrawScaleControls calls it.
void DrawScaleSourcePicker(const char* id, const char* labelKey, std::span<const FilteredPopupItem> items,
                           const char* emptyFilterKey, bool* usesGlobal, std::string_view currentLabel);

// Item lists of the pickers.
const std::vector<FilteredPopupItem>& ScaleRootItems(); // "C" .. "B", ids 0..11
std::vector<FilteredPopupItem> ScaleSourceItems();      // custom (0), global (1), translated
std::vector<FilteredPopupItem> ScaleSnappingItems();    // ids 0..2, translated

// The row shown as current: a stored value past the list shows the last item.
int ScalePickerCurrentIndex(int storedValue, int itemCount);
