/*
 * Draws the property-table rows that pick a scale: source, root, type and snapping, each a compact
 * glyph button that opens a filtered popup, followed by the name of the current choice.
 * DrawScaleControls begins one row per picker and writes the chosen item's id straight into the
 * caller's value through the choose callback. The root and type rows are skipped while *usesGlobal
 * is set. The popup filter texts live in one function-local static, so every caller shares them
 * across frames. Root, source and snapping lists are built here; the type list comes from
 * GetScaleTypeItems.
 */
#include "ui/editors/scale_controls.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/localisation.h"
#include "engine/scales.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/rules/type_labels.h"
#include "ui/ui_probe.h"

namespace {

// The four popups' filter texts, kept for the run.
struct ScaleControlFilters {
    char source[kFilterBufferSize] = "";
    char root[kFilterBufferSize] = "";
    char type[kFilterBufferSize] = "";
    char snapping[kFilterBufferSize] = "";
};

ScaleControlFilters& Filters()
{
    // Created on first use and shared by every picker drawn here, whatever the id prefix, so a
    // filter typed in one scale editor shows again in another.
    static ScaleControlFilters filters;
    return filters;
}

// After the button: the current choice, cut to the cell, whole in a tooltip.
void CurrentChoiceText(const std::string& id, const std::string& label, float cellStartWidth)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // The text gets what is left of the cell after one frame height for the button and one item
    // spacing, e.g. cell 100, frame 20, spacing 8 leaves 72; max keeps a too-narrow cell at zero.
    const float width = std::max(0.0f, cellStartWidth - ImGui::GetFrameHeight() - style.ItemSpacing.x);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    const std::string shown = TruncateTextToWidth(label, width);
    ImGui::TextUnformatted(shown.c_str());
    // Reports the text as drawn, possibly truncated, under the picker id plus "/current".
    ProbeReport((id + "/current").c_str(), shown.c_str());
    // The tooltip only appears when truncation actually shortened the label.
    if (shown != label)
        ItemTooltip(label.c_str());
}

// One picker: a compact glyph button opening the filtered popup, then the
// current item's name.
void ScalePicker(const std::string& id, const char* labelKey, const char* glyph,
                 std::span<const FilteredPopupItem> items, char* filter, int current,
                 const std::function<void(const FilteredPopupItem&)>& choose)
{
    // Measured before the button is drawn, so it is the whole cell width that CurrentChoiceText
    // then takes the button from.
    const float cellWidth = ImGui::GetContentRegionAvail().x;
    // The stored value is clamped into the list, e.g. 15 with the 12 root items shows "B"; an
    // empty list shows an empty label.
    const std::string label = items.empty() ? std::string() : items[ScalePickerCurrentIndex(current, items.size())].label;
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::CompactKnobButtonHeader;
    header.glyph = glyph;
    header.captionless = true;
    // Starts as the stored label and switches to the picked item in the frame of the click, so the
    // text does not lag a frame behind the value.
    std::string shown = label;
    FilteredPopup(id.c_str(), labelKey, header, items, filter, "common.no_matches", label,
                  [&](const FilteredPopupItem& item) {
                      choose(item);
                      shown = item.label;
                  });
    CurrentChoiceText(id, shown, cellWidth);
}

// Puts the translated label in the current column and leaves the cursor in the next one for the
// control.
void BeginRow(const char* labelKey)
{
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    PropertyLabel(labelKey);
    ImGui::TableNextColumn();
}

} // namespace

const std::vector<FilteredPopupItem>& ScaleRootItems()
{
    // Built by the lambda on the first call only; the note names are not translated, so the cached
    // list stays valid when the language changes.
    static const std::vector<FilteredPopupItem> items = [] {
        static const char* const kNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        std::vector<FilteredPopupItem> list;
        for (int i = 0; i < 12; ++i) {
            FilteredPopupItem item;
            item.label = kNames[i];
            // The id is the position from C, 0 to 11, and is what DrawScaleControls stores in
            // *root.
            item.id = static_cast<uint64_t>(i);
            list.push_back(std::move(item));
        }
        return list;
    }();
    return items;
}

