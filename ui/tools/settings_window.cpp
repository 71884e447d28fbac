// The settings window.
//
// [SECTION] State and clamping
// [SECTION] Rows and tables
// [SECTION] Sections: application, appearance, voice splitting, audio, MIDI
// [SECTION] DrawSettingsWindow
#include "ui/tools/settings_window.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/localisation.h"
#include "core/platform/platform.h"
#include "core/settings.h"
#include "core/update_status.h"
#include "midi/loopback_endpoints.h"
#include "model/editor_state.h"
#include "model/preset_library.h"
#include "ui/badges.h"
#include "ui/icons.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/knob.h"
#include "ui/knob_grid.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/text_wrap.h"
#include "ui/theme.h"
#include "ui/tools/settings_pickers.h"
#include "ui/ui_probe.h"
#include "ui/update_link.h"
#include "ui/window_sizes.h"

// [SECTION] State and clamping

SettingsWindowState& SettingsWindow()
{
    static SettingsWindowState state;
    return state;
}

SettingsWindowServices& SettingsServices()
{
    static SettingsWindowServices services;
    return services;
}

int ClampedLoopbackCount(int numEndpoints)
{
    return std::clamp(numEndpoints, 1, 32);
}

int ClampedVoiceMemoryResetMs(int milliseconds)
{
    return std::clamp(milliseconds, 0, 10000);
}

std::array<float, 3> ClampedAccentColor(const std::array<float, 3>& color)
{
    const std::array<float, 3> fallback = AppSettings().accentColor;
    std::array<float, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = std::isnan(color[i]) ? fallback[i] : std::clamp(color[i], 0.0f, 1.0f);
    return out;
}

