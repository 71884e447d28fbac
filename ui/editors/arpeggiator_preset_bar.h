#pragma once
// The row of knob buttons at the top of an arpeggiator editor: load a preset,
// save the settings as "<name>.arpeggiator.json", open the presets folder,
// copy and paste settings between arpeggiators, and reset them to the
// defaults. UI thread only.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/preset_metadata.h"
#include "model/processor.h"
#include "ui/editors/preset_save_form.h"
#include "ui/filtered_popup.h"
#include "ui/labels.h"

// What the bar keeps for the whole run; the copy buffer is shared by every
// arpeggiator editor, plug-in instances' included.
struct ArpeggiatorPresetBarState {
    std::vector<PresetEntry> entries;
    std::vector<FilteredPopupItem> items;
    char filter[kFilterBufferSize] = "";
    bool needsRefresh = false;              // set by a save, read at the next frame
    char nameBuffer[kNameBufferSize] = "";  // the save form's name
    PresetMetadata metadata;                // the save form's group, icon and colour
    PresetSaveFormState form;               // the save form's group buffer and icon filter
    ArpeggiatorSettings copied;
    bool hasCopied = false;
    // Opens the presets folder; tests replace it.
    std::function<bool(const std::filesystem::path&)> openFolder;
};
ArpeggiatorPresetBarState& ArpeggiatorPresetBar();

// The bar for the settings of the editor with this window key.
void DrawArpeggiatorPresetBar(ArpeggiatorSettings& settings, std::string_view windowKey);

// The button actions apart from drawing.
void RescanArpeggiatorPresets();
void CopyArpeggiatorSettings(const ArpeggiatorSettings& settings);
// False (and nothing changed) while nothing was copied.
bool PasteArpeggiatorSettings(ArpeggiatorSettings& settings);
// Defaults: all keys and channels, 4 steps at 1/16, offsets 0, 4, 7, 12.
void InitializeArpeggiatorSettings(ArpeggiatorSettings& settings);
// Loads the preset named `name` and fills the save form with its name and
// metadata; the settings stay as they were when it cannot be read.
bool ChooseArpeggiatorPreset(const std::string& name, ArpeggiatorSettings& settings);
// Writes "<name>.arpeggiator.json" from the form's name buffer; false for a
// name that is not a bare name or a file that could not be written.
bool SaveArpeggiatorPresetFromForm(const ArpeggiatorSettings& settings);
