/*
 * Draws the shared preset save form and the two save popups built on it. DrawPresetSaveForm draws,
 * on one line each frame, the name field, the group, icon and colour pickers and Save. The pickers
 * edit the form state and the metadata in place, and the group buffer is normalised into
 * metadata.group after the pickers have run. The modifier and route popups run the form over their
 * kind's fields in the single PresetFormsState that PresetForms() keeps. On a confirmed Save they
 * write the file, flag the library for a rescan and close.
 */
#include "ui/editors/preset_save_form.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "core/localisation.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "ui/badges.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// A medium knob button whose caption is shown whole (a group name is user
// text and never becomes part of an id).
bool MediumButton(const char* id, std::string_view caption, const char* glyph, const ImVec4* glyphColor = nullptr)
{
    // The caption is measured as a pointer range because a string_view need not end in a null
    // byte; the width follows the same 48-unit minimum as the load button.
    const float width = std::max(ImGui::CalcTextSize(caption.data(), caption.data() + caption.size()).x,
                                 48.0f * UiScaleFactor());
    return KnobButtonWithCaption(id, caption, glyph, GetKnobSize(KnobSize_Medium), width, false, glyphColor);
}

void GroupPicker(PresetSaveFormState& form)
{
    ImGui::PushID("preset_group_picker");
    // The caption is the display name of the normalised buffer, so an empty buffer shows the
    // default group's name.
    const std::string caption = PresetGroupDisplayName(NormalizePresetGroupName(form.groupBuffer));
    if (MediumButton("##preset_group_button", caption, IconFolder))
        ImGui::OpenPopup("##preset_group_popup");
    ItemTooltip(Tr("preset.group_tooltip"));
    if (ImGui::BeginPopup("##preset_group_popup")) {
        // Focus goes to the field only on the popup's first frame, so typing starts there without
        // taking focus back on later frames.
        if (ImGui::IsWindowAppearing())
            ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(15.0f * ImGui::GetFontSize());
        // The default group is an empty field showing its translated name.
        ImGui::InputTextWithHint("##preset_group_name", Tr("preset.group_default"), form.groupBuffer,
                                 sizeof(form.groupBuffer));
        ProbeReport("##preset_group_name", form.groupBuffer);
        ImGui::SameLine();
        // The done button only closes the popup: the buffer was already edited in place, and
        // DrawPresetSaveForm copies it into the metadata every frame.
        if (CompactKnobButton("##preset_group_done", IconCheck, false))
            ImGui::CloseCurrentPopup();
        ItemTooltip(Tr("preset.group_done_tooltip"));
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

void IconPicker(PresetMetadata& metadata, PresetSaveFormState& form)
{
    ImGui::PushID("preset_icon_picker");
    const char* caption = Tr("preset.icon_label");
    // An empty translation for the icon label falls back to the tooltip text, so the button is not
    // drawn with an empty caption.
    if (*caption == '\0')
        caption = Tr("preset.icon_tooltip");
    // This index into the icon table picks both the button's glyph and the row shown as selected.
    const size_t current = PresetIconFromName(metadata.icon);
    if (MediumButton("##preset_icon_button", caption, PresetIconGlyphs[current])) {
        // Each opening starts from an empty filter.
        form.iconFilter[0] = '\0';
        ImGui::OpenPopup("##filtered_popup");
    }
    ItemTooltip(Tr("preset.icon_tooltip"));
    // The 38 translated rows are built only while the list is shown.
    if (ImGui::IsPopupOpen("##filtered_popup")) {
        // The item list is rebuilt each frame while the popup is open and dropped when the frame
        // ends.
        const std::vector<FilteredPopupItem> items = BuildPresetIconItems(PresetIconGlyphs);
        FilteredPopupList(items, form.iconFilter, "common.no_matches", items[current].label,
                          [&](const FilteredPopupItem& item) {
                              // Ids at or past kPresetIconCount are ignored, so a row can only
                              // pick a name from PresetIconNames.
                              if (item.id < kPresetIconCount)
                                  metadata.icon = PresetIconNames[item.id];
                          });
    }
    ImGui::PopID();
}

void ColorPicker(PresetMetadata& metadata)
{
    ImGui::PushID("preset_color_picker");
    // The metadata holds three colour components, so alpha is fixed at 1 for the glyph tint.
    const ImVec4 color(metadata.color[0], metadata.color[1], metadata.color[2], 1.0f);
    if (MediumButton("##preset_color_button", Tr("preset.color_label"), IconPalette, &color))
        ImGui::OpenPopup("##preset_color_picker_popup");
    ItemTooltip(Tr("preset.color_tooltip"));
    if (ImGui::BeginPopup("##preset_color_picker_popup")) {
        // The picker edits the three floats of metadata.color in place, so the button tint follows
        // on the next frame.
        ImGui::ColorPicker3("##preset_color", metadata.color.data(),
                            ImGuiColorEditFlags_NoSidePreview | ImGuiColorEditFlags_NoSmallPreview);
        ProbeReport("##preset_color", "");
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

} // namespace

PresetFormsState& PresetForms()
{
    // A function-local static: made on the first call and shared by every caller for the rest of
    // the run, so the names, metadata and filters outlive each popup.
    static PresetFormsState state;
    return state;
}

bool DrawPresetSaveForm(const char* nameFieldId, char (&nameBuffer)[kNameBufferSize], PresetMetadata& metadata,
                        PresetSaveFormState& form, const char* saveTooltipKey)
{
    // Only on the popup's first frame is the name field focused and the group buffer reloaded from
    // the metadata; on later frames the user's typing is kept.
    const bool firstFrame = ImGui::IsWindowAppearing();
    if (firstFrame) {
        ImGui::SetKeyboardFocusHere();
        const std::string group = NormalizePresetGroupName(metadata.group);
        // A group equal to a default-constructed PresetMetadata's group becomes an empty buffer,
        // so the field shows the translated default hint instead of that name.
        CopyToNameBuffer(form.groupBuffer, group == PresetMetadata{}.group ? std::string() : group);
    }
    ImGui::InputText(nameFieldId, nameBuffer, sizeof(nameBuffer));
    ProbeReport("##preset_name", nameBuffer);

    GroupPicker(form);
    ImGui::SameLine();
    IconPicker(metadata, form);
    ImGui::SameLine();
    ColorPicker(metadata);
    // Runs every frame, so the metadata follows what is typed; closing the popup without Save
    // still leaves the changed group in the metadata.
    metadata.group = NormalizePresetGroupName(form.groupBuffer);

    // The name becomes a file name: only a bare one can be saved.
    const bool safe = IsSafePresetName(nameBuffer);
    ImGui::SameLine();
    ImGui::BeginDisabled(!safe);
    const bool clicked = MediumButton("##preset_save_button", Tr("common.save"), IconSave);
    ImGui::EndDisabled();
    ItemTooltip(Tr(saveTooltipKey));
    // Nothing typed yet is no mistake: Save just waits for a name.
    if (!safe && nameBuffer[0] != '\0')
        Callout("preset.name_not_a_file_name", true, 0.0f);
    // True only on the click frame and only for a bare name; the disabled button and this check
    // both keep an unsafe name from reaching the save.
    return clicked && safe;
}

void DrawSaveModifiersPresetPopup(const char* popupName, const std::vector<Modifier>& modifiers,
                                  const char* saveTooltipKey)
{
    // BeginPopup is false while the popup is closed, and then nothing of the form is drawn.
    if (!ImGui::BeginPopup(popupName))
        return;
    PresetFormsState& forms = PresetForms();
    if (DrawPresetSaveForm("###new_modifiers_preset_name", forms.modifiersPresetName, forms.modifiersPresetMetadata,
                           forms.modifiersForm, saveTooltipKey)) {
        // The refresh flag is set after the write, so the next load popup rescans and lists the
        // new file.
        SaveModifiersPreset(forms.modifiersPresetName, modifiers, forms.modifiersPresetMetadata);
        GetPresetLibrary().modifiersPresetsNeedRefresh = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

void DrawSaveRoutePresetPopup(const char* popupName, const Route& route, const char* saveTooltipKey)
{
    if (!ImGui::BeginPopup(popupName))
        return;
    PresetFormsState& forms = PresetForms();
    if (DrawPresetSaveForm("###new_route_preset_name", forms.routePresetName, forms.routePresetMetadata,
                           forms.routeForm, saveTooltipKey)) {
        // As above for route presets; DrawPresetBar rescans on its next frame when it sees this
        // flag.
        SaveRoutePreset(forms.routePresetName, route, forms.routePresetMetadata);
        GetPresetLibrary().routePresetsNeedRefresh = true;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}
