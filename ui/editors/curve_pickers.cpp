/*
 * Builds and draws the curve panels' pickers. BuildCurveTypeItems turns the allowed curve types
 * into popup rows whose id is the type. DrawCurveTypeKnob adds the current type's help to the
 * tooltip and hands those rows to DrawCurveTypePopup, which only writes the chosen id into the
 * caller's byte. The profile picker uses the same header and popup, but a choice is applied at
 * once through ChooseProfile. Each popup keeps its filter text in a function-local static buffer,
 * so the text lasts across frames and is shared by every panel that draws that picker.
 */
#include "ui/editors/curve_pickers.h"

#include <string>

#include "core/localisation.h"
#include "engine/curves.h"
#include "engine/scales.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/rules/curve_choices.h"
#include "ui/rules/type_labels.h"
#include "ui/type_icons.h"

std::vector<FilteredPopupItem> BuildCurveTypeItems(ModifierType modifierType)
{
    std::vector<FilteredPopupItem> items;
    for (CurveType type : AllowedCurveTypes(modifierType)) {
        // CurveTypeTable is indexed by the enum value, so its rows must follow CurveType order.
        const CurveTypeRow& row = CurveTypeTable[static_cast<size_t>(type)];
        FilteredPopupItem item;
        item.label = Tr(row.labelKey);
        // The id carries the CurveType so the popup callback can narrow it back into the one-byte
        // selection.
        item.id = static_cast<uint64_t>(type);
        item.prefix = CurveTypeIcon(type);
        items.push_back(std::move(item));
    }
    return items;
}

void DrawCurveTypeKnob(const CurveTypeKnobContext& context, float captionWidth)
{
    const auto index = static_cast<size_t>(context.modifier->curveType);
    // A curveType past the table's end finds no row, and the tooltip then holds only the generic
    // text.
    const CurveTypeRow* row = index < CurveTypeTable.size() ? &CurveTypeTable[index] : nullptr;
    std::string tooltip = Tr("modifier.curve_type_tooltip");
    if (row) {
        tooltip += "\n\n";
        tooltip += Tr(row->labelKey);
        tooltip += ": ";
        tooltip += Tr(row->helpKey);
    }
    // The same key serves as label and popup key. currentLabel is passed both as the current item
    // and as the caption, so the knob shows the type's name instead of Tr(labelKey).
    DrawCurveTypePopup(CurveTypeIcon(context.modifier->curveType), "modifier.curve_type_tooltip", context.items,
                       "common.no_matches", context.selection, captionWidth, context.currentLabel,
                       context.currentLabel, tooltip);
}

void DrawCurveTypePopup(const char* icon, const char* labelKey, std::span<const FilteredPopupItem> items,
                        const char* emptyKey, uint8_t* selection, float captionWidth, std::string_view currentLabel,
                        std::string_view caption, std::string_view tooltip)
{
    // One filter buffer for every curve type popup; it keeps its text between frames and between
    // panels.
    static char filter[kFilterBufferSize] = "";
    const std::string captionText = caption.empty() ? std::string(Tr(labelKey)) : std::string(caption);
    const std::string tooltipText = tooltip.empty() ? std::string(Tr(labelKey)) : std::string(tooltip);
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::SizedKnobButtonHeader;
    header.glyph = icon;
    header.sizeClass = KnobSize_Large;
    header.captionWidth = captionWidth;
    header.caption = captionText.c_str();
    header.tooltip = tooltipText;
    // The callback only stores the id, truncated to uint8_t; applying the new type is left to the
    // caller.
    FilteredPopup("curve_type", labelKey, header, items, filter, emptyKey, currentLabel,
                  [&](const FilteredPopupItem& item) { *selection = static_cast<uint8_t>(item.id); });
}

void DrawVelocityProfilePicker(const char* id, const char* tooltipKey, const char* emptyKey,
                               const std::vector<VelocityProfile>& profiles, Modifier& modifier, float captionWidth,
                               std::string_view currentName, std::string_view description, std::string_view caption,
                               std::string_view tooltip, std::span<const FilteredPopupItem> items)
{
    static char filter[kFilterBufferSize] = "";
    const std::string captionText = caption.empty() ? std::string(Tr(tooltipKey)) : std::string(caption);
    std::string tooltipText;
    // Precedence: an explicit tooltip wins. Otherwise a description comes first with the
    // translated key on the next line, for example "Soft\n" + Tr(tooltipKey). Failing both, the
    // key alone is used.
    if (!tooltip.empty()) {
        tooltipText = tooltip;
    } else if (!description.empty()) {
        tooltipText = std::string(description) + "\n" + Tr(tooltipKey);
    } else {
        tooltipText = Tr(tooltipKey);
    }
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::SizedKnobButtonHeader;
    header.glyph = IconChartLine;
    header.sizeClass = KnobSize_Large;
    header.captionWidth = captionWidth;
    header.caption = captionText.c_str();
    header.tooltip = tooltipText;
    FilteredPopup(id, tooltipKey, header, items, filter, emptyKey, currentName,
                  [&](const FilteredPopupItem& item) { ChooseProfile(modifier, profiles, item.id); });
}

bool DrawInterpolationKnob(const KnobGrid& grid, int group, int index, int row, CurveInterpolation* interpolation)
{
    // Labels are translated each frame, so a language change shows on the next draw.
    const char* names[kInterpolationKnobPositions];
    for (int i = 0; i < kInterpolationKnobPositions; ++i)
        names[i] = Tr(InterpolationKnobLabelKeys[i]);
    // The stored value is mapped to a knob position. It is converted back only when KnobCombo
    // reports a change, so an untouched knob leaves the byte as it was.
    int position = InterpolationKnobPosition(*interpolation);
    KnobGridCell(grid, group, index, row);
    // The "##interpolation" suffix keeps the widget id the same whatever the translated label.
    const std::string label = std::string(Tr("modifier.interpolation")) + "##interpolation";
    if (!KnobCombo(label.c_str(), &position, names, kInterpolationKnobPositions, KnobSize_Large, 1,
                   "modifier.interpolation_tooltip", grid.cellWidth))
        return false;
    *interpolation = InterpolationAtKnobPosition(position);
    return true;
}
