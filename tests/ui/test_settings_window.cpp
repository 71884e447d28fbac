// The settings window and its pickers: choices and their immediate effects,
// values from settings.json kept in range, and a real-window screenshot.
#include <imgui.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio/piano_playback.h"
#include "core/localisation.h"
#include "core/platform/platform.h"
#include "core/settings.h"
#include "core/update_status.h"
#include "model/editor_state.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "model/routes_file.h"
#include "model/theme_palette.h"
#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "ui/imgui_compat.h"
#include "ui/main_window_state.h"
#include "ui/theme.h"
#include "ui/tools/settings_pickers.h"
#include "ui/tools/settings_window.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"
#include "widget_window.h"

namespace {

// Copies only the labels out of picker items, so whole lists can be compared with one EXPECT_EQ.
std::vector<std::string> Labels(const std::vector<FilteredPopupItem>& items)
{
    std::vector<std::string> labels;
    for (const FilteredPopupItem& item : items)
        labels.push_back(item.label);
    return labels;
}

std::vector<AudioBackendInfo> TwoDrivers()
{
    // Two backends: a default one with an empty id and two device entries, and one with three
    // device entries. Each device list starts with an empty-id entry, which the device picker
    // lists under the default-device text.
    AudioBackendInfo standard{"", "System Default", {{"", "", true, false}, {"Speakers", "Speakers", false, false}}};
    AudioBackendInfo alsa{"ALSA", "ALSA", {{"", "", true, false}, {"hw:0", "Card 0", true, false},
                                           {"hw:1", "Card 1", false, false}}};
    return {standard, alsa};
}

// The piano on SDL's disk driver, so a stop can be seen without a sound card.
class RunningPiano {
public:
    // Points SDL at its disk driver through environment variables before playback starts, so audio
    // goes to the given file and a stop can be seen without a sound card. started records whether
    // StartPianoPlayback reported Running; tests assert it before relying on playback.
    explicit RunningPiano(const std::filesystem::path& file)
    {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
        started = StartPianoPlayback("", "", 512, false) == PianoStart::Running;
    }
    // Stops playback first and then unsets both variables, so no later start in the same process
    // picks up the disk driver.
    ~RunningPiano()
    {
        StopPianoPlayback();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    bool started = false;
};

std::filesystem::path TempFile(const char* name)
{
    // Each name gets a fixed prefix in the system temp folder; each test removes its file once the
    // RunningPiano scope has ended.
    return std::filesystem::temp_directory_path() / (std::string("tarnwick-settings-") + name);
}

// [SECTION] Items, current texts and choices

TEST(SettingsPickers, LanguageAcceptsOnlyTableCodesAndAlwaysReloads)
{
    const KeyTexts keys; // and those of the tests after it
    // There are eight entries, so ids 0 to 7 are valid. Ids 8 and all-ones are past the table;
    // they return false and leave the stored code as it was.
    EXPECT_EQ(Labels(LanguagePickerItems()).size(), 8u);
    EXPECT_EQ(LanguagePickerItems()[6].id, 6u);
    // A code outside the table has an empty current text, even when it looks like a path.
    EXPECT_EQ(LanguageCurrentText("xx-YY"), "");
    EXPECT_EQ(LanguageCurrentText("../../etc"), "");

    AppSettings settings;
    settings.language = "de-DE";
    EXPECT_FALSE(ChooseLanguage(settings, 8));
    EXPECT_FALSE(ChooseLanguage(settings, ~uint64_t{0}));
    EXPECT_EQ(settings.language, "de-DE") << "no code outside the table is ever stored";

    // Choosing id 6 stores "fr-FR" and loads its texts at once, as the translated dark-theme label
    // shows.
    ASSERT_TRUE(ChooseLanguage(settings, 6));
    EXPECT_EQ(settings.language, "fr-FR");
    EXPECT_EQ(std::string(Tr("settings.theme.dark")), "Sombre");
    EXPECT_EQ(LanguageCurrentText("fr-FR"), "Français");
    // The language already in use is loaded again: a changed text comes back.
    CurrentTranslations()["settings.theme.dark"] = "changed";
    ASSERT_TRUE(ChooseLanguage(settings, 6));
    EXPECT_EQ(std::string(Tr("settings.theme.dark")), "Sombre");
    ASSERT_TRUE(ChooseLanguage(settings, 0));
    EXPECT_EQ(settings.language, "en-US");
}

// The current text says what start-up will load: the chosen preset, or, when
// it is not there ("Default" before one was saved), the recently used one
// that loads instead, or none.
TEST(SettingsPickers, StartupPresetShowsWhatStartUpLoads)
{
    // A temporary data home gives PresetsFolder a folder of its own, so the two preset files
    // written here reach no other test.
    const TemporaryDataHome dataHome;
    const KeyTexts keys;
    const std::filesystem::path folder = PresetsFolder();
    ASSERT_FALSE(folder.empty());
    std::filesystem::create_directories(folder);
    for (const char* name : {"Live", "Gig"})
        std::ofstream(folder / (std::string(name) + ".routes.json")) << R"({"routes": []})";
    // The {} placeholders are filled in order. The first pattern takes the chosen name. The second
    // takes the preset that loads and then the chosen name.
    CurrentTranslations()["settings.default_routes_missing"] = "none, not {}";
    CurrentTranslations()["settings.default_routes_missing_recent"] = "{}, not {}";
    struct Case {
        const char* chosen;
        std::vector<std::string> recent;
        const char* loads; // what start-up loads
        std::string shown;
    };
    // Nothing chosen shows none even with recent presets, and an existing choice loads as it is. A
    // missing "Default" with no recent presets shows none. With recent presets, the first one that
    // exists loads, so "Gone" is passed over for "Gig". A missing name other than "Default" falls
    // back too.
    const Case cases[] = {
        {"", {"Gig"}, "", Tr("common.none")},
        {"Live", {"Gig"}, "Live", "Live"},
        {"Default", {}, "", "none, not Default"},
        {"Default", {"Gone", "Gig", "Live"}, "Gig", "Gig, not Default"},
        {"Gone", {"Live"}, "Live", "Live, not Gone"},
    };
    for (const Case& c : cases) {
        AppSettings settings;
        settings.startupRoutePreset = c.chosen;
        EXPECT_EQ(StartupRoutesPresetToLoad(c.chosen, c.recent), c.loads) << c.chosen;
        EXPECT_EQ(StartupPresetCurrentText(settings, c.recent), c.shown) << c.chosen;
    }
    // Clears the patterns set above so later tests see none of them.
    ReplaceTranslations({});
    for (const char* name : {"Live", "Gig"})
        std::filesystem::remove(folder / (std::string(name) + ".routes.json"));

    // An item with id 0 stores its label. The none item, whose id is all ones, stores an empty
    // name.
    AppSettings settings;
    FilteredPopupItem live;
    live.label = "Live";
    live.id = 0;
    ChooseStartupPreset(settings, live);
    EXPECT_EQ(settings.startupRoutePreset, "Live");
    FilteredPopupItem none;
    none.label = Tr("common.none");
    none.id = ~uint64_t{0};
    ChooseStartupPreset(settings, none);
    EXPECT_EQ(settings.startupRoutePreset, "");
}

TEST(SettingsPickers, DriverChoiceKeepsOrEmptiesTheDeviceAndStopsThePiano)
{
    const std::vector<AudioBackendInfo> list = TwoDrivers();
    // The empty-id backend is listed under the translated default-driver text, and the other
    // backend under its name.
    EXPECT_EQ(Labels(AudioDriverItems(list)),
              (std::vector<std::string>{Tr("settings.audio_default_driver"), "ALSA"}));
    // A saved driver not in the list maps to index 0. An empty list shows the no-drivers text.
    EXPECT_EQ(ChosenAudioDriverIndex(list, "ALSA"), 1u);
    EXPECT_EQ(ChosenAudioDriverIndex(list, "JACK"), 0u) << "an unknown driver shows the first entry";
    EXPECT_EQ(AudioDriverCurrentText({}, "ALSA"), Tr("settings.audio_no_drivers"));

    AppSettings settings;
    settings.audioDriver = "ALSA";
    settings.audioDevice = "hw:1";
    {
        RunningPiano piano(TempFile("driver.raw"));
        ASSERT_TRUE(piano.started);
        // Choosing the driver already set returns false and leaves both the device and playback
        // alone. A different driver returns true, empties the device and stops the piano.
        EXPECT_FALSE(ChooseAudioDriver(settings, list, 1)) << "the driver already set";
        EXPECT_EQ(settings.audioDevice, "hw:1");
        EXPECT_TRUE(IsPianoPlaybackRunning());
        EXPECT_TRUE(ChooseAudioDriver(settings, list, 0));
        EXPECT_EQ(settings.audioDriver, "");
        EXPECT_EQ(settings.audioDevice, "") << "the new driver opens its default device";
        EXPECT_FALSE(IsPianoPlaybackRunning());
    }
    // Runs after the scope, once the destructor has stopped playback.
    std::filesystem::remove(TempFile("driver.raw"));
}

TEST(SettingsPickers, DeviceTextsAndChoice)
{
    const AudioBackendInfo alsa = TwoDrivers()[1];
    EXPECT_EQ(Labels(AudioDeviceItems(alsa)),
              (std::vector<std::string>{Tr("settings.audio_default_device"), "Card 0", "Card 1"}));
    // A saved id maps to its device name and an empty id to the default-device text. An id not in
    // the list shows the unavailable text.
    EXPECT_EQ(AudioDeviceCurrentText(alsa, "hw:1"), "Card 1");
    EXPECT_EQ(AudioDeviceCurrentText(alsa, ""), Tr("settings.audio_default_device"));
    EXPECT_EQ(AudioDeviceCurrentText(alsa, "usb:7"), Tr("settings.audio_device_unavailable"))
        << "a saved device that is not connected now";

    AppSettings settings;
    settings.audioDevice = "hw:0";
    {
        RunningPiano piano(TempFile("device.raw"));
        ASSERT_TRUE(piano.started);
        // Item 1 is "hw:0", which is already set, so nothing changes. Item 2 writes "hw:1",
        // returns true and stops the piano.
        EXPECT_FALSE(ChooseAudioDevice(settings, alsa, 1));
        EXPECT_TRUE(IsPianoPlaybackRunning());
        EXPECT_TRUE(ChooseAudioDevice(settings, alsa, 2));
        EXPECT_EQ(settings.audioDevice, "hw:1");
        EXPECT_FALSE(IsPianoPlaybackRunning());
    }
    std::filesystem::remove(TempFile("device.raw"));
}

TEST(SettingsPickers, BufferSizeOfTheFileShownAndReplaced)
{
    // The label is built from the number, so a size read from the file, such as 300, gets one too.
    EXPECT_EQ(AudioBufferSizeLabel(300), std::string("300 ") + Tr("settings.audio_frames"));
    EXPECT_EQ(Labels(AudioBufferSizeItems()).size(), 6u);
    AppSettings settings;
    settings.audioBufferSize = 300;
    {
        RunningPiano piano(TempFile("buffer.raw"));
        ASSERT_TRUE(piano.started);
        // Item 3 is 512. Choosing it replaces 300 and stops playback. Choosing it again returns
        // false, and so does index 6, which is past the six items.
        EXPECT_TRUE(ChooseAudioBufferSize(settings, 3));
        EXPECT_EQ(settings.audioBufferSize, 512u);
        EXPECT_FALSE(IsPianoPlaybackRunning());
        EXPECT_FALSE(ChooseAudioBufferSize(settings, 3)) << "the same size changes nothing";
        EXPECT_FALSE(ChooseAudioBufferSize(settings, 6));
    }
    std::filesystem::remove(TempFile("buffer.raw"));
}

TEST(SettingsPickers, FileValuesClampedForTheControls)
{
    // The loopback count is kept within 1 to 32, and the voice memory reset within 0 to 10000 ms.
    EXPECT_EQ(ClampedLoopbackCount(1000), 32);
    EXPECT_EQ(ClampedLoopbackCount(0), 1);
    EXPECT_EQ(ClampedLoopbackCount(-5), 1);
    EXPECT_EQ(ClampedLoopbackCount(4), 4);
    EXPECT_EQ(ClampedVoiceMemoryResetMs(-1), 0);
    EXPECT_EQ(ClampedVoiceMemoryResetMs(99999), 10000);
    // A NaN component falls back to that component of a new record's colour; the other components
    // are clamped into 0 to 1.
    const std::array<float, 3> color = ClampedAccentColor({std::nanf(""), 7.0f, -2.0f});
    EXPECT_EQ(color, (std::array<float, 3>{AppSettings().accentColor[0], 1.0f, 0.0f}));
}

// [SECTION] The window in headless frames

class SettingsWindowFrames : public ::testing::Test {
protected:
    // Before any path is taken: settings.json must never be the user's, nor
    // shared with test programs running beside this one.
    TemporaryDataHome dataHome;
    KeyTexts keys; // the tooltips are compared as their keys
    void SetUp() override
    {
        // Keeps the global settings so TearDown can restore whatever a test changed.
        saved = GlobalAppSettings;
        GetEditorState() = EditorState{};
        GetEditorState().settingsVisible = true;
        GetPresetLibrary() = PresetLibrary{}; // nothing listed from another test's folder
        SettingsWindow() = SettingsWindowState{};
        // Counting fakes replace backend enumeration and loopback sync, so tests can see how often
        // the window calls them without touching a device.
        SettingsServices().enumerateAudioBackends = [] {
            ++Enumerations();
            return TwoDrivers();
        };
        SettingsServices().syncLoopbackEndpoints = [] { ++Syncs(); };
        Enumerations() = 0;
        Syncs() = 0;
        // Each test starts with no update check and no tray, which the update and tray tests build
        // on.
        UpdateCheckState = UpdateCheckIdle;
        UpdateLatestVersion.clear();
        Tarnwick::Platform::SetSystemTrayAvailable(false);
    }
    void TearDown() override
    {
        // Services and hooks go back to empty records, so a fake set in one test is never called
        // by the next.
        GlobalAppSettings = saved;
        GetEditorState() = EditorState{};
        SettingsWindow() = SettingsWindowState{};
        SettingsServices() = SettingsWindowServices{};
        ShellHooks() = UiShellHooks{};
        UpdateCheckState = UpdateCheckIdle;
        Tarnwick::Platform::SetSystemTrayAvailable(false);
    }
    // These are function-local statics, so the capture-less lambdas in SetUp can reach the
    // counters; SetUp sets both to zero before each test.
    static int& Enumerations()
    {
        static int count = 0;
        return count;
    }
    static int& Syncs()
    {
        static int count = 0;
        return count;
    }
    // Tall enough that every section is on screen at once.
    static UiHarnessOptions Tall() { return UiHarnessOptions{ImVec2(1280.0f, 4000.0f)}; }

