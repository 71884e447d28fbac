/*
 * Draws a curve modifier's editor as a two-column table: a knob grid on the left and a live curve
 * plot on the right. The grid's groups depend on the curve type: profile picker, custom point
 * count, calibration point knobs, or formula parameters with input and output ranges. The curve
 * type knob writes only into a local selection byte, and ApplyCurveTypeChange applies it after
 * every group is drawn, so this frame's knobs still match the old type. The plot edits a
 * one-element copy of the modifier, which is copied back, so point drags land in the modifier.
 * Profile popup rows are cached across frames.
 */
#include "ui/editors/curve_panel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/localisation.h"
#include "core/settings.h"
#include "engine/curves.h"
#include "engine/scales.h"
#include "model/profile_tables.h"
#include "ui/editors/curve_editor.h"
#include "ui/editors/curve_pickers.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/rules/calibration.h"
#include "ui/rules/curve_choices.h"
#include "ui/rules/type_labels.h"
#include "ui/theme.h"

namespace {

// The profile rows, rebuilt only when the language or the kind changes.
struct ProfileItemsCache {
    // Index-ordered popup rows, one per profile.
    std::vector<FilteredPopupItem> items;
    std::string language;
    bool aftertouch = false;
    bool built = false;
};

ProfileItemsCache& ProfileItems()
{
    static ProfileItemsCache cache;
    return cache;
}

// Rebuilds only when the cache is empty, the interface language changed, or aftertouch and
// velocity profiles are swapped. The profile list itself is not part of the key.
const std::vector<FilteredPopupItem>& ProfileItemsFor(const std::vector<VelocityProfile>& profiles, bool aftertouch)
{
    ProfileItemsCache& cache = ProfileItems();
    if (!cache.built || cache.language != GlobalAppSettings.language || cache.aftertouch != aftertouch) {
        cache.items.clear();
        for (size_t i = 0; i < profiles.size(); ++i) {
            FilteredPopupItem item;
            item.label = profiles[i].name;
            // The id is the profile's index in the list passed in.
            item.id = i;
            item.group = VelocityProfileCategoryLabel(profiles[i]);
            cache.items.push_back(std::move(item));
        }
        cache.language = GlobalAppSettings.language;
        cache.aftertouch = aftertouch;
        cache.built = true;
    }
    return cache.items;
}

std::string Label(const char* key, const char* id)
{
    // The text after "##" fixes the ImGui ID, so the widget keeps its state when the translated
    // label changes.
    return std::string(Tr(key)) + "##" + id;
}

// Group 0: blend and the curve type knob.
void DrawResponseGroup(const KnobGrid& grid, Modifier& modifier, int knobs, uint8_t* selection,
                       const std::vector<FilteredPopupItem>& typeItems)
{
    DrawKnobGridCaption(grid, 0, Tr("modifier.group.response"));
    // knobs is the number of cells in row 0, which each layout sizes for its own extra knobs.
    KnobGridCell(grid, 0, 0, knobs);
    // Blend edits the modifier's strength over 0..1, with a default of 1.
    float blend = static_cast<float>(modifier.strength);
    if (KnobFloat(Label("modifier.curve_blend", "curve_blend").c_str(), &blend, "%.2f", KnobSize_Large,
                  "modifier.curve_blend_tooltip", 0.0f, 1.0f, grid.cellWidth, 1.0f))
        modifier.strength = blend;
    KnobGridCell(grid, 0, 1, knobs);
    const auto index = static_cast<size_t>(modifier.curveType);
    // A type outside the table shows an empty caption rather than indexing past it.
    const std::string current = index < CurveTypeTable.size() ? Tr(CurveTypeTable[index].labelKey) : "";
    DrawCurveTypeKnob({&modifier, typeItems, selection, current}, grid.cellWidth);
}

void DrawProfileGroups(const KnobGrid& grid, Modifier& modifier, uint8_t* selection,
                       const std::vector<FilteredPopupItem>& typeItems)
{
    DrawResponseGroup(grid, modifier, 2, selection, typeItems);
    const bool aftertouch = modifier.type == ModifierType::Aftertouch;
    const std::vector<VelocityProfile>& profiles = ProfileListFor(modifier);
    const std::vector<FilteredPopupItem>& items = ProfileItemsFor(profiles, aftertouch);
    const VelocityProfile* current = ResolveCurrentProfile(modifier, profiles);
    // With no resolved profile, the picker shows a prompt and no category.
    const std::string shown = current ? current->name : std::string(Tr("modifier.select_profile"));
    const std::string description = current ? VelocityProfileCategoryLabel(*current) : std::string();
    DrawKnobGridCaption(grid, 1, Tr("modifier.group.profile"));
    KnobGridCell(grid, 1, 0, 2);
    const std::string caption = TruncateTextToWidth(shown, grid.cellWidth);
    DrawVelocityProfilePicker(aftertouch ? "ModifierAftertouchProfile" : "ModifierVelocityProfile",
                              "modifier.profile_tooltip", "common.no_matches", profiles, modifier, grid.cellWidth,
                              shown, description, caption, "", items);
    // Interpolation sits beside the picker in the profile group's second cell.
    DrawInterpolationKnob(grid, 1, 1, 2, &modifier.calibrationInterpolation);
}

void DrawCustomGroups(const KnobGrid& grid, Modifier& modifier, uint8_t* selection,
                      const std::vector<FilteredPopupItem>& typeItems)
{
    DrawResponseGroup(grid, modifier, 3, selection, typeItems);
    DrawInterpolationKnob(grid, 0, 2, 3, &modifier.calibrationInterpolation);
    DrawKnobGridCaption(grid, 1, Tr("modifier.group.curve"));
    KnobGridCell(grid, 1, 0, 1);
    int count = static_cast<int>(modifier.curvePoints.size());
    // Between 2 and 16 points, with a default of 5. A change resamples the existing points to the
    // new count instead of editing them one by one.
    if (KnobInt(Label("modifier.curve_points", "curve_points").c_str(), &count, 2, 16, "%d", KnobSize_Large, 5, false,
                grid.cellWidth))
        ResampleCurvePoints(modifier, count);
}

void DrawCalibrationGroups(const KnobGrid& grid, const Route& route, Modifier& modifier, uint8_t* selection,
                           const std::vector<FilteredPopupItem>& typeItems)
{
    DrawResponseGroup(grid, modifier, 4, selection, typeItems);
    // The assistant finds only modifiers of the route's own list, so the
    // button is offered only there.
    if (CanCalibrateModifier(route, modifier)) {
        KnobGridCell(grid, 0, 2, 4);
        const std::string calibrate = Label("modifier.group.calibration", "calibrate");
        if (SizedKnobButton(calibrate.c_str(), IconRobot, KnobSize_Large, false, nullptr, grid.cellWidth))
            StartCalibration(CalibrationAssistant(), route.uniqueId, modifier.uniqueId);
        ItemTooltip(Tr("modifier.calibration_assistant_tooltip"));
    }
    DrawInterpolationKnob(grid, 0, 3, 4, &modifier.calibrationInterpolation);

    const std::vector<CurvePoint> defaults = DefaultCurvePoints(modifier.curveType);
    // The knob count is the smaller of the defaults and the actual points, so neither list is
    // indexed past its end.
    const int n = static_cast<int>(std::min(defaults.size(), modifier.curvePoints.size()));
    DrawKnobGridCaption(grid, 1, Tr("modifier.group.calibration_points"));
    ImGui::PushID("CalibrationPoints");
    for (int k = 0; k < n; ++k) {
        KnobGridCell(grid, 1, k, n);
        CurvePoint& point = modifier.curvePoints[k];
        // Each knob shows the output as its main value and the input as a secondary value.
        // Double-click defaults come from the type's default point at the same index.
        double output = point.out;
        double input = point.in;
        KnobOptions o;
        o.integer = true;
        o.format = "%d";
        o.minimum = 0;
        o.maximum = 127;
        o.diameter = GetKnobSize(KnobSize_Large);
        o.captionWidth = grid.cellWidth;
        o.defaultValue = defaults[k].out;
        o.secondaryDefault = defaults[k].in;
        o.valueInFace = true;
        o.tooltip = Tr("modifier.calibration_point_tooltip");
        o.secondary = &input;
        o.secondaryTooltipKey = "modifier.calibration_point_values_tooltip";
        // The level glyph is the visible label, and "##level<k>" keeps each knob's ID distinct.
        const std::string label =
            std::string(CalibrationLevelGlyph(modifier.curveType, static_cast<size_t>(k))) + "##level" +
            std::to_string(k);
        if (Knob(label.c_str(), &output, o)) {
            // Clamped before narrowing to uint8_t. A dragged 130 becomes 127, and a negative value
            // becomes 0.
            point.out = static_cast<uint8_t>(std::clamp(output, 0.0, 127.0));
            point.in = static_cast<uint8_t>(std::clamp(input, 0.0, 127.0));
        }
    }
    ImGui::PopID();
}

void DrawOnOffKnob(const KnobGrid& grid, int index, const char* labelKey, const char* id, const char* tooltipKey,
                   bool& flag)
{
    KnobGridCell(grid, 1, index, 0);
    static const char* const kItems[] = {IconToggleOff, IconToggleOn};
    const char* names[] = {Tr("common.off"), Tr("common.on")};
    // The flag is shown as 0 or 1, and anything at or above 0.5 reads back as on.
    double value = flag ? 1.0 : 0.0;
    KnobOptions o;
    o.integer = true;
    o.format = "%d";
    o.items = kItems;
    o.itemCount = 2;
    o.toggle = true;
    o.showItemInFace = true;
    o.minimum = 0;
    o.maximum = 1;
    o.diameter = GetKnobSize(KnobSize_Large);
    o.captionWidth = grid.cellWidth;
    o.defaultValue = 0;
    o.displayNames = names;
    if (Knob(Label(labelKey, id).c_str(), &value, o))
        flag = value >= 0.5;
    ItemTooltip(Tr(tooltipKey));
}

struct RangeLabels {
    const char* minIn;
    const char* maxIn;
    const char* minOut;
    const char* maxOut;
};

// Only the caption keys vary by modifier type. Every type writes the same min/max velocity fields.
RangeLabels RangeLabelsFor(ModifierType type)
{
    switch (type) {
    case ModifierType::Aftertouch:
        return {"modifier.min_input_pressure", "modifier.max_input_pressure", "modifier.min_output_pressure",
                "modifier.max_output_pressure"};
    case ModifierType::CcCurve:
        return {"modifier.min_input_cc_value", "modifier.max_input_cc_value", "modifier.min_output_cc_value",
                "modifier.max_output_cc_value"};
    default:
        return {"modifier.min_input_velocity", "modifier.max_input_velocity", "modifier.min_output_velocity",
                "modifier.max_output_velocity"};
    }
}

void DrawFormulaGroups(const KnobGrid& grid, Modifier& modifier, uint8_t* selection,
                       const std::vector<FilteredPopupItem>& typeItems)
{
    DrawResponseGroup(grid, modifier, 2, selection, typeItems);
    const CurveType type = modifier.curveType;
    DrawKnobGridCaption(grid, 1, Tr("modifier.group.curve"));
    const CurveStrengthRange range = CurveStrengthRangeOf(type);
    // A NaN strength is shown as 0. Any other value is clamped to the type's strength range before
    // display.
    float strength = static_cast<float>(std::isnan(modifier.curveStrength)
                                            ? 0.0
                                            : std::clamp(modifier.curveStrength, range.minimum, range.maximum));
    // Bell curves get width (0.05..1, default 0.3) and shape (0.5..6, default 2) knobs instead of
    // strength. The clamped strength is still written back below.
    if (type == CurveType::Bell) {
        KnobGridCell(grid, 1, 0, 2);
        float width = static_cast<float>(std::clamp(modifier.curveWidth, 0.05, 1.0));
        if (KnobFloat(Label("modifier.curve_width", "curve_width").c_str(), &width, "%.2f", KnobSize_Large,
                      "modifier.curve_width_tooltip", 0.05f, 1.0f, grid.cellWidth, 0.3f))
            modifier.curveWidth = width;
        KnobGridCell(grid, 1, 1, 2);
        float shape = static_cast<float>(std::clamp(modifier.curveShape, 0.5, 6.0));
        if (KnobFloat(Label("modifier.curve_shape", "curve_shape").c_str(), &shape, "%.2f", KnobSize_Large,
                      "modifier.curve_shape_tooltip", 0.5f, 6.0f, grid.cellWidth, 2.0f))
            modifier.curveShape = shape;
    } else {
        KnobGridCell(grid, 1, 0, 2);
        // The return value is ignored because strength is written back every frame anyway.
        KnobFloat(Label("modifier.curve_strength", "curve_strength").c_str(), &strength, "%.2f", KnobSize_Large,
                  type == CurveType::CompressExpand ? "modifier.compress_expand_tooltip"
                                                    : "modifier.curve_strength_tooltip",
                  static_cast<float>(range.minimum), static_cast<float>(range.maximum), grid.cellWidth, 0.0f);
        // Only Power and Logarithmic get an invert knob. Flip then moves from cell 1 to cell 2.
        const bool hasInvert = type == CurveType::Power || type == CurveType::Logarithmic;
        if (hasInvert)
            DrawOnOffKnob(grid, 1, "modifier.invert_curve", "invert_curve", "modifier.invert_curve_tooltip",
                          modifier.curveInvert);
        DrawOnOffKnob(grid, hasInvert ? 2 : 1, "modifier.flip_curve_input", "flip_curve", 
                      "modifier.flip_curve_input_tooltip", modifier.curveFlip);
    }

    const RangeLabels labels = RangeLabelsFor(modifier.type);
    int values[4] = {RangeKnobValue(modifier.minInputVelocity), RangeKnobValue(modifier.maxInputVelocity),
                     RangeKnobValue(modifier.minOutputVelocity), RangeKnobValue(modifier.maxOutputVelocity)};
    const char* keys[4] = {labels.minIn, labels.maxIn, labels.minOut, labels.maxOut};
    const char* ids[4] = {"min_input", "max_input", "min_output", "max_output"};
    const char* help[4] = {"modifier.min_input_range_tooltip", "modifier.max_input_range_tooltip",
                           "modifier.min_output_range_tooltip", "modifier.max_output_range_tooltip"};
    DrawKnobGridCaption(grid, 2, Tr("modifier.group.input_range"));
    DrawKnobGridCaption(grid, 3, Tr("modifier.group.output_range"));
    for (int i = 0; i < 4; ++i) {
        // i / 2 picks the group and i % 2 the cell. Items 0 and 1 fill the input range, and items
        // 2 and 3 the output range. Minimum knobs default to 1 and maximum knobs to 127.
        KnobGridCell(grid, 2 + i / 2, i % 2, 2);
        KnobInt(Label(keys[i], ids[i]).c_str(), &values[i], 1, 127, "%d", KnobSize_Large, i % 2 == 0 ? 1 : 127, false,
                grid.cellWidth, help[i]);
    }
    // Written back every frame: strength clamped, each range ordered.
    modifier.curveStrength = strength;
    modifier.minInputVelocity = static_cast<uint8_t>(values[0]);
    modifier.maxInputVelocity = static_cast<uint8_t>(values[1]);
    modifier.minOutputVelocity = static_cast<uint8_t>(values[2]);
    modifier.maxOutputVelocity = static_cast<uint8_t>(values[3]);
    ClampFormulaCurveFields(modifier);
}

} // namespace

