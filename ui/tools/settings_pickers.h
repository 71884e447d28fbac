#pragma once
// The choice controls of the settings window: language, startup routes
// preset, theme, audio driver, audio device and buffer size. Each is a
// filtered popup behind a small knob button; the rules for their items,
// current texts and choices are plain functions so they are tested without
// frames. UI thread only.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_devices.h"
#include "core/settings.h"
#include "model/filtered_popup_item.h"
#include "ui/filtered_popup.h"

// [SECTION] Items, current texts and choices

// The eight interface languages in table order (id = position).
std::vector<FilteredPopupItem> LanguagePickerItems();
// The language's label, or empty for a code the table does not have.
std::string LanguageCurrentText(std::string_view language);
// Only a position of LanguageTable is accepted: the code is stored and the
// texts are reloaded (also for the language in use) and the fonts are asked
// to be baked again with their glyphs. False for anything else.
bool ChooseLanguage(AppSettings& settings, uint64_t itemId);

// What start-up will load: the chosen preset's name, "None" when none is
// chosen; when the chosen one is not there, the recently used preset loaded
// in its place (or "None") with the missing name.
std::string StartupPresetCurrentText(const AppSettings& settings, const std::vector<std::string>& recent);
// The "None" row (id -1) empties the name; any other row gives its label.
void ChooseStartupPreset(AppSettings& settings, const FilteredPopupItem& item);

std::vector<FilteredPopupItem> ThemePickerItems();
std::string ThemeCurrentText(uint8_t uiTheme);
// Sets the theme (1 light for id 1, else 0 dark) and rebuilds it.
void ChooseTheme(AppSettings& settings, uint64_t itemId);

// Drivers in list order (id = position), the default-order entry named.
std::vector<FilteredPopupItem> AudioDriverItems(const std::vector<AudioBackendInfo>& list);
// The last entry whose id is the driver, the first when none is; 0 for an
// empty list too.
size_t ChosenAudioDriverIndex(const std::vector<AudioBackendInfo>& list, std::string_view driver);
std::string AudioDriverCurrentText(const std::vector<AudioBackendInfo>& list, std::string_view driver);
// Another driver empties the device and stops the piano, so the next frame
// opens it on the new driver's default device. True when it changed.
bool ChooseAudioDriver(AppSettings& settings, const std::vector<AudioBackendInfo>& list, size_t index);

std::vector<FilteredPopupItem> AudioDeviceItems(const AudioBackendInfo& driver);
// A saved device the driver does not list now shows as unavailable.
std::string AudioDeviceCurrentText(const AudioBackendInfo& driver, std::string_view device);
// Another device stops the piano. True when it changed.
bool ChooseAudioDevice(AppSettings& settings, const AudioBackendInfo& driver, size_t index);

// The sizes the piano accepts, in frames.
inline constexpr std::array<uint32_t, 6> kAudioBufferSizes = {64, 128, 256, 512, 1024, 2048};
// "<frames> <translated frames>", for any value (a file may hold 300).
std::string AudioBufferSizeLabel(uint32_t frames);
std::vector<FilteredPopupItem> AudioBufferSizeItems();
// Another size stops the piano. True when it changed.
bool ChooseAudioBufferSize(AppSettings& settings, size_t index);

// [SECTION] The pickers

// The shared form: a captionless compact knob button with the icon and the
// translated help key as tooltip, its popup, and the current text beside it
// over the rest of the cell. `onOpen` runs as the popup opens.
void DrawSettingsPicker(const char* idScope, const char* icon, const char* labelKey,
                        const std::vector<FilteredPopupItem>& items, char* filter, const char* emptyKey,
                        const std::string& currentText, const char* helpKey,
                        const std::function<void(const FilteredPopupItem&)>& choose,
                        std::function<void()> onOpen = {});

void DrawLanguagePicker();
void DrawStartupRoutePresetPicker();
void DrawAudioDriverPicker(const std::vector<AudioBackendInfo>& list);
void DrawAudioDevicePicker(const AudioBackendInfo& driver);