std::vector<FilteredPopupItem> ScaleSourceItems()
{
    // Rebuilt on each call so the labels follow the current language; DrawScaleSourcePicker treats
    // id 1 as global and anything else as custom.
    std::vector<FilteredPopupItem> items(2);
    items[0].label = Tr("modifier.scale_source.custom");
    items[0].id = 0;
    items[1].label = Tr("modifier.scale_source.global");
    items[1].id = 1;
    return items;
}

std::vector<FilteredPopupItem> ScaleSnappingItems()
{
    // One item per ScaleSnappingModeTable entry; the index doubles as the id that is cast back to
    // ScaleSnappingMode on choice.
    std::vector<FilteredPopupItem> items(kScaleSnappingModeCount);
    for (int i = 0; i < kScaleSnappingModeCount; ++i) {
        items[i].label = Tr(ScaleSnappingModeTable[i].labelKey);
        items[i].id = static_cast<uint64_t>(i);
    }
    return items;
}

int ScalePickerCurrentIndex(int storedValue, int itemCount)
{
    // With no items the clamp range would be 0 to -1, which std::clamp requires never to happen,
    // so 0 is returned instead.
    if (itemCount <= 0)
        return 0;
    // E.g. -3 gives 0 and 5 with 3 items gives 2.
    return std::clamp(storedValue, 0, itemCount - 1);
}

void DrawScaleSourcePicker(const char* id, const char* labelKey, std::span<const FilteredPopupItem> items,
                           const char* emptyFilterKey, bool* usesGlobal, std::string_view currentLabel)
{
    (void)emptyFilterKey; // the filtered popup names an empty filter itself
    const float cellWidth = ImGui::GetContentRegionAvail().x;
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::CompactKnobButtonHeader;
    header.glyph = IconGlobe;
    header.captionless = true;
    std::string shown(currentLabel);
    FilteredPopup(id, labelKey, header, items, Filters().source, "common.no_matches", currentLabel,
                  [&](const FilteredPopupItem& item) {
                      *usesGlobal = item.id == 1;
                      shown = item.label; // the new source shows in the frame of the choice
                  });
    CurrentChoiceText(id, shown, cellWidth);
}

void DrawScaleControls(bool* usesGlobal, uint8_t* root, uint8_t* scaleType, ScaleSnappingMode* snappingMode,
                       bool allowGlobalScale, std::string_view idPrefix)
{
    ScaleControlFilters& filters = Filters();
    const std::string prefix(idPrefix);
    // Without allowGlobalScale no source row is drawn, yet the root and type rows below still
    // depend on *usesGlobal.
    if (allowGlobalScale) {
        BeginRow("modifier.scale_source");
        // The list must outlive the picker call, since both the span and the current label refer
        // into it.
        const std::vector<FilteredPopupItem> sources = ScaleSourceItems();
        DrawScaleSourcePicker((prefix + "scale_source").c_str(), "modifier.scale_source", sources,
                              "common.no_matches", usesGlobal, sources[*usesGlobal ? 1 : 0].label);
    }
    // Read after the source picker, so a source chosen this frame hides or shows root and type in
    // the same frame.
    if (!*usesGlobal) {
        BeginRow("modifier.scale_root");
        ScalePicker(prefix + "scale_root", "modifier.scale_root", IconMusic, ScaleRootItems(), filters.root, *root,
                    [&](const FilteredPopupItem& item) { *root = static_cast<uint8_t>(item.id); });
        BeginRow("modifier.scale_type");
        ScalePicker(prefix + "scale_type", "modifier.scale_type", IconMusic, GetScaleTypeItems(), filters.type,
                    *scaleType, [&](const FilteredPopupItem& item) { *scaleType = static_cast<uint8_t>(item.id); });
    }
    // The snapping row is drawn whatever the source.
    BeginRow("modifier.scale_snapping");
    ScalePicker(prefix + "scale_snapping", "modifier.scale_snapping", IconSliders, ScaleSnappingItems(),
                filters.snapping, static_cast<int>(*snappingMode), [&](const FilteredPopupItem& item) {
                    *snappingMode = static_cast<ScaleSnappingMode>(item.id);
                });
}
