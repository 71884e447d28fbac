// The MIDI ports window: row filters, the enable switch, renaming (both sides
// of a loopback, an empty name, a long name cut at a character boundary) and
// removing, each change written to config.json at once.
#include <SDL.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/localisation.h"
#include "midi/port_config.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "support/temp_home.h"
#include "ui/rules/midi_ports_rules.h"
#include "ui/tools/midi_ports_window.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"

namespace {

// Builds a port that is enabled and, unless told otherwise, available; loopback -1 marks a port
// outside any loopback pair, and ports sharing an index are the two sides of one pair.
Port MakePort(uint64_t key, uint8_t direction, std::string endpoint, std::string name, bool available = true,
              int32_t loopback = -1)
{
    Port p;
    p.uniqueId = key;
    p.direction = direction;
    p.endpointName = std::move(endpoint);
    p.name = std::move(name);
    p.available = available;
    p.loopbackIndex = loopback;
    p.enabled = true;
    return p;
}

TEST(MidiPortsRules, RowsShownByTheFilters)
{
    const Port in = MakePort(1, PortDirection_Source, "USB Keys", "USB Keys: Port 1");
    const Port out = MakePort(2, PortDirection_Destination, "Synth", "Synth: In");
    const Port both = MakePort(3, PortDirection_Both, "Box", "Box: A");
    const Port unset = MakePort(4, PortDirection_Unset, "Odd", "Odd: X");
    Port gone = MakePort(5, PortDirection_Source, "Old", "Old: 1", false);
    Port off = MakePort(6, PortDirection_Destination, "Drums", "Drums: 1");
    off.enabled = false;
    Port named = MakePort(7, PortDirection_Destination, "Other", "Other: 1");
    named.customName = "my usb thing";

    // A default EditorState shows every row, and f is reset before each case so that exactly one
    // filter is tested at a time.
    EditorState f;
    EXPECT_TRUE(IsPortRowShown(in, f, "") && IsPortRowShown(gone, f, "") && IsPortRowShown(off, f, ""));
    // Turning off all three direction filters hides source, destination and two-way ports, yet
    // leaves the unset one visible.
    f.showInputPorts = f.showOutputPorts = f.showBidirectionalPorts = false;
    EXPECT_FALSE(IsPortRowShown(in, f, ""));
    EXPECT_FALSE(IsPortRowShown(out, f, ""));
    EXPECT_FALSE(IsPortRowShown(both, f, ""));
    EXPECT_TRUE(IsPortRowShown(unset, f, "")) << "an unset direction is never hidden by the direction filters";
    f = EditorState{};
    f.hideUnavailablePorts = true;
    EXPECT_FALSE(IsPortRowShown(gone, f, ""));
    f = EditorState{};
    f.showEnabledPortsOnly = true;
    EXPECT_FALSE(IsPortRowShown(off, f, ""));
    f = EditorState{};
    // The find text matches the endpoint, the custom name or the port name, ignoring case; "usb"
    // is in none of the output port's names, so that row hides.
    EXPECT_TRUE(IsPortRowShown(in, f, "usb")) << "endpoint, any case";
    EXPECT_TRUE(IsPortRowShown(named, f, "USB")) << "custom name";
    EXPECT_TRUE(IsPortRowShown(out, f, "SYNTH: in")) << "port name";
    EXPECT_FALSE(IsPortRowShown(out, f, "usb"));
}

TEST(MidiPortsRules, SwitchesRenamesAndRemovals)
{
    // Ports two and three share loopback index 0, and port four is alone on index 1, so a rename
    // can be shown to reach one pair and no other.
    std::vector<Port> ports = {MakePort(1, PortDirection_Source, "Keys", "Keys: 1"),
                               MakePort(2, PortDirection_Source, "Tarnwick 1", "Tarnwick 1: Output", true, 0),
                               MakePort(3, PortDirection_Destination, "Tarnwick 1", "Tarnwick 1: Input", true, 0),
                               MakePort(4, PortDirection_Source, "Tarnwick 2", "Tarnwick 2: Output", true, 1),
                               MakePort(5, PortDirection_Source, "Tarnwick Helper", "Tarnwick Helper: x"),
                               MakePort(OnscreenKeyboardPortKey, PortDirection_Source, "Tarnwick", "Keyboard"),
                               MakePort(7, PortDirection_Source, "Gone", "Gone: 1", false),
                               MakePort(8, PortDirection_Source, "Gone too", "Gone too: 1", false)};
    // One expectation per port in list order: the plain port and both unavailable ports can be
    // switched, while the loopback sides, the helper endpoint and the on-screen keyboard cannot.
    const bool expectSwitch[] = {true, false, false, false, false, false, true, true};
    for (size_t i = 0; i < ports.size(); ++i)
        EXPECT_EQ(CanSwitchPort(ports[i]), expectSwitch[i]) << ports[i].name;

    // The second argument is a list index; index 2 is the input side of loopback 0, and its output
    // side at index 1 takes the same name.
    RenamePort(ports, 2, "Bridge");
    EXPECT_EQ(ports[1].customName, "Bridge") << "both sides of the loopback";
    EXPECT_EQ(ports[2].customName, "Bridge");
    EXPECT_EQ(ports[3].customName, "") << "another loopback keeps its name";
    RenamePort(ports, 0, "Lead");
    EXPECT_EQ(GetPortDisplayName(ports[0]), "Lead");
    // An empty name clears customName, so the display name falls back to the port's own name.
    RenamePort(ports, 0, "");
    EXPECT_EQ(GetPortDisplayName(ports[0]), "Keys: 1") << "an empty name shows the ALSA name again";

    // Removal by index succeeds only for an unavailable port; the list then goes 8 -> 7, the bulk
    // call takes the last unavailable port (7 -> 6), and a second bulk call finds nothing.
    EXPECT_EQ(RemoveUnavailablePort(ports, 1), 0u) << "an available port stays";
    EXPECT_EQ(RemoveUnavailablePort(ports, 7), 1u);
    EXPECT_EQ(RemoveUnavailablePorts(ports), 1u);
    EXPECT_EQ(ports.size(), 6u);
    EXPECT_EQ(RemoveUnavailablePorts(ports), 0u);
}

// TempHome gives each test its own data directory, so config.json exists only if the window wrote
// it during that test.
class MidiPortsWindowTest : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        GetEditorState() = EditorState{};
        // Five rows in draw order: a plain source, the two sides of loopback 0, the on-screen
        // keyboard, and an unavailable destination at row 4.
        MasterPortList = {MakePort(101, PortDirection_Source, "Keys", "Keys: Port 1"),
                          MakePort(102, PortDirection_Source, "Tarnwick 1", "Tarnwick 1: Output", true, 0),
                          MakePort(103, PortDirection_Destination, "Tarnwick 1", "Tarnwick 1: Input", true, 0),
                          MakePort(OnscreenKeyboardPortKey, PortDirection_Source, "Tarnwick", "On-screen Keyboard"),
                          MakePort(105, PortDirection_Destination, "Old Synth", "Old Synth: In", false)};
        // Tall enough that the window's place on the right shows every row.
        UiHarnessOptions options;
        options.displaySize = ImVec2(1280, 1400);
        ui = std::make_unique<UiHarness>(options);
        ui->draw = [] { DrawMidiPortsWindow(); };
        // Two frames are drawn before each test body, so the probe already lists the window's
        // items.
        ui->Step(2);
    }
    void TearDown() override
    {
        // The field is emptied while the harness still exists, because emptying it clicks and
        // types through ui.
        EmptyFindField();
        ui.reset();
        // MasterPortList is global, so clearing it stops these ports leaking into later tests.
        MasterPortList.clear();
        TempHome::TearDown();
    }
    // The find field keeps its text as long as the program runs: a test that
    // typed into it empties it as a musician would, for the tests after it.
    void EmptyFindField()
    {
        const ProbeItem* field = FindProbeItem("##port_filter");
        // Returns at once when the field isn't drawn or is already empty, so tests that never
        // typed click nothing.
        if (!field || field->label.empty())
            return;
        ASSERT_TRUE(ui->ClickItem("##port_filter"));
        // Ctrl+A selects the whole text, so a single Backspace deletes all of it.
        ui->PressKey(SDL_SCANCODE_A, UiMods{.ctrl = true});
        ui->PressKey(SDL_SCANCODE_BACKSPACE);
        ASSERT_NE(FindProbeItem("##port_filter"), nullptr);
        EXPECT_EQ(FindProbeItem("##port_filter")->label, "");
    }
    // The n-th item drawn under the id (rows draw the same ids).
    static const ProbeItem* Nth(const std::string& id, int n)
    {
        for (const ProbeItem& item : Probe().items)
            if (item.id == id && n-- == 0)
                return &item;
        return nullptr;
    }
    void ClickNthFace(const std::string& id, int n)
    {
        // Clicks the centre of the item's "/face" rectangle; the ASSERT returns early from this
        // void helper when the row is missing.
        const ProbeItem* face = Nth(id + "/face", n);
        ASSERT_NE(face, nullptr) << id << " " << n;
        ui->Click(ImVec2((face->min.x + face->max.x) / 2, (face->min.y + face->max.y) / 2));
    }
    std::filesystem::path Config() const { return DataDir() / "config.json"; }
    // Parses what is on disk back into ports, so checks see the saved file rather than the list in
    // memory.
    std::vector<Port> Saved() const { return PortsFromConfigJson(nlohmann::json::parse(ReadFile(Config()))); }
    std::unique_ptr<UiHarness> ui;
};