    // Prefers a control's "/face" probe item and falls back to the id itself. A missing item fails
    // the test and returns a point outside the window.
    ImVec2 FaceOf(const char* id)
    {
        const ProbeItem* face = FindProbeItem(std::string(id) + "/face");
        if (!face)
            face = FindProbeItem(id);
        EXPECT_NE(face, nullptr) << id;
        return face ? Centre(face->min, face->max) : ImVec2(-100, -100);
    }

    AppSettings saved;
};

TEST_F(SettingsWindowFrames, DriversListedOnceAndAgainOnlyOnRefresh)
{
    UiHarness ui(Tall());
    ui.draw = [] { DrawSettingsWindow(); };
    // Three frames with the window open enumerate the backends exactly once.
    ui.Step(3);
    EXPECT_EQ(Enumerations(), 1);
    ASSERT_NE(FindProbeItem("##audio_device"), nullptr) << "a device row while the list is not empty";
    // Hiding and showing the window keeps the listed backends; only the refresh button lists them
    // again.
    GetEditorState().settingsVisible = false;
    ui.Step(2);
    GetEditorState().settingsVisible = true;
    ui.Step(2);
    EXPECT_EQ(Enumerations(), 1) << "reopening the window lists nothing again";
    ui.Click(FaceOf("##refresh_audio_devices"));
    EXPECT_EQ(Enumerations(), 2);

    // An empty list: the driver row says so and no device row is drawn.
    SettingsServices().enumerateAudioBackends = [] { return std::vector<AudioBackendInfo>{}; };
    ui.Click(FaceOf("##refresh_audio_devices"));
    ui.Step();
    // With no backends, the driver row shows the no-drivers text and the device row is not drawn.
    EXPECT_EQ(FindProbeItem("##audio_driver")->label, Tr("settings.audio_no_drivers"));
    EXPECT_EQ(FindProbeItem("##audio_device"), nullptr);
}

TEST_F(SettingsWindowFrames, LoopbacksFollowTheKnobOnlyWhenReleased)
{
    GlobalAppSettings.numEndpoints = 1;
    UiHarness ui(Tall());
    ui.draw = [] { DrawSettingsWindow(); };
    ui.Step(2);
    // Presses on the knob and moves up 5 px per frame for six frames. The setting changes during
    // the drag, but the loopback sync waits for the release.
    const ImVec2 face = FaceOf("##num_loopbacks");
    ImGuiIO& io = ImGui::GetIO();
    ui.MoveMouse(face);
    io.MouseDown[0] = true;
    ui.Step();
    for (int i = 1; i <= 6; ++i) {
        io.MousePos = ImVec2(face.x, face.y - 5.0f * i);
        ui.Step();
    }
    EXPECT_GT(GlobalAppSettings.numEndpoints, 1) << "the drag changes the setting at once";
    EXPECT_EQ(Syncs(), 0) << "no endpoint is made while the knob is dragged";
    // The two frames after the release give exactly one sync.
    io.MouseDown[0] = false;
    ui.Step(2);
    EXPECT_EQ(Syncs(), 1);
    // A click without a change syncs nothing.
    ui.Click(FaceOf("##num_loopbacks"));
    EXPECT_EQ(Syncs(), 1);
}

TEST_F(SettingsWindowFrames, FileValuesOutsideTheRangesAreClampedOnlyWhenEdited)
{
    // Both values lie outside the control ranges, as a hand-edited settings.json could hold them.
    GlobalAppSettings.numEndpoints = 1000;
    GlobalAppSettings.voiceMemoryResetMs = -20;
    UiHarness ui(Tall());
    ui.draw = [] { DrawSettingsWindow(); };
    ui.Step(3);
    EXPECT_EQ(GlobalAppSettings.numEndpoints, 1000) << "nothing is written without an edit";
    // The knob starts from the value in use, 32: a short drag down stays near it.
    const ImVec2 face = FaceOf("##num_loopbacks");
    // Dragging down 12 px starts from the clamped 32, not from the stored 1000, so the value lands
    // between 20 and 31.
    ui.Drag(face, ImVec2(face.x, face.y + 12.0f));
    EXPECT_GE(GlobalAppSettings.numEndpoints, 20);
    EXPECT_LT(GlobalAppSettings.numEndpoints, 32);
    // Shift+click resets to the default: stored in range.
    ui.HoldMods({false, true});
    ui.Click(FaceOf("##voice_memory_reset_ms"));
    ui.HoldMods({});
    EXPECT_EQ(GlobalAppSettings.voiceMemoryResetMs.load(), 3000);
}

TEST_F(SettingsWindowFrames, WindowBehaviourNeedsATray)
{
    // SetUp leaves no tray, so clicking this box must leave it false.
    GlobalAppSettings.hideOnStartup = false;
    UiHarness ui(Tall());
    ui.draw = [] { DrawSettingsWindow(); };
    ui.Step(2);
    ASSERT_TRUE(ui.ClickItem("##hide_on_startup"));
    EXPECT_FALSE(GlobalAppSettings.hideOnStartup) << "disabled without a tray";
    // Greyed, the options say why there is no tray.
    using Tarnwick::Platform::TrayMissingReason;
    const std::pair<TrayMissingReason, const char*> reasons[] = {
        {TrayMissingReason::NoDesktopTray, "settings.tray_missing_no_tray"},
        {TrayMissingReason::NoDisplay, "settings.tray_missing_no_display"},
        {TrayMissingReason::Unknown, "settings.tray_missing_unknown"},
    };
    // For each missing-tray reason, the three window options show that reason's key in their
    // tooltips.
    for (const auto& [reason, key] : reasons) {
        Tarnwick::Platform::SetTrayMissingReason(reason);
        for (const char* id : {"##hide_on_startup", "##minimize_to_tray", "##minimize_to_tray_on_close"}) {
            ASSERT_TRUE(ui.HoverItem(id));
            ui.Step();
            EXPECT_EQ(ui.TooltipOf(id), key) << id;
        }
    }
    // With a tray, the option shows its own help and its clicks store true.
    Tarnwick::Platform::SetSystemTrayAvailable(true);
    ASSERT_TRUE(ui.HoverItem("##hide_on_startup"));
    ui.Step();
    EXPECT_EQ(ui.TooltipOf("##hide_on_startup"), "settings.hide_on_startup_help");
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##hide_on_startup"));
    EXPECT_TRUE(GlobalAppSettings.hideOnStartup);
    ASSERT_TRUE(ui.ClickItem("##minimize_to_tray_on_close"));
    EXPECT_TRUE(GlobalAppSettings.minimizeToTrayOnClose);
}

TEST_F(SettingsWindowFrames, InANarrowWindowTheLabelsGiveWayAndEveryControlCanBeReached)
{
    struct Case {
        float width;
        bool scrolls; // sideways, to controls that do not fit
    } cases[] = {
        {340.0f, false}, // a little above its minimum width: the labels are cut
        {200.0f, true},  // narrower than the controls and their labels' first letters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        UiHarness ui(UiHarnessOptions{ImVec2(c.width, 4000.0f)});
        ui.draw = [] { DrawSettingsWindow(); };
        ui.Step(3);
        ImVec2 min, max;
        // The window must fit the frame width. WindowReachableRight gives the right edge reachable
        // by scrolling, which is past the window's edge only when sideways scrolling is needed.
        ASSERT_TRUE(FindWindowRect("###settings", min, max));
        ASSERT_LE(max.x - min.x, c.width);
        const float reach = WindowReachableRight("###settings");
        EXPECT_EQ(reach > max.x + 0.5f, c.scrolls);
        int controls = 0;
        // Every probed item's right edge must be reachable. Counting two known controls keeps the
        // loop from passing on a frame that drew none.
        for (const ProbeItem& item : Probe().items) {
            EXPECT_LE(item.max.x, reach + 0.5f) << item.id << " cannot be reached";
            controls += item.id == "##hide_on_startup" || item.id == "##language";
        }
        EXPECT_GE(controls, 1);
    }
}

TEST_F(SettingsWindowFrames, CheckNowStartsACheckAndShowsItsState)
{
    int starts = 0;
    // The fake marks a check as running, as a start would, so the button's disabled state shows in
    // the next frame.
    ShellHooks().startUpdateCheck = [&] {
        ++starts;
        UpdateCheckState = UpdateCheckChecking;
    };
    UiHarness ui(Tall());
    ui.draw = [] { DrawSettingsWindow(); };
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##update_status"), nullptr) << "nothing while no check ran";
    ui.Click(FaceOf("##check_for_updates_now"));
    EXPECT_EQ(starts, 1);
    ui.Step();
    EXPECT_EQ(FindProbeItem("##update_status")->label, "update.checking");
    ui.Click(FaceOf("##check_for_updates_now"));
    EXPECT_EQ(starts, 1) << "disabled while a check runs";

    // Each finished state shows its own status. The available state formats the latest version
    // into its text, so that version is set before the loop.
    struct Case {
        int32_t state;
        std::string status;
    } cases[] = {{UpdateCheckUpToDate, "update.up_to_date"},
                 {UpdateCheckFailed, "update.check_failed"},
                 {UpdateCheckUpdateAvailable, TrFormat("update.available", "9.9.9")}};
    UpdateLatestVersion = "9.9.9";
    for (const Case& c : cases) {
        UpdateCheckState = c.state;
        ui.Step();
        ASSERT_NE(FindProbeItem("##update_status"), nullptr);
        EXPECT_EQ(FindProbeItem("##update_status")->label, c.status);
    }
    // After a finished state the button takes clicks again.
    ui.Click(FaceOf("##check_for_updates_now"));
    EXPECT_EQ(starts, 2) << "enabled again after a check";
}

TEST_F(SettingsWindowFrames, StartAtLoginShowsTheEntryEveryFrame)
{
    bool entry = false;
    std::vector<bool> writes;
    // The fake entry stands in for the login entry: the query returns it and a write sets it.
    ShellHooks().isAutostartEnabled = [&](std::string_view name) {
        EXPECT_EQ(name, "Tarnwick");
        return entry;
    };
    ShellHooks().setAutostartEnabled = [&](std::string_view, bool enabled) {
        writes.push_back(enabled);
        entry = enabled;
        return true;
    };
    UiHarness ui(Tall());
    ui.draw = [] { DrawSettingsWindow(); };
    ui.Step(2);
    ASSERT_TRUE(ui.ClickItem("##start_at_login"));
    EXPECT_EQ(writes, std::vector<bool>{true});
    // The entry is turned off outside the window. Because the window reads it every frame, the
    // next click turns it on and writes true again.
    entry = false; // removed outside the program
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##start_at_login"));
    EXPECT_EQ(writes, (std::vector<bool>{true, true})) << "the toggle showed the removed entry as off";
}

TEST_F(SettingsWindowFrames, ThemeAndAccentRebuildThePalette)
{
    // Starts from theme 0 with an accent that differs from a new record's.
    GlobalAppSettings.uiTheme = 0;
    GlobalAppSettings.accentColor = {0.1f, 0.9f, 0.2f};
    UiHarness ui(Tall());
    ui.draw = [] { DrawSettingsWindow(); };
    ui.Step(2);
    ui.Click(FaceOf("##settings_theme"));
    ui.Step();
    const ProbeItem* light = FindProbeItem("##filtered_item_1");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->label, Tr("settings.theme.light"));
    // Choosing item 1, the light theme, stores 1 and rebuilds the palette in the same frame.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1"));
    EXPECT_EQ(GlobalAppSettings.uiTheme, 1);
    EXPECT_EQ(ThemePalette()[ThemeColor_Surface], LightThemeTable()[ThemeColor_Surface]) << "rebuilt at once";

