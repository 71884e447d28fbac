// The arpeggiator preset bar in headless frames with a temporary data folder:
// load, save, open folder, copy, paste and initialize.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "model/processor_json.h"
#include "support/temp_home.h"
#include "ui/editors/arpeggiator_preset_bar.h"
#include "ui/editors/arpeggiator_step_editor.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"

namespace {

// Each test gets its own temporary data folder from TempHome, but the bar's state is one for the
// whole program, so it is reset on both sides of every test, and its open-folder hook is swapped
// out so that no file manager starts.
class ArpeggiatorPresetBarTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        ArpeggiatorPresetBar() = ArpeggiatorPresetBarState{};
        // Records the path asked for and reports success, so a test can check which folder would
        // have been shown.
        ArpeggiatorPresetBar().openFolder = [this](const std::filesystem::path& path) {
            opened = path;
            return true;
        };
    }
    void TearDown() override
    {
        // Reset before the home is removed, so the next test never starts with this test's
        // entries, name or metadata.
        ArpeggiatorPresetBar() = ArpeggiatorPresetBarState{};
        TempHome::TearDown();
    }

    std::filesystem::path PresetsDir() const { return DataDir() / "presets"; }
    void Draw(UiHarness& ui, ArpeggiatorSettings& settings, bool steps = false)
    {
        // The lambda keeps `settings` by reference, so it must live as long as `ui` draws with it;
        // a later Draw replaces the callback.
        ui.draw = InTestWindow([&settings, steps] {
            DrawArpeggiatorPresetBar(settings, "processor_1");
            if (steps)
                DrawArpeggiatorStepsSection(settings);
        });
        // Two frames, so the probe holds the bar's items before any click looks them up.
        ui.Step(2);
    }
    bool ClickButton(UiHarness& ui, const std::string& id)
    {
        // A button is found by its "<id>/face" record of the last frame; false when it was not
        // drawn, so callers assert on it.
        ImVec2 centre;
        if (!ui.ItemCentre(id + "/face", centre))
            return false;
        ui.Click(centre);
        return true;
    }
    // Opens the load popup and clicks the row showing `name`.
    bool ChooseInLoadPopup(UiHarness& ui, const std::string& name)
    {
        if (!ClickButton(ui, "##filtered_popup_button"))
            return false;
        // The popup opens on the click and its rows are drawn only in the next frame.
        ui.Step();
        for (const ProbeItem& item : Probe().items)
            if (item.id.rfind("##filtered_item_", 0) == 0 && item.label == name) {
                // Clicks the middle of the row's rectangle.
                ui.Click(ImVec2((item.min.x + item.max.x) / 2, (item.min.y + item.max.y) / 2));
                return true;
            }
        return false;
    }
    void SaveAs(UiHarness& ui, const char* name)
    {
        // Emptied first, because after a load the form proposes the loaded name and the typed text
        // would be added to it.
        ArpeggiatorPresetBar().nameBuffer[0] = '\0';
        ASSERT_TRUE(ClickButton(ui, "##arp_save"));
        ui.Step(2);
        // The name field must be on screen before typing, or the text would go nowhere.
        ASSERT_NE(FindProbeItem("##preset_name"), nullptr);
        ui.TypeText(name);
        ui.Step();
        ASSERT_TRUE(ClickButton(ui, "##preset_save_button"));
        ui.Step();
    }

    std::filesystem::path opened;
};

} // namespace

TEST_F(ArpeggiatorPresetBarTest, PasteIsDisabledUntilCopyThenCopiesBetweenEditors)
{
    UiHarness ui;
    ArpeggiatorSettings first, second;
    first.stepCount = 6;
    first.ResizeSteps(0);
    first.stepOffsets[5] = -5;
    second.swingPercent = 30;
    ArpeggiatorSettings* shown = &second;
    // One bar draws whichever settings `shown` points to, so a copy made while showing `first` is
    // pasted while showing `second`.
    ui.draw = InTestWindow([&] { DrawArpeggiatorPresetBar(*shown, "processor_1"); });
    ui.Step(2);
    ASSERT_TRUE(ClickButton(ui, "##arp_paste"));
    EXPECT_EQ(second.swingPercent, 30) << "nothing was copied yet";

    shown = &first;
    ui.Step();
    ASSERT_TRUE(ClickButton(ui, "##arp_copy"));
    shown = &second;
    ui.Step();
    ASSERT_TRUE(ClickButton(ui, "##arp_paste"));
    // The copy covers everything, including the six steps and the offset of -5 on step 5.
    EXPECT_EQ(second, first);
}