void DrawCurveModifierPanel(const Route& route, Modifier& modifier)
{
    // The style push is popped on both the early-return path and the normal path.
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));
    if (!ImGui::BeginTable("PropertiesAfterKeyboard", 2, ImGuiTableFlags_PadOuterX, ImVec2(0, 0))) {
        ImGui::PopStyleVar();
        return;
    }
    ImGui::TableSetupColumn("Properties", ImGuiTableColumnFlags_WidthStretch, 60);
    ImGui::TableSetupColumn("ModifierCurve", ImGuiTableColumnFlags_WidthStretch, 40);
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);

    // The type is forced into the allowed set before the type items are built from it.
    EnforceAllowedCurveType(modifier);
    const std::vector<FilteredPopupItem> typeItems = BuildCurveTypeItems(modifier.type);
    uint8_t selection = static_cast<uint8_t>(modifier.curveType);
    const CurveType type = modifier.curveType;
    // Grid shapes: Profile has 2+2 cells, Custom 3+1, calibration types 4 plus one per default
    // point, and formula types four groups.
    if (type == CurveType::Profile) {
        const char* captions[] = {Tr("modifier.group.response"), Tr("modifier.group.profile")};
        const int counts[] = {2, 2};
        const KnobGrid grid = ComputeKnobGrid(2, 2, captions, 2, counts, 2);
        DrawProfileGroups(grid, modifier, &selection, typeItems);
        EndKnobGrid(grid);
    } else if (type == CurveType::Custom) {
        // Custom and calibration curves have their point counts repaired before any knob reads
        // curvePoints.
        NormalizeCurvePoints(modifier);
        const char* captions[] = {Tr("modifier.group.response"), Tr("modifier.group.curve")};
        const int counts[] = {3, 1};
        const KnobGrid grid = ComputeKnobGrid(2, 3, captions, 2, counts, 2);
        DrawCustomGroups(grid, modifier, &selection, typeItems);
        EndKnobGrid(grid);
    } else if (IsEditablePointCurve(type)) {
        NormalizeCurvePoints(modifier);
        const int n = static_cast<int>(DefaultCurvePoints(type).size());
        const char* captions[] = {Tr("modifier.group.response"), Tr("modifier.group.calibration_points")};
        const int counts[] = {4, n};
        const KnobGrid grid = ComputeKnobGrid(2, 4, captions, 2, counts, 2);
        DrawCalibrationGroups(grid, route, modifier, &selection, typeItems);
        EndKnobGrid(grid);
    } else {
        // Power and Logarithmic need three curve knobs (strength, invert, flip); other formulas
        // need two.
        const int curveKnobs = type == CurveType::Power || type == CurveType::Logarithmic ? 3 : 2;
        const char* captions[] = {Tr("modifier.group.response"), Tr("modifier.group.curve"),
                                  Tr("modifier.group.input_range"), Tr("modifier.group.output_range")};
        const int counts[] = {2, curveKnobs, 2, 2};
        const KnobGrid grid = ComputeKnobGrid(4, 2, captions, 4, counts, 4);
        DrawFormulaGroups(grid, modifier, &selection, typeItems);
        EndKnobGrid(grid);
    }
    ApplyCurveTypeChange(modifier, static_cast<CurveType>(selection), ProfileListFor(modifier));

    ImGui::TableSetColumnIndex(1);
    // CurveEditorLayer needs a chain pointer, so a one-element copy is edited. The copy is
    // assigned back below so point drags reach the modifier.
    std::vector<Modifier> working{modifier};
    const CurveEditorLayer layer{&working, ImGui::GetColorU32(PaletteColor(ThemeColor_Accent))};
    // previewNote 255 means any note, and the plot uses no margin.
    DrawCurveEditor({&layer, 1}, route.uniqueId, 255, false, false, modifier.type == ModifierType::Aftertouch,
                    modifier.type == ModifierType::CcCurve, 0);
    modifier = working.front();

    ImGui::EndTable();
    ImGui::PopStyleVar();
}
