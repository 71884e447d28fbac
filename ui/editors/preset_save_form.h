#pragma once
// The preset save form every preset kind uses (name, group, icon, colour,
// Save), the per-kind form state kept for the whole run, and the save popups
// of modifier chains and single routes. UI thread only.
//
// Another kind uses the form over its own name buffer, metadata and form
// state (the arpeggiator preset bar keeps them in ArpeggiatorPresetBar()):
//   if (ImGui::BeginPopup(popupName)) {
//       if (DrawPresetSaveForm("###new_arpeggiator_preset_name", bar.nameBuffer, bar.metadata, bar.form,
//                              "processor.save_preset_tooltip")) {
//           SaveArpeggiatorPresetFromForm(settings);
//           ImGui::CloseCurrentPopup();
//       }
//       ImGui::EndPopup();
//   }
#include <vector>

#include "model/preset_metadata.h"
#include "model/route.h"
#include "ui/filtered_popup.h"
#include "ui/labels.h"

// What one form instance keeps of its own between openings.
struct PresetSaveFormState {
    char groupBuffer[kNameBufferSize] = "";   // empty: the default group
    char iconFilter[kFilterBufferSize] = "";
};

// The name buffers, metadata, form state and load-popup filters of each preset
// kind. The routes kind's name buffer is MainWindow().routesPresetNameBuffer
// and its metadata the routes document's; its two forms (the save-routes
// dialog and the routing window's save popup) keep their own group buffers.
struct PresetFormsState {
    char modifiersPresetName[kNameBufferSize] = "";
    PresetMetadata modifiersPresetMetadata;
    PresetSaveFormState modifiersForm;
    char modifierPresetFilter[kFilterBufferSize] = "";

    char routePresetName[kNameBufferSize] = "";
    PresetMetadata routePresetMetadata;
    PresetSaveFormState routeForm;
    char routePresetFilter[kFilterBufferSize] = "";

    PresetSaveFormState saveRoutesDialogForm;
    PresetSaveFormState routingWindowRoutesForm;
    char routesPresetFilter[kFilterBufferSize] = "";
    // The routing window's own rescan flag: set by its save popup, cleared
    // when the routes preset popup opens and by the window's rescan.
    bool routingWindowPresetsNeedRefresh = false;
};
PresetFormsState& PresetForms();

// The form, drawn inside an open popup every frame: the name field (id
// nameFieldId, focused on the popup's first frame), the group picker, the
// icon picker, the colour picker and Save. The metadata's group follows the
// group buffer, normalised, every frame. A name that is not a bare file name
// (IsSafePresetName) disables Save and shows a warning callout. Returns true
// on the frame Save is clicked: the caller saves, sets its refresh flag and
// closes the popup.
bool DrawPresetSaveForm(const char* nameFieldId, char (&nameBuffer)[kNameBufferSize], PresetMetadata& metadata,
                        PresetSaveFormState& form, const char* saveTooltipKey);

// The save popups of the modifier editor and the route configuration window:
// while the popup of that name (opened by the caller in the same id scope)
// is open, the form over the kind's state; Save writes "<name>.modifiers.json"
// or "<name>.route.json", sets the kind's refresh flag in the preset library
// and closes the popup.
void DrawSaveModifiersPresetPopup(const char* popupName, const std::vector<Modifier>& modifiers,
                                  const char* saveTooltipKey);
void DrawSaveRoutePresetPopup(const char* popupName, const Route& route, const char* saveTooltipKey);