    ui.Step();
    // Reset restores a new record's accent exactly, and the palette accent takes its first two
    // components unchanged.
    ui.Click(FaceOf("##reset_accent_color"));
    EXPECT_EQ(GlobalAppSettings.accentColor, AppSettings().accentColor) << "exactly a new record's colour";
    const ImVec4 accent = PaletteColor(ThemeColor_Accent);
    EXPECT_EQ(accent.x, AppSettings().accentColor[0]);
    EXPECT_EQ(accent.y, AppSettings().accentColor[1]);
}

TEST_F(SettingsWindowFrames, StartupPresetPopupListsAPresetSavedAMomentAgo)
{
    UiHarness ui(Tall());
    ui.draw = [] { DrawSettingsWindow(); };
    GlobalAppSettings.startupRoutePreset = "";
    ui.Step(2);
    // The preset file is written after the window has drawn, so the popup must read the folder
    // when it opens to list it as item 1.
    const std::filesystem::path folder = PresetsFolder();
    ASSERT_FALSE(folder.empty());
    std::ofstream(folder / "Evening.routes.json") << R"({"routes": []})";
    ui.Click(FaceOf("##startup_route_presets"));
    ui.Step();
    const ProbeItem* row = FindProbeItem("##filtered_item_1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->label, "Evening");
    ASSERT_TRUE(ui.ClickItem("##filtered_item_1"));
    EXPECT_EQ(GlobalAppSettings.startupRoutePreset, "Evening");
    std::filesystem::remove(folder / "Evening.routes.json");
}

TEST_F(SettingsWindowFrames, SettingsWithoutAControlRoundTripUnchanged)
{
    // Writes a file with options that have no control and with out-of-range values, then loads it,
    // draws four frames and saves. Every value must come back as written.
    const std::filesystem::path file = GetAppDataDirectory() / "settings.json";
    std::ofstream(file) << R"({"settings": {"audioExclusiveMode": true, "internalClockBpmLocked": true,
        "forceLegacyMidi": true, "numEndpoints": 40, "audioBufferSize": 300, "uiTheme": 1}})";
    LoadAppSettings();
    {
        UiHarness ui(Tall());
        ui.draw = [] { DrawSettingsWindow(); };
        ui.Step(4);
    }
    ASSERT_TRUE(SaveAppSettings());
    nlohmann::json saved = nlohmann::json::parse(std::ifstream(file))["settings"];
    EXPECT_EQ(saved["audioExclusiveMode"], true);
    EXPECT_EQ(saved["internalClockBpmLocked"], true);
    EXPECT_EQ(saved["forceLegacyMidi"], true);
    // 40 is past the knob's 32 yet is saved as 40, because the clamping only feeds the control.
    EXPECT_EQ(saved["numEndpoints"], 40) << "clamped for the knob, not rewritten";
    EXPECT_EQ(saved["audioBufferSize"], 300);
    std::filesystem::remove(file);
}