namespace {

constexpr const char* kProductName = "Tarnwick";

// [SECTION] Rows and tables

// A two-column table of labels and controls with outer padding. The
// controls are what the window is for: the labels give way first, from
// 220 px whatever the scale down to their first few letters (cut, whole in
// their tooltips), and the controls keep room for a picker's button and the
// first letters of its value. Only a window narrower than that scrolls
// sideways to them.
constexpr float kLabelWidth = 220.0f;

float NarrowestLabelWidth()
{
    return std::min(kLabelWidth, 6 * ImGui::GetFontSize());
}

float NarrowestControlsWidth()
{
    return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.x + 6 * ImGui::GetFontSize();
}

float LeastTableWidth()
{
    return NarrowestLabelWidth() + NarrowestControlsWidth() + 4 * ImGui::GetStyle().CellPadding.x;
}

bool BeginSettingsTable(const char* id)
{
    const float least = LeastTableWidth();
    const float available = ImGui::GetContentRegionAvail().x;
    const float width = available < least ? least : 0.0f;
    if (!ImGui::BeginTable(id, 2, ImGuiTableFlags_PadOuterX, ImVec2(width, 0.0f)))
        return false;
    const float label = std::clamp(std::max(available, least) - (least - NarrowestLabelWidth()),
                                   NarrowestLabelWidth(), kLabelWidth);
    ImGui::TableSetupColumn(Tr("settings.title"), ImGuiTableColumnFlags_WidthFixed, label);
    ImGui::TableSetupColumn(Tr("settings.property"), ImGuiTableColumnFlags_WidthStretch);
    return true;
}

void Row(const char* labelKey)
{
    ImGui::TableNextRow();
    PropertyRowLabel(labelKey);
}

void EmptyLabelRow()
{
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TableNextColumn();
}

const char* TrayMissingKey(Tarnwick::Platform::TrayMissingReason reason)
{
    using Tarnwick::Platform::TrayMissingReason;
    switch (reason) {
    case TrayMissingReason::NoDesktopTray: return "settings.tray_missing_no_tray";
    case TrayMissingReason::NoDisplay: return "settings.tray_missing_no_display";
    default: return "settings.tray_missing_unknown";
    }
}

void Toggle(const char* id, bool* value, bool shiftValue, const char* helpKey)
{
    ToggleKnob(id, value, shiftValue);
    ItemTooltip(Tr(helpKey));
}

// A knob shows its value while it is turned; at rest the help.
void KnobHelpTooltip(const char* key)
{
    if (!ImGui::IsItemActive())
        ItemTooltip(Tr(key));
}

void StatusText(const char* key)
{
    ImGui::AlignTextToFramePadding();
    WrappedText(Tr(key));
    ProbeReport("##update_status", key);
}

void DrawCheckNowRow()
{
    const bool checking = UpdateCheckState == UpdateCheckChecking;
    ImGui::BeginDisabled(checking);
    const bool clicked = CompactKnobButton("##check_for_updates_now", IconRefresh, false);
    ItemTooltip(Tr("settings.check_for_updates_now"));
    ImGui::EndDisabled();
    if (clicked && !checking && ShellHooks().startUpdateCheck)
        ShellHooks().startUpdateCheck();
    if (UpdateCheckState == UpdateCheckIdle)
        return;
    ImGui::SameLine();
    switch (UpdateCheckState) {
    case UpdateCheckChecking:
        StatusText("update.checking");
        break;
    case UpdateCheckUpToDate:
        StatusText("update.up_to_date");
        break;
    case UpdateCheckFailed:
        StatusText("update.check_failed");
        break;
    case UpdateCheckUpdateAvailable: {
        ImGui::AlignTextToFramePadding();
        const std::string text = TrFormat("update.available", UpdateLatestVersion);
        UpdateAvailableLink("##settings_update_available", text.c_str());
        ProbeReport("##update_status", text.c_str());
        break;
    }
    default:
        break;
    }
}

// [SECTION] Sections: application, appearance, voice splitting, audio, MIDI

void DrawApplicationSection(AppSettings& s)
{
    BeginPanel("SettingsApplicationChild");
    SeparatorTitle(Tr("settings.startup"));
    if (BeginSettingsTable("Startup Settings")) {
        Row("settings.language");
        DrawLanguagePicker();
        Row("settings.start_at_login");
        // The entry file is the only record: read every frame, so a change
        // made outside the program shows at once.
        const UiShellHooks& hooks = ShellHooks();
        bool autostart = hooks.isAutostartEnabled && hooks.isAutostartEnabled(kProductName);
        if (ToggleKnob("##start_at_login", &autostart, false) && hooks.setAutostartEnabled)
            hooks.setAutostartEnabled(kProductName, autostart);
        ItemTooltip(Tr("settings.start_at_login_help"));
        Row("settings.hide_welcome");
        Toggle("##hide_welcome_on_startup", &s.hideWelcomeOnStartup, false, "settings.hide_welcome_help");
        ImGui::EndTable();
    }

    SeparatorTitle(Tr("settings.updates"));
    if (BeginSettingsTable("Update Settings")) {
        Row("settings.check_for_updates_on_startup");
        Toggle("##check_for_updates_on_startup", &s.checkForUpdatesOnStartup, true,
               "settings.check_for_updates_on_startup_help");
        EmptyLabelRow();
        DrawCheckNowRow();
        ImGui::EndTable();
    }

    SeparatorTitle(Tr("settings.routing"));
    if (GetPresetLibrary().startupPresetItemsNeedRefresh)
        RefreshStartupRoutesPresetItems();
    if (BeginSettingsTable("Routing Settings")) {
        Row("settings.default_routes");
        DrawStartupRoutePresetPicker();
        ImGui::EndTable();
    }

    SeparatorTitle(Tr("settings.window_behavior"));
    // These act only through the tray icon; greyed, they say why there is none.
    const bool tray = Tarnwick::Platform::IsSystemTrayAvailable();
    const char* missingKey = tray ? nullptr : TrayMissingKey(Tarnwick::Platform::GetTrayMissingReason());
    ImGui::BeginDisabled(!tray);
    if (BeginSettingsTable("Window Behavior Settings")) {
        Row("settings.hide_on_startup");
        Toggle("##hide_on_startup", &s.hideOnStartup, false, missingKey ? missingKey : "settings.hide_on_startup_help");
        Row("settings.hide_on_minimize");
        Toggle("##minimize_to_tray", &s.minimizeToTray, false,
               missingKey ? missingKey : "settings.hide_on_minimize_help");
        Row("settings.hide_on_close");
        Toggle("##minimize_to_tray_on_close", &s.minimizeToTrayOnClose, false,
               missingKey ? missingKey : "settings.hide_on_close_help");
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
    EndPanel();
}

void DrawAccentColorRow(AppSettings& s)
{
    const ImVec4 accent = PaletteColor(ThemeColor_Accent);
    if (CompactKnobButton("##accent_color", IconPalette, false, &accent))
        ImGui::OpenPopup("##accent_color_picker");
    ItemTooltip(Tr("settings.accent_color_tooltip"));
    if (ImGui::BeginPopup("##accent_color_picker")) {
        std::array<float, 3> color = ClampedAccentColor(s.accentColor);
        if (ImGui::ColorEdit3("##accent_color", color.data())) {
            s.accentColor = color;
            BuildTheme();
        }
        ImGui::EndPopup();
    }
    ImGui::SameLine();
    if (CompactKnobButton("##reset_accent_color", IconReset, false)) {
        s.accentColor = AppSettings().accentColor;
        BuildTheme();
    }
    ItemTooltip(Tr("settings.reset_accent_color_tooltip"));
}

void DrawAppearanceSection(AppSettings& s)
{
    BeginPanel("SettingsAppearanceChild");
    if (BeginSettingsTable("Appearance Settings")) {
        Row("settings.theme");
        DrawSettingsPicker("settings_theme", IconPalette, "settings.theme", ThemePickerItems(),
                           SettingsWindow().themeFilter, "", ThemeCurrentText(s.uiTheme), "settings.theme_help",
                           [&](const FilteredPopupItem& item) { ChooseTheme(s, item.id); });
        Row("settings.ui_scale");
        // The frame driver applies a new scale on the next frame.
        float scale = std::isfinite(s.uiScale) ? std::clamp(s.uiScale, 0.5f, 2.0f) : 1.0f;
        if (KnobFloat("##ui_scale", &scale, "%.2fx", KnobSize_Compact, {}, 0.5f, 2.0f, 0.0f, 1.0f))
            s.uiScale = scale;
        KnobHelpTooltip("settings.ui_scale_help");
        Row("settings.accent_color");
        DrawAccentColorRow(s);
        ImGui::EndTable();
    }
    EndPanel();
}

void DrawVoiceSplittingSection(AppSettings& s)
{
    BeginPanel("SettingsVoiceSplittingChild");
    if (BeginSettingsTable("Voice Splitting Settings")) {
        Row("settings.memory_reset");
        int ms = ClampedVoiceMemoryResetMs(s.voiceMemoryResetMs);
        if (KnobInt("##voice_memory_reset_ms", &ms, 0, 10000, "%d ms", KnobSize_Compact, 3000))
            s.voiceMemoryResetMs = ms; // the MIDI worker reads it at its next event
        KnobHelpTooltip("settings.memory_reset_help");
        ImGui::EndTable();
    }
    EndPanel();
}

void DrawAudioSection(AppSettings& s)
{
    SettingsWindowState& state = SettingsWindow();
    // Listing opens every driver (and stops the piano, as SDL2 has one audio
    // driver at a time): done once, and again only on request.
    if (!state.audioBackendListLoaded) {
        state.audioBackendList = SettingsServices().enumerateAudioBackends();
        state.audioBackendListLoaded = true;
    }
    const std::vector<AudioBackendInfo>& list = state.audioBackendList;
    BeginPanel("SettingsAudioChild");
    if (BeginSettingsTable("Audio Playback Settings")) {
        Row("settings.audio_driver");
        DrawAudioDriverPicker(list);
        if (!list.empty()) {
            Row("settings.audio_device");
            DrawAudioDevicePicker(list[ChosenAudioDriverIndex(list, s.audioDriver)]);
        }
        Row("settings.audio_buffer_size");
        DrawSettingsPicker("audio_buffer_size", IconSliders, "settings.audio_buffer_size", AudioBufferSizeItems(),
                           state.bufferSizeFilter, "", AudioBufferSizeLabel(s.audioBufferSize),
                           "settings.audio_buffer_size_help",
                           [&](const FilteredPopupItem& item) { ChooseAudioBufferSize(s, item.id); });
        EmptyLabelRow();
        const bool refresh = CompactKnobButton("##refresh_audio_devices", IconRefresh, false);
        ItemTooltip(Tr("settings.audio_refresh_devices_tooltip"));
        ImGui::EndTable();
        if (refresh)
            state.audioBackendList = SettingsServices().enumerateAudioBackends();
    }
    EndPanel();
}

void DrawMidiSection(AppSettings& s)
{
    BeginPanel("SettingsMidiChild");
    if (BeginSettingsTable("MIDI Settings")) {
        Row("settings.num_loopbacks");
        int count = ClampedLoopbackCount(s.numEndpoints);
        const bool changed = KnobInt("##num_loopbacks", &count, 1, 32, "%d", KnobSize_Compact, 1);
        if (changed)
            s.numEndpoints = count;
        // The endpoints follow once the knob is let go (or a typed value is
        // entered), not at every step of a drag.
        if (ImGui::IsItemDeactivatedAfterEdit() || (changed && !ImGui::IsItemActive())) {
            void (*sync)() = SettingsServices().syncLoopbackEndpoints;
            (sync ? sync : Midi::SyncLoopbackEndpoints)();
        }
        KnobHelpTooltip("settings.num_loopbacks_help");
        ImGui::EndTable();
    }
    EndPanel();
}

} // namespace

// [SECTION] DrawSettingsWindow

void DrawSettingsWindow()
{
    EditorState& editor = GetEditorState();
    if (!editor.settingsVisible)
        return;
    SetNextWindowFirstUseSize(640.0f, 480.0f);
    const std::string title = MakeWindowTitle(IconSettings, "window.settings", "settings");
    SetNextWindowHome(WindowHome::Left, title.c_str());
    // Sideways scrolling only where the window (as wide as in the last
    // frame) is narrower than its measured minimum: the tables' controls.
    ImVec2 was, wasMax;
    const ImGuiStyle& style = ImGui::GetStyle();
    const bool narrow =
        FindWindowRect("###settings", was, wasMax) && wasMax.x - was.x < MeasuredHomeMinimum("###settings").width;
    const bool shown =
        ImGui::Begin(title.c_str(), &editor.settingsVisible, narrow ? ImGuiWindowFlags_HorizontalScrollbar : 0);
    if (shown) {
        WindowHelpIcon("window.settings_help");
        AppSettings& s = GlobalAppSettings;
        const bool application = SectionHeader("settings_application", IconRocket, Tr("settings.application"), true);
        // The window needs the first section's header and its first rows,
        // as wide as the tables' controls beside their labels' first letters
        // (in their panels' padding).
        SetCurrentWindowHomeMinimumBelow(HomeMinimumTop(), 4 * ImGui::GetFrameHeightWithSpacing(),
                                         WindowWidthAround(LeastTableWidth() + 2 * style.WindowPadding.x));
        if (application)
            DrawApplicationSection(s);
        if (SectionHeader("settings_appearance", IconSliders, Tr("settings.appearance"), true))
            DrawAppearanceSection(s);
        if (SectionHeader("settings_voice_splitting", IconMusic, Tr("settings.voice_splitting"), true))
            DrawVoiceSplittingSection(s);
        if (SectionHeader("settings_audio", IconVolume, Tr("settings.audio_playback"), true))
            DrawAudioSection(s);
        if (SectionHeader("settings_midi", IconMusic, Tr("settings.midi"), true))
            DrawMidiSection(s);
    }
    ImGui::End();
}
