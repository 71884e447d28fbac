/*
 * Draws the preset load buttons. DrawGroupedPresetPopup is the shared body, and the modifier and
 * route variants fill its arguments from the kind's form state (PresetForms) and the kind's list
 * in the preset library. A click on the knob button clears the filter, runs the rescan and opens
 * the popup. FilteredPopupList then draws the list on each frame the popup is open and hands the
 * chosen row's label to the kind's callback. That callback loads the preset and, only when the
 * load succeeds, fills the kind's save form from it.
 */
#include "ui/editors/preset_popups.h"

#include <imgui.h>

#include <algorithm>

#include "core/localisation.h"
#include "model/preset_library.h"
#include "ui/editors/preset_save_form.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/theme.h"

void DrawGroupedPresetPopup(const GroupedPresetPopupArgs& args, char* filter, const std::function<void()>& rescan,
                            const std::vector<FilteredPopupItem>& items,
                            const std::function<void(const std::string&)>& choose)
{
    // The id scope keeps the fixed ids "##preset_load_button" and "##filtered_popup" of one kind
    // apart from another kind's in the same window.
    ImGui::PushID(args.idScope);
    const std::string caption = args.caption.empty() ? std::string(Tr(args.tooltipKey)) : std::string(args.caption);
    // The button is at least 48 units wide at the current UI scale, and wider when the caption
    // needs it.
    const float width = std::max(ImGui::CalcTextSize(caption.c_str()).x, 48.0f * UiScaleFactor());
    const bool clicked = KnobButtonWithCaption("##preset_load_button", caption, IconFolderOpen,
                                               GetKnobSize(KnobSize_Medium), width, false, nullptr);
    ItemTooltip(Tr(args.tooltipKey));
    if (clicked) {
        // Each opening starts from an empty filter, so the whole list shows first.
        filter[0] = '\0';
        // An empty rescan function is skipped, and the popup then shows the items as they already
        // are.
        if (rescan)
            rescan();
        // The popup opens after the rescan, so the list drawn later in this same frame already
        // holds the refilled items.
        ImGui::OpenPopup("##filtered_popup");
    }
    FilteredPopupList(items, filter, args.emptyKey, args.selectedName, [&](const FilteredPopupItem& item) {
        if (choose)
            choose(item.label);
    });
    ImGui::PopID();
}

void DrawModifierPresetsPopup(const char* tooltipKey, const char* emptyKey, std::string_view caption,
                              std::string_view selectedName, std::vector<Modifier>& target)
{
    PresetFormsState& forms = PresetForms();
    PresetLibrary& library = GetPresetLibrary();
    DrawGroupedPresetPopup({"modifier_presets", tooltipKey, emptyKey, caption, selectedName},
                           forms.modifierPresetFilter, [] { RefreshModifierPresets(PresetIconGlyphs); },
                           library.modifiersPresetItems,
                           [&](const std::string& name) {
                               // A preset that fails to load leaves the list, and
                               // the form keeps its name: a Save must not write the
                               // list over the file that failed.
                               if (!LoadModifiersPreset(name, target))
                                   return;
                               // The save form starts from the file name just loaded, so a later
                               // Save writes to that same name unless the user changes it.
                               CopyToNameBuffer(forms.modifiersPresetName, name);
                               // The form's metadata is filled from the library entry found under
                               // that name.
                               FindPresetMetadata(library.modifiersPresetEntries, name, forms.modifiersPresetMetadata);
                           });
}

void DrawRoutePresetPopup(const char* tooltipKey, const char* emptyKey, std::string_view caption,
                          std::string_view selectedName, Route& target)
{
    PresetFormsState& forms = PresetForms();
    PresetLibrary& library = GetPresetLibrary();
    DrawGroupedPresetPopup({"route_presets", tooltipKey, emptyKey, caption, selectedName}, forms.routePresetFilter,
                           [] { RefreshRoutePresets(PresetIconGlyphs); }, library.routePresetItems,
                           [&](const std::string& name) {
                               if (!LoadRoutePreset(name, target))
                                   return; // as for the modifiers above
                               // Unlike the modifiers kind, the route kind's form takes the
                               // route's name after the load, not the file name.
                               CopyToNameBuffer(forms.routePresetName, target.name);
                               FindPresetMetadata(library.routePresetEntries, name, forms.routePresetMetadata);
                           });
}
