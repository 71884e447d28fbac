/*
 * Draws a window that edits one modifier list in place, followed by that list's preview window.
 * DrawModifierEditorWindow picks the list and visibility flags and turns global scale off where it
 * is not allowed. It then draws the toolbar and the blocks. Expand or collapse clicks from the
 * toolbar are applied to every block before the blocks are drawn in the same frame.
 * DrawModifierBlocks walks the list by index, because the header, add-after and action buttons may
 * insert or erase entries during the walk. Each block is scoped by the modifier's uniqueId, so
 * ImGui state follows the modifier and not its position.
 */
#include "ui/editors/modifier_editor_window.h"

#include <imgui.h>

#include <cfloat>
#include <filesystem>
#include <system_error>

#include "core/localisation.h"
#include "engine/scales.h"
#include "model/modifier_block_actions.h"
#include "model/preset_name.h"
#include "ui/badges.h"
#include "ui/editors/curve_panel.h"
#include "ui/editors/modifier_header.h"
#include "ui/editors/modifier_panels.h"
#include "ui/editors/modifier_preview_window.h"
#include "ui/editors/preset_popups.h"
#include "ui/editors/preset_save_form.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/mask_editors.h"
#include "ui/rules/type_labels.h"
#include "ui/toolbar.h"
#include "ui/type_icons.h"
#include "ui/ui_probe.h"
#include "ui/window_sizes.h"