// Sixteen steps of offset 3 in Chord mode on channel 1 become four steps 0, 4, 7, 12 at full gate,
// mode Up, and all sixteen channels (0xFFFF).
TEST_F(ArpeggiatorPresetBarTest, InitializeLeavesFourStepsOfAMajorChord)
{
    UiHarness ui;
    ArpeggiatorSettings s;
    s.stepCount = 16;
    s.ResizeSteps(0);
    s.stepOffsets.assign(16, 3);
    s.mode = ArpeggiatorMode::Chord;
    s.channelMask = 1;
    Draw(ui, s);
    ASSERT_TRUE(ClickButton(ui, "##arp_initialize"));
    EXPECT_EQ(s.stepCount, 4u);
    EXPECT_EQ(s.stepOffsets, (std::vector<int8_t>{0, 4, 7, 12}));
    EXPECT_EQ(s.stepGateLength, (std::vector<uint8_t>{100, 100, 100, 100}));
    EXPECT_EQ(s.stepRateIndex, 4);
    EXPECT_EQ(s.mode, ArpeggiatorMode::Up);
    EXPECT_EQ(s.channelMask, 0xFFFF);
}

TEST_F(ArpeggiatorPresetBarTest, SaveWritesSettingsAndMetadataThenLoadsThemBack)
{
    UiHarness ui;
    ArpeggiatorSettings s;
    s.swingPercent = 42;
    s.stepOffsets = {0, 3, 7, 10};
    Draw(ui, s);
    // The form starts from the bar's metadata (as after loading a preset) and saves it with the settings.
    ArpeggiatorPresetBar().metadata.group = "  Minor  ";
    ArpeggiatorPresetBar().metadata.icon = "star";
    SaveAs(ui, "Minor Seventh");
    // The file name is the typed name plus ".arpeggiator.json", inside the presets folder.
    const std::filesystem::path file = PresetsDir() / "Minor Seventh.arpeggiator.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    const nlohmann::json saved = nlohmann::json::parse(ReadFile(file));
    EXPECT_TRUE(saved.contains("metadata"));
    EXPECT_TRUE(saved.contains("settings"));
    // Exactly two keys: nothing else is written beside the metadata and the settings.
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved["settings"]["swingPercent"], 42);
    // The group is stored trimmed: "  Minor  " becomes "Minor".
    EXPECT_EQ(saved["metadata"]["group"], "Minor");
    EXPECT_EQ(saved["metadata"]["icon"], "star");

    // Saving again under the same name overwrites the one file.
    s.swingPercent = 43;
    SaveAs(ui, "Minor Seventh");
    EXPECT_EQ(nlohmann::json::parse(ReadFile(file))["settings"]["swingPercent"], 43);

    ArpeggiatorSettings other;
    Draw(ui, other);
    ASSERT_TRUE(ChooseInLoadPopup(ui, "Minor Seventh"));
    EXPECT_EQ(other.swingPercent, 43);
    EXPECT_EQ(other.stepOffsets, (std::vector<int8_t>{0, 3, 7, 10}));
    EXPECT_STREQ(ArpeggiatorPresetBar().nameBuffer, "Minor Seventh") << "the save form proposes the loaded name";
    // The second save must not have added a second entry: the load popup lists a single row.
    int rows = 0;
    ASSERT_TRUE(ClickButton(ui, "##filtered_popup_button"));
    ui.Step();
    for (const ProbeItem& item : Probe().items)
        rows += item.id.rfind("##filtered_item_", 0) == 0 ? 1 : 0;
    EXPECT_EQ(rows, 1);
}