// [SECTION] A real window

// The settings window alone in a real window 760 px wide, in English, with
// the state `setUp` sets: the screenshot of its third frame, kept as
// build/screenshots/<name>.png. Empty with skipReason set where no window can
// be had. The settings and the window's state are put back after.
ScreenshotInfo ShootSettingsWindow(const char* name, int height, const std::function<void()>& setUp,
                                   std::string& skipReason)
{
    // Copies the settings before opening the window. A failed open returns early, before any state
    // is changed.
    const AppSettings saved = GlobalAppSettings;
    RealWindow window;
    if (!window.Open(760, height)) {
        skipReason = window.skipReason;
        return {};
    }
    KeepLoadedLibrariesLoaded();
    GetEditorState() = EditorState{};
    GetEditorState().settingsVisible = true;
    SettingsWindow() = SettingsWindowState{};
    SettingsServices().enumerateAudioBackends = [] { return TwoDrivers(); };
    const EnglishTexts english;
    setUp();
    // Pins the window to the top left at 760 px by the given height each frame, so the screenshot
    // holds the whole window.
    auto draw = [height] {
        // The whole frame, once the window has taken its first-use place.
        ImGui::SetWindowPos("###settings", ImVec2(0, 0));
        ImGui::SetWindowSize("###settings", ImVec2(760, float(height)));
        DrawSettingsWindow();
    };
    // Two plain frames come first, so the screenshot's frame is the third.
    window.Frame(draw);
    window.Frame(draw);
    const ScreenshotInfo shot = window.Screenshot(name, draw);
    KeepLoadedLibrariesLoaded();
    SettingsServices() = SettingsWindowServices{};
    SettingsWindow() = SettingsWindowState{};
    GetEditorState() = EditorState{};
    GlobalAppSettings = saved;
    return shot;
}

