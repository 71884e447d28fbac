// The arpeggiator preset bar.
//
// Sections: actions / load popup / save popup / the bar.
#include "ui/editors/arpeggiator_preset_bar.h"

#include <imgui.h>

#include <algorithm>
#include <system_error>

#include "core/localisation.h"
#include "core/platform/platform.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/processor_json.h"
#include "ui/badges.h"
#include "ui/editors/preset_save_form.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/rules/knob_math.h"
#include "ui/theme.h"
#include "ui/toolbar.h"

ArpeggiatorPresetBarState& ArpeggiatorPresetBar()
{
    static ArpeggiatorPresetBarState state;
    return state;
}

// [SECTION] Actions

void RescanArpeggiatorPresets()
{
    ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    ListArpeggiatorPresetNames();
    bar.entries = ScanPresetFolder(GetPresetLibrary().arpeggiatorPresetNames, kArpeggiatorPresetExtension);
    bar.items = BuildPresetListItems(bar.entries, PresetIconGlyphs);
    bar.needsRefresh = false;
}

void CopyArpeggiatorSettings(const ArpeggiatorSettings& settings)
{
    ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    bar.copied = settings;
    bar.hasCopied = true;
}

bool PasteArpeggiatorSettings(ArpeggiatorSettings& settings)
{
    const ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    if (!bar.hasCopied)
        return false;
    settings = bar.copied;
    settings.ResizeSteps(0);
    return true;
}

void InitializeArpeggiatorSettings(ArpeggiatorSettings& settings)
{
    settings = ArpeggiatorSettings{};
    settings.ResizeSteps(0);
}

bool ChooseArpeggiatorPreset(const std::string& name, ArpeggiatorSettings& settings)
{
    ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    // A preset that fails to load leaves the settings, and the bar keeps its
    // name: a Save must not write them over the file that failed.
    if (!LoadArpeggiatorPreset(name, settings))
        return false;
    CopyToNameBuffer(bar.nameBuffer, name);
    for (const PresetEntry& entry : bar.entries)
        if (entry.name == name) {
            bar.metadata = entry.metadata;
            break;
        }
    return true;
}

bool SaveArpeggiatorPresetFromForm(const ArpeggiatorSettings& settings)
{
    ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    const std::string name = bar.nameBuffer;
    bar.needsRefresh = true;
    if (!IsSafePresetName(name) || GetAppDataDirectory().empty())
        return false;
    return SaveArpeggiatorPreset(name, settings, bar.metadata);
}

namespace {

// A bar button: a medium knob button with a fixed id and a translated caption.
bool BarButton(const char* id, const char* captionKey, const char* icon)
{
    const char* caption = Tr(captionKey);
    const float width = std::max(ImGui::CalcTextSize(caption).x, 48.0f * UiScaleFactor());
    return KnobButtonWithCaption(id, caption, icon, GetKnobSize(KnobSize_Medium), width, false, nullptr);
}

// The bar's hook, when set, is told which folder would open.
void ShowPresetsFolder()
{
    ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    if (!bar.openFolder)
        OpenPresetsFolder();
    else if (const std::filesystem::path folder = PresetsFolder(); !folder.empty())
        bar.openFolder(folder);
}

// [SECTION] Load popup

void DrawLoadButton(ArpeggiatorSettings& settings)
{
    ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    constexpr const char* kScope = "arpeggiator_presets";
    ImGui::PushID(kScope);
    const bool wasOpen = ImGui::IsPopupOpen("##filtered_popup");
    ImGui::PopID();
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::KnobButtonHeader;
    header.glyph = IconFolderOpen;
    header.noneKey = "routing.load_preset_label";
    std::string chosen;
    FilteredPopup(kScope, "processor.load_preset", header, bar.items, bar.filter, "processor.no_presets_available",
                  {}, [&chosen](const FilteredPopupItem& item) { chosen = item.label; });
    ImGui::PushID(kScope);
    const bool isOpen = ImGui::IsPopupOpen("##filtered_popup");
    ImGui::PopID();
    // The popup's first frame is laid out hidden, so the lists rescanned
    // right after the click are the ones the user sees and picks from.
    if (isOpen && !wasOpen)
        RescanArpeggiatorPresets();
    if (!chosen.empty())
        ChooseArpeggiatorPreset(chosen, settings);
}

// [SECTION] Save popup

// The shared preset save form over the bar's own name, metadata and form
// state (a loaded preset fills them in).
void DrawSaveForm(const ArpeggiatorSettings& settings)
{
    ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    if (DrawPresetSaveForm("###new_arpeggiator_preset_name", bar.nameBuffer, bar.metadata, bar.form,
                           "processor.save_preset_tooltip")) {
        SaveArpeggiatorPresetFromForm(settings);
        ImGui::CloseCurrentPopup();
    }
}

} // namespace

// [SECTION] The bar

void DrawArpeggiatorPresetBar(ArpeggiatorSettings& settings, std::string_view windowKey)
{
    ArpeggiatorPresetBarState& bar = ArpeggiatorPresetBar();
    if (bar.needsRefresh)
        RescanArpeggiatorPresets();

    BeginToolbar("arpeggiator_toolbar");
    ToolbarItem();
    DrawLoadButton(settings);

    ToolbarItem();
    const std::string saveTitle = MakePopupTitle("popup.save_preset", ConcatStrings("save_arpeggiator_preset_", windowKey));
    if (BarButton("##arp_save", "routing.save_preset_label", IconSave))
        ImGui::OpenPopup(saveTitle.c_str());
    ItemTooltip(Tr("processor.save_preset_tooltip"));
    if (ImGui::BeginPopup(saveTitle.c_str())) {
        DrawSaveForm(settings);
        ImGui::EndPopup();
    }

    ToolbarItem();
    if (BarButton("##arp_open_folder", "routing.open_folder_label", IconFolder))
        ShowPresetsFolder();
    ItemTooltip(Tr("processor.open_presets_folder"));

    ToolbarItem();
    if (BarButton("##arp_copy", "processor.copy_label", IconCopy))
        CopyArpeggiatorSettings(settings);
    ItemTooltip(Tr("modifier.copy_settings"));

    ToolbarItem();
    ImGui::BeginDisabled(!bar.hasCopied);
    if (BarButton("##arp_paste", "processor.paste_label", IconPaste))
        PasteArpeggiatorSettings(settings);
    ItemTooltip(Tr("modifier.paste_settings"));
    ImGui::EndDisabled();

    ToolbarItem();
    if (BarButton("##arp_initialize", "routing.initialize_label", IconReset))
        InitializeArpeggiatorSettings(settings);
    ItemTooltip(Tr("processor.initialize_tooltip"));
    EndToolbar();
}