TEST_F(MidiPortsWindowTest, EnableSwitchOnlyForOtherProgramsPorts)
{
    // Clicking the switch of a loopback side or of the on-screen keyboard leaves the port enabled,
    // and since nothing changed, no config file is written.
    for (uint64_t key : {uint64_t{102}, uint64_t{103}, OnscreenKeyboardPortKey}) {
        ASSERT_TRUE(ui->ClickItem("##checkbox_ " + std::to_string(key)));
        EXPECT_TRUE(FindPort(key)->enabled) << key;
    }
    EXPECT_FALSE(std::filesystem::exists(Config())) << "nothing changed, nothing written";
    // The id carries a space before the key, the same form the loop above builds.
    ASSERT_TRUE(ui->ClickItem("##checkbox_ 101"));
    EXPECT_FALSE(FindPort(101)->enabled);
    ASSERT_TRUE(std::filesystem::exists(Config())) << "written at once";
    EXPECT_FALSE(Saved()[0].enabled);
}

TEST_F(MidiPortsWindowTest, RenamingALoopbackNamesBothSidesAndSaves)
{
    // Row 1 is key 102; one more frame is stepped so that the popup and its field appear in the
    // probe.
    ClickNthFace("##port_rename", 1); // the loopback's output side
    ui->Step();
    const ProbeItem* field = FindProbeItem("##new_port_name");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->label, "Tarnwick 1: Output") << "the field starts with the shown name";
    // One Backspace per byte clears the field here because the name is ASCII, one byte per
    // character.
    for (size_t i = 0; i < field->label.size(); ++i)
        ui->PressNamedKey(ImGuiKey_Backspace);
    ui->TypeText("Bridge");
    ui->Step();
    // The button's id begins with the translated label, so it is built through Tr.
    ASSERT_TRUE(ui->ClickItem(std::string(Tr("common.save")) + "##port_rename_save"));
    EXPECT_EQ(FindPort(102)->customName, "Bridge");
    EXPECT_EQ(FindPort(103)->customName, "Bridge");
    EXPECT_EQ(FindPort(101)->customName, "");
    const std::vector<Port> saved = Saved();
    // All five ports are saved in list order, which puts the loopback sides at 1 and 2.
    ASSERT_EQ(saved.size(), 5u);
    EXPECT_EQ(saved[1].customName, "Bridge");
    EXPECT_EQ(saved[2].customName, "Bridge");
    // The popup closes on the frame after the save click, so one more step is needed before
    // checking.
    ui->Step();
    EXPECT_EQ(FindProbeItem("##new_port_name"), nullptr) << "the popup closed";
}