TEST(SettingsWindowScreenshot, EverySectionIsDrawn)
{
    std::string skipReason;
    const ScreenshotInfo shot = ShootSettingsWindow(
        "SettingsWindow", 1620,
        [] {
            GlobalAppSettings.audioDriver = "ALSA";
            GlobalAppSettings.audioDevice = "hw:0";
            GlobalAppSettings.startupRoutePreset = "Evening";
        },
        skipReason);
    // A machine with no window skips the test instead of failing it.
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    ASSERT_TRUE(shot.written) << shot.path;
    EXPECT_TRUE(std::filesystem::exists(shot.path));
    // More than 20 distinct colours rules out a blank frame.
    EXPECT_GT(shot.distinctColours, 20) << "text, knobs and section bars, not a blank frame";
}

// No "Default" preset, "Gig" used last: the start-up routes row names what
// will load; with no tray the window options are greyed.
TEST(SettingsWindowScreenshot, StartupRoutesNameThePresetThatLoads)
{
    // A data home of its own, so the Gig preset is seen only by this test.
    const TemporaryDataHome dataHome;
    const std::filesystem::path folder = PresetsFolder();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "Gig.routes.json") << R"({"routes": []})";
    std::string skipReason;
    const ScreenshotInfo shot = ShootSettingsWindow(
        "SettingsStartupRoutesFallback", 720,
        [] {
            GetEditorState().recentRoutePresets = {"Gig"};
            GlobalAppSettings.startupRoutePreset = "Default";
            Tarnwick::Platform::SetSystemTrayAvailable(false);
            // EnglishTexts is in force before setUp runs, so the fallback text is compared in
            // English.
            EXPECT_EQ(StartupPresetCurrentText(GlobalAppSettings, GetEditorState().recentRoutePresets),
                      "Gig (last used; no preset \"Default\")");
        },
        skipReason);
    // Removes the preset before any skip, so a skipped run leaves no file behind.
    std::filesystem::remove(folder / "Gig.routes.json");
    if (!skipReason.empty())
        GTEST_SKIP() << skipReason;
    EXPECT_TRUE(shot.written) << shot.path;
    EXPECT_GT(shot.distinctColours, 20);
}

} // namespace
