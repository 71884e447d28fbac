// [SECTION] Items, current texts and choices
// [SECTION] The pickers
#include "ui/tools/settings_pickers.h"

#include <imgui.h>

#include "audio/piano_playback.h"
#include "core/localisation.h"
#include "model/editor_state.h"
#include "model/filtered_popup_item.h"
#include "model/preset_library.h"
#include "model/routes_file.h"
#include "ui/icons.h"
#include "ui/labels.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// All bits set, this is the id -1 that the "None" row of the startup preset list carries.
// ChooseStartupPreset tests for it by id, because that row's label is a translated word rather
// than a preset name.
constexpr uint64_t kNoneId = ~uint64_t{0};

// Each picker's filter text, kept for the process.
struct PickerFilters {
    // Each buffer is handed to FilteredPopup as the editable filter text. It sits in static
    // storage, so text typed into a popup is still there the next time that popup opens.
    char language[kFilterBufferSize] = {};
    char startupPreset[kFilterBufferSize] = {};
    char audioDriver[kFilterBufferSize] = {};
    char audioDevice[kFilterBufferSize] = {};
};

// A function-local static, built on the first call and shared by the four pickers below. The theme
// and buffer-size filters are kept in SettingsWindow() instead.
PickerFilters& Filters()
{
    static PickerFilters filters;
    return filters;
}

} // namespace

// [SECTION] Items, current texts and choices

std::vector<FilteredPopupItem> LanguagePickerItems()
{
    // Each item's id is its position in LanguageTable, which ChooseLanguage later uses as an
    // index.
    std::vector<FilteredPopupItem> items;
    for (size_t i = 0; i < std::size(LanguageTable); ++i)
        items.push_back(PopupItem(Tr(LanguageTable[i].labelKey), i));
    return items;
}

std::string LanguageCurrentText(std::string_view language)
{
    // The stored code is compared with each entry's code in turn. A code that matches nothing
    // gives empty text, not a fallback label.
    for (const LanguageEntry& entry : LanguageTable)
        if (language == entry.code)
            return Tr(entry.labelKey);
    return {};
}

bool ChooseLanguage(AppSettings& settings, uint64_t itemId)
{
    // Ids are table positions, so anything past the end, kNoneId included, is refused without
    // touching the settings.
    if (itemId >= std::size(LanguageTable))
        return false;
    settings.language = LanguageTable[itemId].code;
    // The locale loads first, so the font rebuild requested next can bake the new language's
    // glyphs.
    LoadLocale(settings.language);
    RequestFontRebuild();
    return true;
}

std::string StartupPresetCurrentText(const AppSettings& settings, const std::vector<std::string>& recent)
{
    const std::string& chosen = settings.startupRoutePreset;
    if (chosen.empty())
        return Tr("common.none");
    // StartupRoutesPresetToLoad gives what start-up will really load. If it equals the chosen
    // name, the preset exists. If it is empty, nothing will load. Otherwise a recent preset stands
    // in: a missing "Live" with a recent "Studio" formats as ("Studio", "Live").
    const std::string loads = StartupRoutesPresetToLoad(chosen, recent);
    if (loads == chosen)
        return chosen;
    if (loads.empty())
        return TrFormat("settings.default_routes_missing", chosen);
    return TrFormat("settings.default_routes_missing_recent", loads, chosen);
}

void ChooseStartupPreset(AppSettings& settings, const FilteredPopupItem& item)
{
    settings.startupRoutePreset = item.id == kNoneId ? std::string() : item.label;
}

std::vector<FilteredPopupItem> ThemePickerItems()
{
    return {PopupItem(Tr("settings.theme.dark"), 0), PopupItem(Tr("settings.theme.light"), 1)};
}

std::string ThemeCurrentText(uint8_t uiTheme)
{
    return Tr(uiTheme == 1 ? "settings.theme.light" : "settings.theme.dark");
}