TEST_F(MidiPortsWindowTest, EmptyNameRestoresTheAlsaName)
{
    MasterPortList[0].customName = "Lead";
    // A frame is stepped so the row draws "Lead"; then four Backspaces remove its four characters
    // before saving.
    ui->Step();
    ClickNthFace("##port_rename", 0);
    ui->Step();
    for (int i = 0; i < 4; ++i)
        ui->PressNamedKey(ImGuiKey_Backspace);
    ASSERT_TRUE(ui->ClickItem(std::string(Tr("common.save")) + "##port_rename_save"));
    EXPECT_EQ(MasterPortList[0].customName, "");
    EXPECT_EQ(GetPortDisplayName(MasterPortList[0]), "Keys: Port 1");
    EXPECT_EQ(Saved()[0].customName, "");
}

TEST_F(MidiPortsWindowTest, LongNameIsCutAtACharacterBoundary)
{
    std::string name;
    // 100 two-byte characters make 200 bytes, more than the field holds.
    for (int i = 0; i < 100; ++i)
        name += "\xC3\xA9"; // é, two bytes: 127 would split one
    MasterPortList[0].customName = name;
    ui->Step();
    ClickNthFace("##port_rename", 0);
    ui->Step();
    const ProbeItem* field = FindProbeItem("##new_port_name");
    ASSERT_NE(field, nullptr);
    // The field keeps 126 bytes, that is 63 whole characters.
    EXPECT_EQ(field->label, name.substr(0, 126));
}

