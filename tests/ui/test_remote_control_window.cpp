// The remote control window: the port picker, the mapping table and the
// hand-over of the port to the MIDI worker.
#include <imgui.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/localisation.h"
#include "engine/remote_control.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/preset_library.h"
#include "model/preset_name.h"
#include "ui/tools/remote_control_window.h"
#include "ui_harness/ui_harness.h"
#include "widget_window.h"
#include "support/test_ports.h"

namespace {

// Fixture for the remote control window: each test starts and ends from default editor state,
// remote control config, worker port id, port list and preset library, so no test sees another's
// choices.
class RemoteControlWindowFrames : public ::testing::Test {
protected:
    // Presets are written before the first harness frame: the data folder is
    // a temporary one first.
    TemporaryDataHome dataHome;
    // Reset runs before the ports are listed so the defaults cannot wipe them. Of the five ports,
    // 13 and 14 each clear one of the two flags, and 12 is a destination; the first test shows
    // that only 11 and 15 end up in the picker.
    void SetUp() override
    {
        Reset();
        GetEditorState().remoteControlVisible = true;
        MasterPortList = {MakeNamedTestPort(11, PortDirection_Source, "Pads: in", true, true),
                          MakeNamedTestPort(12, PortDirection_Destination, "Synth: out", true, true),
                          MakeNamedTestPort(13, PortDirection_Source, "Off: in", true, false),
                          MakeNamedTestPort(14, PortDirection_Source, "Gone: in", false, true),
                          MakeNamedTestPort(15, PortDirection_Both, "Both: io", true, true)};
        // A custom name holding "##" and "%s" checks that the name reaches the picker and the port
        // label as text: neither cut at the ImGui id separator nor read as a format string.
        MasterPortList[4].customName = "My ## Controller %s";
    }
    // The preset files that SavePresets wrote are removed after Reset, so the next test's library
    // lists none of them.
    void TearDown() override
    {
        Reset();
        for (const char* name : {"Verse", "Chorus"})
            std::filesystem::remove(PresetsFolder() / (std::string(name) + ".routes.json"));
    }
    static void Reset()
    {
        GetEditorState() = EditorState{};
        GetRemoteControlConfig() = RemoteControlConfig{};
        // All bits set is the "no port" id; the picker's first item carries it (see
        // PortItemsAreTheUsableInputs), so the worker starts with nothing chosen.
        RemoteControlInputPortId.store(~uint64_t{0});
        MasterPortList.clear();
        GetPresetLibrary() = PresetLibrary{}; // nothing listed from another test's folder
    }
    static void SavePresets()
    {
        // Each file holds an empty routes list; that is enough for the preset library to list
        // "Verse" and "Chorus" as two names.
        for (const char* name : {"Verse", "Chorus"})
            std::ofstream(PresetsFolder() / (std::string(name) + ".routes.json")) << R"({"routes": []})";
    }
    // Prefers the "/face" record a button leaves in the probe and falls back to the bare id. When
    // neither exists it adds a failure and returns (-100, -100), a point off the window, so the
    // click that follows hits nothing.
    static ImVec2 FaceOf(const std::string& id)
    {
        const ProbeItem* face = FindProbeItem(id + "/face");
        if (!face)
            face = FindProbeItem(id);
        EXPECT_NE(face, nullptr) << id;
        return face ? Centre(face->min, face->max) : ImVec2(-100, -100);
    }
    // Popup rows in the order the probe recorded them; rfind(prefix, 0) == 0 is a starts-with test
    // on the id.
    static std::vector<std::string> RowLabels()
    {
        std::vector<std::string> labels;
        for (const ProbeItem& item : Probe().items)
            if (item.id.rfind("##filtered_item_", 0) == 0)
                labels.push_back(item.label);
        return labels;
    }
};

TEST_F(RemoteControlWindowFrames, PortItemsAreTheUsableInputs)
{
    // Three items: None first, then the two usable inputs in list order.
    const std::vector<FilteredPopupItem> items = BuildRemoteControlPortItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, ~uint64_t{0});
    EXPECT_EQ(items[0].label, Tr("common.none"));
    EXPECT_EQ(items[1].id, 11u);
    EXPECT_EQ(items[1].label, "Pads: in");
    EXPECT_EQ(items[2].id, 15u);
    EXPECT_EQ(items[2].label, "My ## Controller %s") << "the display name, whole";
}

TEST_F(RemoteControlWindowFrames, ChoosingAPortHandsItToTheWorker)
{
    UiHarness ui;
    ui.draw = [] { DrawRemoteControlWindow(); };
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##remote_input_port")->label, Tr("common.none"));
    ui.Click(FaceOf("##filtered_popup_button"));
    ui.Step();
    EXPECT_EQ(RowLabels(), (std::vector<std::string>{Tr("common.none"), "Pads: in", "My ## Controller %s"}));
    // Item 2 is the third row, port 15. The click writes the config and the worker's atomic in the
    // same frame.
    ASSERT_TRUE(ui.ClickItem("##filtered_item_2"));
    EXPECT_EQ(GetRemoteControlConfig().inputPortId, 15u);
    EXPECT_EQ(RemoteControlInputPortId.load(std::memory_order_acquire), 15u);
    ui.Step();
    EXPECT_EQ(FindProbeItem("##remote_input_port")->label, "My ## Controller %s");

    // The port disappears: shown as missing, its key kept for its return.
    MasterPortList[4].enabled = false;
    // With the port disabled the label reads as missing, but the config keeps 15, so the port is
    // taken back up when it is enabled again.
    ui.Step();
    EXPECT_EQ(FindProbeItem("##remote_input_port")->label, Tr("ports.missing"));
    EXPECT_EQ(GetRemoteControlConfig().inputPortId, 15u);
    MasterPortList[4].enabled = true;
    ui.Step();
    EXPECT_EQ(FindProbeItem("##remote_input_port")->label, "My ## Controller %s");
}