void ChooseTheme(AppSettings& settings, uint64_t itemId)
{
    // Any id other than 1, including one out of range, falls back to the dark theme (0).
    settings.uiTheme = itemId == 1 ? 1 : 0;
    BuildTheme();
}

std::vector<FilteredPopupItem> AudioDriverItems(const std::vector<AudioBackendInfo>& list)
{
    std::vector<FilteredPopupItem> items;
    for (size_t i = 0; i < list.size(); ++i)
        items.push_back(PopupItem(list[i].id.empty() ? std::string(Tr("settings.audio_default_driver"))
                                                : list[i].displayName,
                             i));
    return items;
}

size_t ChosenAudioDriverIndex(const std::vector<AudioBackendInfo>& list, std::string_view driver)
{
    size_t chosen = 0;
    // The loop has no break, so the last matching entry wins, and a saved driver that is no longer
    // listed leaves 0. With ids {"", "alsa", "pulse"}, "pulse" gives 2 and "jack" gives 0.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == driver)
            chosen = i;
    return chosen;
}

std::string AudioDriverCurrentText(const std::vector<AudioBackendInfo>& list, std::string_view driver)
{
    // Without this guard, indexing the items at 0 would read past an empty vector.
    if (list.empty())
        return Tr("settings.audio_no_drivers");
    return AudioDriverItems(list)[ChosenAudioDriverIndex(list, driver)].label;
}

bool ChooseAudioDriver(AppSettings& settings, const std::vector<AudioBackendInfo>& list, size_t index)
{
    // Picking the driver already in use changes nothing, so the device is kept and the piano keeps
    // playing.
    if (index >= list.size() || list[index].id == settings.audioDriver)
        return false;
    settings.audioDriver = list[index].id;
    // The old device id belongs to the previous driver. An empty id means that driver's default
    // device.
    settings.audioDevice.clear();
    StopPianoPlayback();
    return true;
}

std::vector<FilteredPopupItem> AudioDeviceItems(const AudioBackendInfo& driver)
{
    std::vector<FilteredPopupItem> items;
    for (size_t i = 0; i < driver.devices.size(); ++i) {
        const AudioDeviceInfo& device = driver.devices[i];
        // Only a default entry with an empty id is shown as the translated default device. A
        // default device with its own id keeps its name.
        const bool systemDefault = device.isDefault && device.id.empty();
        items.push_back(PopupItem(systemDefault ? std::string(Tr("settings.audio_default_device")) : device.name, i));
    }
    return items;
}

std::string AudioDeviceCurrentText(const AudioBackendInfo& driver, std::string_view device)
{
    const std::vector<FilteredPopupItem> items = AudioDeviceItems(driver);
    std::string current;
    bool found = false;
    // Labels are built once and indexed by device position. As with drivers, the last matching id
    // wins.
    for (size_t i = 0; i < driver.devices.size(); ++i) {
        if (driver.devices[i].id == device) {
            current = items[i].label;
            found = true;
        }
    }
    if (found)
        return current;
    // An empty saved id reads as the default device. Any other id the driver does not list now
    // reads as unavailable.
    return Tr(device.empty() ? "settings.audio_default_device" : "settings.audio_device_unavailable");
}

bool ChooseAudioDevice(AppSettings& settings, const AudioBackendInfo& driver, size_t index)
{
    // Same guard as the driver: an out-of-range index or the current device returns false and
    // leaves the piano running.
    if (index >= driver.devices.size() || driver.devices[index].id == settings.audioDevice)
        return false;
    settings.audioDevice = driver.devices[index].id;
    StopPianoPlayback();
    return true;
}

std::string AudioBufferSizeLabel(uint32_t frames)
{
    // For example, 256 gives "256 " followed by the translated word for frames.
    return std::to_string(frames) + " " + Tr("settings.audio_frames");
}