TEST_F(ArpeggiatorPresetBarTest, NamesThatAreNotBareNamesAreNeverWritten)
{
    UiHarness ui;
    ArpeggiatorSettings s;
    Draw(ui, s);
    ASSERT_TRUE(ClickButton(ui, "##arp_save"));
    ui.Step(2);
    // A name that climbs out of the folder must be refused, with a callout saying why.
    ui.TypeText("../escape");
    ui.Step();
    EXPECT_NE(FindProbeItem("##callout:preset.name_not_a_file_name"), nullptr);
    // Whether or not the button takes the click, no file may appear in the data folder or beside
    // the presets folder.
    ClickButton(ui, "##preset_save_button");
    EXPECT_FALSE(std::filesystem::exists(DataDir() / "escape.arpeggiator.json"));
    EXPECT_FALSE(std::filesystem::exists(PresetsDir() / "../escape.arpeggiator.json"));
    CopyToNameBuffer(ArpeggiatorPresetBar().nameBuffer, "a/b");
    // The save that runs behind the form refuses a name with a slash as well.
    EXPECT_FALSE(SaveArpeggiatorPresetFromForm(s));
}

TEST_F(ArpeggiatorPresetBarTest, OpenFolderCreatesThePresetsFolder)
{
    UiHarness ui;
    ArpeggiatorSettings s;
    Draw(ui, s);
    ASSERT_TRUE(ClickButton(ui, "##arp_open_folder"));
    // The folder is made before it is handed to the hook, even when no preset was ever saved.
    EXPECT_EQ(opened, PresetsDir());
    EXPECT_TRUE(std::filesystem::is_directory(PresetsDir()));
}

TEST_F(ArpeggiatorPresetBarTest, AHandEditedFileWithShortStepListsLoadsAndDrawsSafely)
{
    std::filesystem::create_directories(PresetsDir());
    std::ofstream(PresetsDir() / "Short.arpeggiator.json")
        << R"({"metadata": {"group": "Hand", "icon": "star", "color": [1, 0, 0]},
              "settings": {"stepCount": 8, "stepOffsets": [0, 4], "stepTies": [1], "stepGateLength": []}})";
    UiHarness ui;
    ArpeggiatorSettings s;
    Draw(ui, s, true);
    ASSERT_TRUE(ChooseInLoadPopup(ui, "Short"));
    ui.Step(2);
    // Lists shorter than stepCount are padded up to eight steps: offsets with 0, gate lengths with
    // 100, ties to eight entries.
    EXPECT_EQ(s.stepCount, 8u);
    EXPECT_EQ(s.stepOffsets, (std::vector<int8_t>{0, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s.stepGateLength, std::vector<uint8_t>(8, 100));
    EXPECT_EQ(s.stepTies.size(), 8u);
    EXPECT_EQ(ArpeggiatorPresetBar().metadata.group, "Hand");
    const ProbeItem* lane = FindProbeItem("##step_lane_0");
    ASSERT_NE(lane, nullptr);
    // Eight steps of 64 pixels each make a 512-pixel lane, so the steps section is drawn over the
    // padded lists.
    EXPECT_FLOAT_EQ(lane->max.x - lane->min.x, 8 * 64.0f);

    // A preset that vanished after the list was built leaves the settings.
    std::filesystem::remove(PresetsDir() / "Short.arpeggiator.json");
    s.swingPercent = 11;
    // The load fails and leaves swingPercent at 11.
    EXPECT_FALSE(ChooseArpeggiatorPreset("Short", s));
    EXPECT_EQ(s.swingPercent, 11);

    // One that cannot be read leaves the bar's name and look with the
    // settings still there, so a Save does not write them over that file.
    WriteFile(PresetsDir() / "Broken.arpeggiator.json", R"({"metadata": {"group": "Lost"}, "settings": [1]})");
    ArpeggiatorPresetBar().entries.push_back({"Broken", {}});
    ArpeggiatorPresetBar().entries.back().metadata.group = "Lost";
    EXPECT_FALSE(ChooseArpeggiatorPreset("Broken", s));
    EXPECT_EQ(s.swingPercent, 11);
    EXPECT_STREQ(ArpeggiatorPresetBar().nameBuffer, "Short");
    EXPECT_EQ(ArpeggiatorPresetBar().metadata.group, "Hand");
}