TEST_F(RemoteControlWindowFrames, AddTakesTheSmallestFreeNumberAndNeedsAPreset)
{
    UiHarness ui;
    ui.draw = [] { DrawRemoteControlWindow(); };
    ui.Step(2);
    // With no preset files the Add button adds nothing and a notice with its own probe id is
    // drawn.
    ui.Click(FaceOf("##add_remote_mapping"));
    EXPECT_TRUE(GetRemoteControlConfig().mappings.empty()) << "no routes preset: nothing to map";
    EXPECT_NE(FindProbeItem("##remote_no_presets"), nullptr);

    SavePresets();
    // Programs 0 and 2 are taken, so the new mapping gets 1, the smallest free number, and the
    // first listed preset.
    GetRemoteControlConfig().mappings = {{0, "Verse"}, {2, "Verse"}};
    ui.Click(FaceOf("##add_remote_mapping"));
    ASSERT_EQ(GetRemoteControlConfig().mappings.size(), 3u);
    ASSERT_EQ(GetPresetLibrary().remoteControlPresetNames.size(), 2u);
    EXPECT_EQ(GetRemoteControlConfig().mappings[2],
              (RemoteControlMapping{1, GetPresetLibrary().remoteControlPresetNames[0]}))
        << "the first preset in folder order";

    // 127 mappings on 0..126: the next is 127; then the button is disabled.
    GetRemoteControlConfig().mappings.clear();
    // Programs 0..126 are filled, so the next free one is 127. After that every number from 0 to
    // 127 is used and a further click adds nothing.
    for (int32_t p = 0; p < 127; ++p)
        GetRemoteControlConfig().mappings.push_back({p, "Verse"});
    // One frame so the window draws with the 127 mappings before the button is clicked.
    ui.Step();
    ui.Click(FaceOf("##add_remote_mapping"));
    ASSERT_EQ(GetRemoteControlConfig().mappings.size(), 128u);
    EXPECT_EQ(GetRemoteControlConfig().mappings.back().programIndex, 127);
    ui.Click(FaceOf("##add_remote_mapping"));
    EXPECT_EQ(GetRemoteControlConfig().mappings.size(), 128u);
}

TEST_F(RemoteControlWindowFrames, PresetChoiceAndRemovalInTheSameFrame)
{
    SavePresets();
    // The third mapping has no preset, so its picker face shows an empty label.
    GetRemoteControlConfig().mappings = {{3, "Verse"}, {4, "Chorus"}, {5, ""}};
    UiHarness ui;
    ui.draw = [] { DrawRemoteControlWindow(); };
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##remote_route_preset_2")->label, "");

    ui.Click(FaceOf("##remote_route_preset_2"));
    ui.Step();
    std::vector<std::string> rows = RowLabels();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], Tr("common.none"));
    // The folder's listing order is not fixed, so the test finds Verse's row. The other preset is
    // in row 3 - verse: with verse = 1 that is row 2, with verse = 2 it is row 1.
    const int verse = rows[1] == "Verse" ? 1 : 2;
    EXPECT_EQ(rows[3 - verse], "Chorus");
    ASSERT_TRUE(ui.ClickItem("##filtered_item_" + std::to_string(verse)));
    EXPECT_EQ(GetRemoteControlConfig().mappings[2].presetName, "Verse");
    ui.Step();
    ui.Click(FaceOf("##remote_route_preset_0"));
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##filtered_item_0"));
    EXPECT_EQ(GetRemoteControlConfig().mappings[0].presetName, "") << "None empties the name";

    // The trash of the first row: the second row is drawn in its place at once.
    ui.Step();
    // Each row's trash leaves a "##remove_mapping/face" record; the first one in probe order is
    // row 0's.
    const ProbeItem* first = nullptr;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##remove_mapping/face" && !first)
            first = &item;
    ASSERT_NE(first, nullptr);
    // Removing row 0 mid-frame: the rows after it are drawn shifted up in that frame, so preset_0
    // already shows Chorus and there is no preset_2 record.
    ui.Click(Centre(first->min, first->max));
    ASSERT_EQ(GetRemoteControlConfig().mappings.size(), 2u);
    EXPECT_EQ(GetRemoteControlConfig().mappings[0], (RemoteControlMapping{4, "Chorus"}));
    EXPECT_EQ(FindProbeItem("##remote_route_preset_0")->label, "Chorus");
    EXPECT_EQ(FindProbeItem("##remote_route_preset_2"), nullptr);
}

} // namespace
