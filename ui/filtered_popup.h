#pragma once
// Filtered popups: a header shows the current choice, a click opens a popup
// with a filter box over a scrolling list of rows, optionally grouped under
// separators; clicking a row chooses it. Row texts are user text (port and
// preset names) and are always drawn as text, never used as labels.
// UI thread only.
#include <imgui.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "model/filtered_popup_item.h"
#include "ui/rules/filtered_list.h"

inline constexpr size_t kFilterBufferSize = 128;

// The header of a popup and its look.
struct FilteredPopupHeader {
    enum Kind { KnobButtonHeader, CompactKnobButtonHeader, SizedKnobButtonHeader, PickerRowHeader } kind =
        KnobButtonHeader;
    const char* glyph = nullptr;        // KnobButton: U+F4D7 when null; picker row: U+F1E6
    int sizeClass = 0;                  // SizedKnobButtonHeader
    float captionWidth = 0.0f;          // compact and sized buttons
    const char* noneKey = nullptr;      // caption when nothing is chosen (knob-button headers)
    float width = 0.0f;                 // picker row: 0 or less = the available width
    const ImVec4* textColor = nullptr;  // picker row text, knob-button caption; style colours when null
    const ImVec4* glyphColor = nullptr; // picker row and KnobButton glyph; the default colour when null
    std::string_view tooltip;           // replaces the default tooltip
    bool captionless = false;           // knob-button headers: no caption, tooltip the label alone
    std::function<void()> onOpen;       // runs as the header opens the popup, before its rows are drawn
    const char* caption = nullptr;      // knob-button headers: shown as is (even empty) instead of the choice
};

// The whole procedure: header, popup, filter, rows; `choose` runs on the
// frame a row is clicked, with the row's index. `footer`, when given, draws
// below the rows inside the popup (a hint row, say).
void FilteredPopup(const char* idScope, const char* labelKey, const FilteredPopupHeader& header,
                   std::span<const FilteredPopupItem> items, char* filter, const char* emptyKey,
                   std::string_view currentText, const std::function<void(const FilteredPopupItem&)>& choose,
                   const std::function<void()>& footer = {});

// The popup "##filtered_popup" alone, for callers that draw their own header
// and open it with ImGui::OpenPopup in the same id scope.
void FilteredPopupList(std::span<const FilteredPopupItem> items, char* filter, const char* emptyKey,
                       std::string_view currentText, const std::function<void(const FilteredPopupItem&)>& choose,
                       const std::function<void()>& footer = {});

// A footer: a muted hint under a separator and a link below it; true on the
// frame the link is clicked, which also closes the popup.
bool FilteredPopupHintRow(const char* text, const char* linkText);
// A knob-button popup writing the chosen row's id; a selected id that no
// row has falls back to the default id.
void FilteredCombo(const char* idScope, const char* labelKey, char* filter, std::span<const FilteredPopupItem> items,
                   const char* emptyKey, uint64_t* selectedId, uint64_t defaultId, const char* noneKey);

// The route configuration's processor source picker (a picker row).
void ProcessorSourcePopup(std::span<const FilteredPopupItem> items, std::string_view currentText,
                          const ImVec4* textColor, const char* glyph, const ImVec4* glyphColor, uint64_t* sourcePortId);

struct FilterOption {
    std::string_view labelKey;
    bool* value = nullptr;
    bool defaultValue = false;
};
// A knob button (accent glyph when an option is off its default) opening a
// popup of on/off switches.
void FilterOptionsButton(const char* idScope, const FilterOption* options, int count);

// The extra width a picker row needs beside its text.
float CalcComboButtonWidth();