std::vector<FilteredPopupItem> AudioBufferSizeItems()
{
    std::vector<FilteredPopupItem> items;
    // The id is the index into kAudioBufferSizes, not the frame count. ChooseAudioBufferSize maps
    // it back.
    for (size_t i = 0; i < kAudioBufferSizes.size(); ++i)
        items.push_back(PopupItem(AudioBufferSizeLabel(kAudioBufferSizes[i]), i));
    return items;
}

bool ChooseAudioBufferSize(AppSettings& settings, size_t index)
{
    // A saved value such as 300 matches no entry, so any row picked from the list counts as a
    // change.
    if (index >= kAudioBufferSizes.size() || kAudioBufferSizes[index] == settings.audioBufferSize)
        return false;
    settings.audioBufferSize = kAudioBufferSizes[index];
    StopPianoPlayback();
    return true;
}

// [SECTION] The pickers

void DrawSettingsPicker(const char* idScope, const char* icon, const char* labelKey,
                        const std::vector<FilteredPopupItem>& items, char* filter, const char* emptyKey,
                        const std::string& currentText, const char* helpKey,
                        const std::function<void(const FilteredPopupItem&)>& choose, std::function<void()> onOpen)
{
    FilteredPopupHeader header;
    header.kind = FilteredPopupHeader::CompactKnobButtonHeader;
    header.glyph = icon;
    header.captionless = true;
    header.tooltip = Tr(helpKey);
    // onOpen arrives by value and is moved into the header, which FilteredPopup receives next.
    header.onOpen = std::move(onOpen);
    FilteredPopup(idScope, labelKey, header, items, filter, emptyKey, currentText, choose);
    // The popup restores the header as the last item: tests find it by scope.
    ProbeReport((std::string("##") + idScope).c_str(), currentText.c_str());
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    // The current text follows on the same line, cut to the remaining width of the cell.
    TextTruncated(currentText, nullptr, -1.0f);
}

void DrawLanguagePicker()
{
    AppSettings& settings = GlobalAppSettings;
    DrawSettingsPicker("settings_language", IconGlobe, "settings.language", LanguagePickerItems(),
                       Filters().language, "common.no_matches", LanguageCurrentText(settings.language),
                       "settings.language_help",
                       [&](const FilteredPopupItem& item) { ChooseLanguage(settings, item.id); });
}

void DrawStartupRoutePresetPicker()
{
    AppSettings& settings = GlobalAppSettings;
    // A copy: the refresh on opening replaces the library's list while the
    // popup still draws this frame's rows.
    const std::vector<FilteredPopupItem> items = GetPresetLibrary().startupPresetItems;
    DrawSettingsPicker("startup_route_presets", IconRouting, "settings.default_routes", items,
                       Filters().startupPreset, "routing.no_presets_available", StartupPresetCurrentText(settings, GetEditorState().recentRoutePresets),
                       "settings.default_routes_help",
                       [&](const FilteredPopupItem& item) { ChooseStartupPreset(settings, item); },
                       // Presets saved since the last opening appear.
                       [] { RefreshStartupRoutesPresetItems(); });
}

void DrawAudioDriverPicker(const std::vector<AudioBackendInfo>& list)
{
    AppSettings& settings = GlobalAppSettings;
    DrawSettingsPicker("audio_driver", IconSliders, "settings.audio_driver", AudioDriverItems(list),
                       Filters().audioDriver, "settings.audio_no_drivers",
                       AudioDriverCurrentText(list, settings.audioDriver), "settings.audio_driver_help",
                       [&](const FilteredPopupItem& item) { ChooseAudioDriver(settings, list, item.id); });
}

void DrawAudioDevicePicker(const AudioBackendInfo& driver)
{
    AppSettings& settings = GlobalAppSettings;
    DrawSettingsPicker("audio_device", IconVolume, "settings.audio_device", AudioDeviceItems(driver),
                       Filters().audioDevice, "settings.audio_no_devices",
                       AudioDeviceCurrentText(driver, settings.audioDevice), "settings.audio_device_help",
                       [&](const FilteredPopupItem& item) { ChooseAudioDevice(settings, driver, item.id); });
}