TEST_F(MidiPortsWindowTest, OnlyUnavailablePortsAreRemoved)
{
    // Row 0 is available, so its remove button is disabled: the click changes nothing and writes
    // no file.
    ClickNthFace("##port_remove", 0); // an available port: the button is disabled
    EXPECT_EQ(MasterPortList.size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(Config()));
    // Row 4 is key 105, the only unavailable port, so the list drops to 4 and the saved file holds
    // the same 4.
    ClickNthFace("##port_remove", 4);
    ASSERT_EQ(MasterPortList.size(), 4u);
    EXPECT_EQ(FindPort(105), nullptr);
    EXPECT_EQ(Saved().size(), 4u);

    // Clearing with every port available writes nothing.
    std::filesystem::remove(Config());
    // config.json was deleted just above, so its absence after the next click proves the clear
    // button wrote nothing.
    ui->Step();
    ClickNthFace(std::string(Tr("ports.clear_unavailable_label")) + "##ports_clear_unavailable", 0);
    EXPECT_EQ(MasterPortList.size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(Config()));
    // Marking one port unavailable gives the clear button exactly one port to remove, 4 -> 3, and
    // this time it saves.
    MasterPortList[0].available = false;
    ui->Step();
    ClickNthFace(std::string(Tr("ports.clear_unavailable_label")) + "##ports_clear_unavailable", 0);
    EXPECT_EQ(MasterPortList.size(), 3u);
    EXPECT_EQ(Saved().size(), 3u);
}

TEST_F(MidiPortsWindowTest, FilterTextAndOptionsHideRows)
{
    // Counts one "##port_name" item per drawn row.
    auto rows = [] {
        int n = 0;
        for (const ProbeItem& item : Probe().items)
            n += item.id == "##port_name";
        return n;
    };
    EXPECT_EQ(rows(), 5);
    ASSERT_TRUE(ui->ClickItem("##port_filter"));
    // The text matches only the two sides of the loopback pair; the keyboard's endpoint lacks the
    // " 1", so 5 rows become 2.
    ui->TypeText("tarnwick 1");
    ui->Step();
    EXPECT_EQ(rows(), 2);
    // The direction filter applies on top of the find text and hides one of the two sides.
    GetEditorState().showOutputPorts = false;
    ui->Step();
    EXPECT_EQ(rows(), 1);
}

} // namespace