namespace {

// Clicks that must act on blocks drawn after the toolbar, so they are returned to the caller
// instead of being applied here.
struct ToolbarResult {
    bool expandAll = false;
    bool collapseAll = false;
};

// Load, initialize and add edit the list directly. Preview flips *previewVisible. Expand and
// collapse are only reported.
ToolbarResult DrawToolbar(std::vector<Modifier>& list, bool* previewVisible,
                          const std::vector<FilteredPopupItem>& typeItems)
{
    ToolbarResult result;
    BeginToolbar("modifier_toolbar");
    ToolbarItem();
    // The preset popup writes its result into list.
    DrawModifierPresetsPopup("modifier.load_preset", "modifier.no_presets_available", Tr("routing.load_preset_label"),
                             {}, list);
    ToolbarItem();
    // The popup is opened by title, so the button and DrawSaveModifiersPresetPopup must use this
    // same string.
    const std::string saveTitle = MakePopupTitle("popup.save_preset", "save_modifier_preset");
    if (KnobButton((std::string(Tr("routing.save_preset_label")) + "##modifier_save_preset").c_str(), IconSave,
                   false))
        ImGui::OpenPopup(saveTitle.c_str());
    ItemTooltip(Tr("modifier.save_preset_tooltip"));
    DrawSaveModifiersPresetPopup(saveTitle.c_str(), list, "common.save_tooltip");
    ToolbarItem();
    if (KnobButton((std::string(Tr("routing.open_folder_label")) + "##modifier_open_folder").c_str(), IconFolder,
                   false))
        OpenPresetsFolder();
    ItemTooltip(Tr("modifier.open_presets_folder"));
    ToolbarItem();
    if (KnobButton((std::string(Tr("routing.initialize_label")) + "##modifier_initialize").c_str(), IconReset,
                   false))
        list.clear();
    ItemTooltip(Tr("modifier.initialize_tooltip"));
    ToolbarItem();
    DrawAddModifierPopup("modifier.add", typeItems, "common.no_matches", list, Tr("modifier.add_label"));
    ToolbarItem();
    // Expand and collapse are disabled while there are no blocks to act on.
    ImGui::BeginDisabled(list.empty());
    result.expandAll =
        KnobButton((std::string(Tr("modifier.expand_all_label")) + "##modifier_expand_all").c_str(), IconChevronDown,
                   false);
    ItemTooltip(Tr("modifier.expand_all_tooltip"));
    ToolbarItem();
    result.collapseAll =
        KnobButton((std::string(Tr("modifier.collapse_all_label")) + "##modifier_collapse_all").c_str(),
                   IconChevronRight, false);
    ItemTooltip(Tr("modifier.collapse_all_tooltip"));
    ImGui::EndDisabled();
    ToolbarItem();
    // The button is drawn pressed while the preview is shown, and a click toggles the flag.
    if (KnobButton((std::string(Tr("modifier.preview_label")) + "##modifier_preview").c_str(), IconChartLine,
                   *previewVisible))
        *previewVisible = !*previewVisible;
    ItemTooltip(Tr("modifier.preview_tooltip"));
    EndToolbar();
    return result;
}

// Opens or closes every block in the frame of the click, under the key the
// header reads.
void SetAllBlocksOpen(const std::vector<Modifier>& list, bool open)
{
    for (const Modifier& m : list) {
        // This is the same double cast as in DrawModifierBlocks (low 32 bits of uniqueId), so the
        // ID stack matches the header's.
        ImGui::PushID(static_cast<int>(static_cast<uint32_t>(m.uniqueId)));
        SetModifierHeaderOpen(open);
        ImGui::PopID();
    }
}

void DrawSettingsPanel(Route& route, Modifier& m, bool allowGlobalScale)
{
    // All three curve types share one panel. There is no default case, so a type not listed draws
    // no settings.
    switch (m.type) {
    case ModifierType::VelocityCurve:
    case ModifierType::Aftertouch:
    case ModifierType::CcCurve:
        DrawCurveModifierPanel(route, m);
        break;
    case ModifierType::Transpose: DrawTransposePanel(m); break;
    case ModifierType::Channel: DrawChannelPanel(m); break;
    case ModifierType::Scale: DrawScalePanel(m, allowGlobalScale); break;
    case ModifierType::Lua: DrawLuaScriptPanel(m); break;
    }
}

// The action row's small buttons; returns true when the modifier was removed.
bool DrawActionButtons(std::vector<Modifier>& list, size_t position)
{
    ImGui::SameLine();
    if (CompactKnobButton("##modifier_remove", IconRemove, false)) {
        // Returning at once skips the remaining buttons, because position now indexes the next
        // modifier.
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
        return true;
    }
    ItemTooltip(Tr("modifier.remove"));
    ImGui::SameLine();
    // The click is only recorded here. The list is changed after copy, paste and reset have used
    // list[position].
    const bool duplicate = CompactKnobButton("##modifier_duplicate", IconSheets, false);
    ItemTooltip(Tr("modifier.duplicate"));
    ImGui::SameLine();
    if (CompactKnobButton("##modifier_copy_settings", IconCopy, false)) {
        // The whole modifier is copied, and the clipboard is marked filled so paste becomes
        // enabled.
        ModifierClipboard().modifier = list[position];
        ModifierClipboard().filled = true;
    }
    ItemTooltip(Tr("modifier.copy_settings"));
    ImGui::SameLine();
    ImGui::BeginDisabled(!ModifierClipboard().filled);
    // filled is checked again alongside the disabled state before pasting.
    if (CompactKnobButton("##modifier_paste_settings", IconPaste, false) && ModifierClipboard().filled)
        PasteModifierSettings(list[position], ModifierClipboard().modifier);
    ItemTooltip(Tr("modifier.paste_settings"));
    ImGui::EndDisabled();
    ImGui::SameLine();
    if (CompactKnobButton("##modifier_reset", IconReset, false))
        ResetModifierKeepingKind(list[position]);
    ItemTooltip(Tr("modifier.reset"));
    if (duplicate)
        DuplicateModifierAt(list, position); // the copy is drawn next, in this frame
    return false;
}

void DrawModifierBlocks(Route& route, std::vector<Modifier>& list, bool allowGlobalScale,
                        const std::vector<FilteredPopupItem>& typeItems)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // position walks the live list. runningIndex is the 1-based block number and counts collapsed
    // blocks too.
    size_t position = 0;
    int runningIndex = 1;
    while (position < list.size()) {
        ImGui::PushID(static_cast<int>(static_cast<uint32_t>(list[position].uniqueId)));
        const ModifierTypeRow* row = FindModifierTypeRow(list[position].type);
        const char* labelKey = row ? row->labelKey : "modifier.type";
        const char* icon = ModifierTypeIcon(list[position].type);
        // Keeps room for four frame-height items, with their spacing, free on the header row.
        const float reserved = 4 * ImGui::GetFrameHeight() + 4 * style.ItemSpacing.x;
        // The list and position are passed by pointer so the header can edit the list and move
        // position.
        ModifierHeaderContext context{&list, &position, labelKey, runningIndex};
        // A collapsed block draws no body, but both counters still advance.
        if (!DrawModifierHeader(icon, Tr(labelKey), context, reserved)) {
            ImGui::PopID();
            ++position;
            ++runningIndex;
            continue;
        }
        // Reports "runningIndex:number", for example "2:7" for the second block whose modifier
        // number is 7.
        ProbeReport("##modifier_block",
                    (std::to_string(runningIndex) + ":" + std::to_string(list[position].number)).c_str());
        BeginPanel("ModifierSettingsChild");
        DrawAddModifierAfterPopup("modifier.add_after", typeItems, "common.no_matches", list, position, nullptr,
                                  nullptr);
        // After a removal, position is not advanced.
        if (DrawActionButtons(list, position)) {
            EndPanel();
            ImGui::PopID();
            continue; // the next modifier took this place and keeps the running index
        }
        // The reference is taken only after the action buttons, because a duplicate may have
        // inserted into the vector and reallocated it.
        Modifier& m = list[position];
        SameLineWithSpacing();
        // Falls back to the VelocityCurve row when the type has no row of its own.
        const ModifierTypeRow* typeRow = row ? row : FindModifierTypeRow(ModifierType::VelocityCurve);
        // Defaults to the first item's label, or empty when there are no items, and is then
        // replaced by the item whose id matches the type.
        std::string currentLabel = typeItems.empty() ? std::string() : typeItems.front().label;
        for (const FilteredPopupItem& item : typeItems)
            if (item.id == static_cast<uint64_t>(m.type))
                currentLabel = item.label;
        const std::string typeTooltip = std::string(Tr("modifier.select_type_tooltip")) + "\n\n" +
                                        Tr(typeRow->labelKey) + ": " + Tr(typeRow->helpKey);
        DrawModifierTypePopup(typeRow->helpKey, typeItems, "common.no_matches", m, currentLabel,
                              typeTooltip.c_str());
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
        if (SectionHeader("modifier_filtering_header", IconFilter, Tr("processor.filtering"), true)) {
            BeginPanel("ModifierFilteringChild");
            ChannelMaskEditor(&m.channelMask, "ModifierChannelProperties");
            // CC curves get no key filter. Every other type gets a note range and key mask tied to
            // the route.
            if (m.type != ModifierType::CcCurve)
                NoteRangeAndKeyMask(&m.keyMask, route.uniqueId, "ModifierKeyMaskProperties");
            EndPanel();
        }
        if (SectionHeader("modifier_settings_header", IconSliders, Tr("modifier.section"), true)) {
            BeginPanel("ModifierPropertiesChild");
            DrawSettingsPanel(route, m, allowGlobalScale);
            EndPanel();
        }
        EndPanel();
        ++runningIndex;
        ++position;
        ImGui::PopID();
    }
}

} // namespace

std::string ModifierEditorWindowTitle(const Route& route, std::string_view idSuffix, std::string_view portTitle)
{
    // Without an explicit suffix, the route's unique id keeps windows of different routes apart.
    std::string suffix = idSuffix.empty() ? std::to_string(route.uniqueId) : std::string(idSuffix);
    std::string name = route.name;
    if (!portTitle.empty()) {
        name += " - ";
        name += portTitle;
    }
    // Text after "###" is the ImGui id, so renaming the route or changing language keeps the
    // window's position and state.
    return std::string(Tr("window.modifier_editor")) + " (" + name + ")###modifier_editor_" + suffix;
}

void DrawModifierEditorWindow(Route& route, std::string_view idSuffix, std::vector<Modifier>* modifiers,
                              EditorWindowState* visibility, std::string_view portTitle,
                              std::string_view undoContext, bool allowGlobalScale, int previewSource,
                              uint64_t previewPortKey)
{
    const std::string suffix = idSuffix.empty() ? std::to_string(route.uniqueId) : std::string(idSuffix);
    // With no explicit list, the route's own chain is edited.
    std::vector<Modifier>& list = modifiers ? *modifiers : route.modifiers;
    bool* editorVisible = nullptr;
    bool* previewVisible = nullptr;
    if (visibility) {
        editorVisible = &visibility->editorVisible;
        previewVisible = &visibility->modifierPreviewVisible;
    } else {
        RouteEditorUiState& state = GetRouteUiState(route.uniqueId);
        editorVisible = &state.editorVisible;
        previewVisible = &state.modifierPreviewVisible;
    }
    // This runs on every call, even while the editor is hidden, so the preview never sees a Scale
    // modifier using the global scale where it is not allowed.
    if (!allowGlobalScale)
        for (Modifier& m : list)
            if (m.type == ModifierType::Scale)
                m.scaleUsesGlobal = false;

    if (*editorVisible) {
        SetNextWindowFirstUseSize(760.0f, 750.0f);
        const std::string title = ModifierEditorWindowTitle(route, idSuffix, portTitle);
        SetNextWindowHome(WindowHome::Left, title.c_str());
        if (ImGui::Begin(title.c_str(), editorVisible)) {
            FollowUndoContextWhileFocused(undoContext);
            WindowHelpIcon("window.modifier_editor_help");
            const std::vector<FilteredPopupItem> typeItems = BuildModifierTypeItems();
            const ToolbarResult toolbar = DrawToolbar(list, previewVisible, typeItems);
            ImGui::Spacing();
            ImGui::Separator();
            ImGui::Spacing();
            if (list.empty())
                Callout("modifier.none_configured", false, 0.0f);
            // The window needs its toolbar, the first modifier's header and
            // its first two rows.
            const ImGuiStyle& style = ImGui::GetStyle();
            SetCurrentWindowHomeMinimumBelow(HomeMinimumTop(), 3 * ImGui::GetFrameHeightWithSpacing() +
                                                                   style.WindowPadding.y);
            ImGui::BeginChild("ModifierContent", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
            // Applied before the blocks are drawn, so the headers read the new open state in this
            // same frame.
            if (toolbar.expandAll || toolbar.collapseAll)
                SetAllBlocksOpen(list, toolbar.expandAll);
            DrawModifierBlocks(route, list, allowGlobalScale, typeItems);
            ImGui::EndChild();
        }
        ImGui::End();
    }
    // The preview is drawn whether or not the editor window is open. It decides itself from
    // previewVisible.
    DrawModifierPreviewWindow(route, suffix, list, previewVisible, previewSource, previewPortKey);
}

void DrawRouteModifierEditor(Route& route)
{
    const RouteEditorUiState& state = GetRouteUiState(route.uniqueId);
    // Nothing is drawn, not even the preview, when both flags are off.
    if (!state.editorVisible && !state.modifierPreviewVisible)
        return;
    // The route's own list and flags with global scale allowed. previewSource 1 and port key ~0
    // select the route itself.
    DrawModifierEditorWindow(route, {}, nullptr, nullptr, {}, {}, true, 1, ~uint64_t{0});
}
