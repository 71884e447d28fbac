// The route configuration window in headless frames: title, rename through
// its Save button, initialize, voice splitting and trigger values from files,
// the clock line's tempo, processors and the stop task, plug-in mode, the
// port rows and the path diagram.
#include <gtest/gtest.h>

#include <optional>

#include "engine/engine_time.h"
#include "engine/midi_task_queue.h"
#include "route_window_fixture.h"
#include "ui/editors/route_config_window.h"
#include "ui/filtered_popup.h"
#include "ui/icons.h"
#include "ui/labels.h"
#include "ui_harness/ui_harness.h"

namespace {

// Fake engine clock in milliseconds. Tests move it forward to age activity flashes, and it stays
// put between frames otherwise.
uint64_t g_nowMs = 100000;
// Handed to SetEngineClockForTesting in SetUp; every engine time read during these tests returns
// g_nowMs.
uint64_t TestNow()
{
    return g_nowMs;
}

// Takes every queued task; returns how many there were, the last in `last`.
size_t DrainTasks(std::optional<MidiTask>* last = nullptr)
{
    // Pops tasks until the ring is empty. For each one it also takes one count from the semaphore,
    // so ring and semaphore stay in step for the next test.
    MidiTaskQueue& queue = GetMidiTaskQueue();
    size_t count = 0;
    std::optional<MidiTask> task;
    while (queue.ring.TryPopInto(task)) {
        (void)queue.semaphore.TryAcquire();
        ++count;
        if (last)
            *last = task;
    }
    return count;
}

// Fixture drawing route 7 ("Keys") in a 1920 x 1400 harness. An empty instanceId keeps the window
// in document mode; the plug-in test sets it before drawing.
class RouteConfigWindowTest : public RouteWindowTest {
protected:
    void SetUp() override
    {
        RouteWindowTest::SetUp();
        // Tasks queued by earlier tests are dropped, so a count taken in a test starts from zero.
        DrainTasks();
        Midi::SetEngineClockForTesting(&TestNow);
        GetRoutesDocument().routes = {MakeTestRoute(7, "Keys")};
        GetRouteUiState(7).configurationVisible = true;
        // The draw call checks for an empty routes list before indexing routes[0].
        ui.draw = [this] {
            if (!GetRoutesDocument().routes.empty())
                DrawRouteConfigurationWindow(GetRoutesDocument().routes[0], instanceId);
        };
    }
    void TearDown() override
    {
        // The real clock is put back before the base teardown, and tasks queued by the test are
        // dropped.
        Midi::SetEngineClockForTesting(nullptr);
        DrainTasks();
        RouteWindowTest::TearDown();
    }
    Route& TheRoute() { return GetRoutesDocument().routes[0]; }
    // n picks the n-th probe record with that id, 0 being the first in draw order. One frame runs
    // after the click, so the next probe shows its result.
    void Click(const std::string& id, size_t n = 0)
    {
        ui.Click(ProbeCentre(id, n));
        ui.Step();
    }
    // Steps once first so the section header is in the probe before it is clicked.
    void OpenSection(const char* id)
    {
        ui.Step();
        Click(id);
    }
    std::string instanceId;
    UiHarness ui{UiHarnessOptions{ImVec2(1920, 1400)}};
};

} // namespace

TEST_F(RouteConfigWindowTest, TitleAndRenameThroughTheSaveButtonOnly)
{
    ui.Step(2);
    const ProbeItem* window = FindProbeItem("###route_config_7");
    ASSERT_NE(window, nullptr);
    // No texts are loaded, so the title holds the key "routing.route" followed by the name in
    // brackets and the fixed "###" id.
    EXPECT_NE(window->label.find("routing.route (Keys)###route_config_7"), std::string::npos) << window->label;

    Click("##rename_route/face");
    ui.Step();
    ASSERT_NE(FindProbeItem("##new_route_name"), nullptr);
    EXPECT_EQ(FindProbeItem("##new_route_name")->label, "Keys");
    // Ctrl+A selects the field's text, so the typed name replaces "Keys" rather than being added
    // to it.
    ui.PressNamedKey(ImGuiKey_A, UiMods{.ctrl = true});
    ui.TypeText("Piano");
    ui.PressNamedKey(ImGuiKey_Enter);
    ui.Step();
    EXPECT_EQ(TheRoute().name, "Keys") << "Enter alone commits nothing";
    Click("common.save##save_route_name/face");
    EXPECT_EQ(TheRoute().name, "Piano");
    ui.Step();
    EXPECT_NE(FindProbeItem("###route_config_7")->label.find("(Piano)###route_config_7"), std::string::npos);
}

TEST_F(RouteConfigWindowTest, InitializeKeepsTheIdAndClosesTheRoutesOtherWindows)
{
    // An input, two modifiers and several open editors are set up so the test can see what
    // Initialize clears.
    TheRoute().inputs = {1};
    TheRoute().modifiers.resize(2);
    RouteEditorUiState& state = GetRouteUiState(7);
    state.editorVisible = true;
    state.modifierPreviewVisible = true;
    state.processorEditors[5].editorVisible = true;
    state.inputModifierEditors[1].editorVisible = true;
    ui.Step(2);
    // Initialize gives a default route with the same id and closes the route's other windows; only
    // the configuration window stays open.
    Click("routing.initialize_label##initialize_route/face");
    EXPECT_EQ(TheRoute().uniqueId, 7u);
    EXPECT_EQ(TheRoute().name, "My Route");
    EXPECT_TRUE(TheRoute().inputs.empty() && TheRoute().modifiers.empty());
    EXPECT_FALSE(state.editorVisible || state.modifierPreviewVisible);
    EXPECT_TRUE(state.processorEditors.empty() && state.inputModifierEditors.empty());
    EXPECT_TRUE(state.configurationVisible);
}

TEST_F(RouteConfigWindowTest, ValuesFromFilesAreShownAsThePartSays)
{
    // Raw numbers are cast into the enums, as a file could hold them. The voice splitting face
    // reads top_down while the stored value stays 5.
    TheRoute().voiceSplitting = static_cast<VoiceSplittingMode>(5);
    RouteTrigger trigger;
    trigger.message = static_cast<TriggerMessage>(7);
    TheRoute().triggers = {trigger};
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##voice_splitting_label")->label, "routing.top_down");
    EXPECT_EQ(static_cast<int>(TheRoute().voiceSplitting), 5) << "kept until the user chooses";
    OpenSection("triggers_section_header");
    ui.Step();
    // Unlike voice splitting, the trigger's message is written back as ProgramChange once the
    // triggers section is drawn.
    EXPECT_EQ(TheRoute().triggers[0].message, TriggerMessage::ProgramChange);
    EXPECT_EQ(FindProbeItem("##trigger_output_face")->label, "trigger.output.all");
}

TEST_F(RouteConfigWindowTest, TriggerOutputFaceFollowsTheRoutesOutputs)
{
    MasterPortList = {MakeNamedTestPort(20, PortDirection_Destination, "Synth A"),
                      MakeNamedTestPort(21, PortDirection_Destination, "Synth B")};
    TheRoute().outputs = {20, 21};
    RouteTrigger trigger;
    trigger.outputPortId = 21;
    TheRoute().triggers = {trigger};
    OpenSection("triggers_section_header");
    ui.Step();
    // The face shows the trigger port's 1-based place among the route's outputs: 21 is second in
    // {20, 21}, so "2".
    EXPECT_EQ(FindProbeItem("##trigger_output_face")->label, "2");
    TheRoute().outputs = {20};
    ui.Step();
    // Once 21 is no longer an output the face shows "?", and the trigger keeps its port id.
    EXPECT_EQ(FindProbeItem("##trigger_output_face")->label, "?");
    EXPECT_EQ(TheRoute().triggers[0].outputPortId, 21u) << "removing a port leaves triggers alone";
}

TEST_F(RouteConfigWindowTest, ClockLineTempo)
{
    MasterPortList = {MakeNamedTestPort(30, PortDirection_Source, "Clock")};
    OpenSection("processors_section_header");
    ui.Step();
    // With no clock input the internal clock's 120 bpm is shown, even though the engine has no
    // entry for the route yet.
    EXPECT_EQ(FindProbeItem("##clock_bpm_text")->label, "120 bpm.") << "internal clock, no engine entry yet";
    EXPECT_EQ(FindProbeItem("##clock_label")->label, "routing.internal_clock_tempo") << "the key: no texts loaded";
    TheRoute().clockInputPortId = 30;
    ui.Step();
    EXPECT_EQ(FindProbeItem("##clock_bpm_text")->label, "-- bpm.") << "not measured yet";
    EXPECT_EQ(FindProbeItem("##clock_label")->label, "Clock");
    RouteRuntimeStates()[7].tempoMeasured = true;
    // The window reads runtime state only after it is published. A 333 ms quarter note gives 60000
    // / 333 = 180.18, shown as 180 bpm.
    RouteRuntimeStates()[7].quarterNoteMs = 333;
    Midi::PublishRouteUiState();
    ui.Step();
    EXPECT_EQ(FindProbeItem("##clock_bpm_text")->label, "180 bpm.");
    // Port 31 is not in the port list, so the clock label reads as missing.
    TheRoute().clockInputPortId = 31;
    ui.Step();
    EXPECT_EQ(FindProbeItem("##clock_label")->label, "ports.missing");
}

TEST_F(RouteConfigWindowTest, RemovingTheLastProcessorQueuesOneStopTask)
{
    // The ids are read before any reordering; later checks compare against them.
    TheRoute().processors.resize(2);
    const uint64_t first = TheRoute().processors[0].uniqueId;
    const uint64_t second = TheRoute().processors[1].uniqueId;
    OpenSection("processors_section_header");
    ui.Step();
    Click("##edit_processor/face", 1);
    EXPECT_TRUE(GetRouteUiState(7).processorEditors[second].editorVisible);
    // Moving processor 0 down puts `second` first. The two removals at index 0 then take `second`
    // and then `first`, so the last task names `first`.
    Click("##move_processor_down/face", 0);
    EXPECT_EQ(TheRoute().processors[0].uniqueId, second);
    Click("##remove_processor/face", 0);
    Click("##remove_processor/face", 0);
    EXPECT_TRUE(TheRoute().processors.empty());
    std::optional<MidiTask> task;
    EXPECT_EQ(DrainTasks(&task), 2u) << "one stop task per removal";
    ASSERT_TRUE(task.has_value());
    EXPECT_EQ(task->kind, MidiTaskKind::StopProcessor);
    EXPECT_EQ(task->processorId, first);
    EXPECT_EQ(task->route.uniqueId, 7u);
    // The task carries a copy of the route as it is after the removal, here with no processors
    // left.
    EXPECT_TRUE(task->route.processors.empty()) << "the route after the removal";
    EXPECT_TRUE(task->fromInput);
    EXPECT_EQ(task->routeFilter, ~uint64_t{0});
    EXPECT_NE(FindProbeItem("##callout:routing.no_processors_available"), nullptr);
    // Removing a processor leaves its editor entry in the UI state.
    EXPECT_EQ(GetRouteUiState(7).processorEditors.count(second), 1u) << "the editor entry stays";
}

TEST_F(RouteConfigWindowTest, PluginModeHidesTheDocumentOnlyParts)
{
    // A non-empty instance id puts the window in plug-in mode; the document-only widgets below
    // must then be absent.
    instanceId = "instance-1";
    TheRoute().processors.resize(1);
    ui.Step();
    OpenSection("processors_section_header");
    ui.Step();
    for (const char* id : {"##route_enabled", "##modifiersActive", "##voice_splitting_label",
                           "triggers_section_header", "##clock_bpm_text", "routing.initialize_label##initialize_route"})
        EXPECT_EQ(FindProbeItem(id), nullptr) << id;
    EXPECT_NE(FindProbeItem("##edit_modifiers"), nullptr);
    EXPECT_NE(FindProbeItem("##processor_vst_source"), nullptr);
    EXPECT_NE(FindProbeItem("##vst_path"), nullptr);
}

namespace {

// Adds two inputs (1, 2) and two outputs (3, 4) so the pickers have both used and free ports to
// offer.
class RoutePortsSectionTest : public RouteConfigWindowTest {
protected:
    void SetUp() override
    {
        RouteConfigWindowTest::SetUp();
        MasterPortList = {MakeNamedTestPort(1, PortDirection_Source, "In A"),
                          MakeNamedTestPort(2, PortDirection_Source, "In B"),
                          MakeNamedTestPort(3, PortDirection_Destination, "Out A"),
                          MakeNamedTestPort(4, PortDirection_Destination, "Out B")};
    }
    // Labels of the open popup's rows, matched by the "##filtered_item_" id prefix.
    std::vector<std::string> PopupRows()
    {
        std::vector<std::string> rows;
        for (const ProbeItem& item : Probe().items)
            if (item.id.rfind("##filtered_item_", 0) == 0)
                rows.push_back(item.label);
        return rows;
    }
    // Clicks the first row with that exact label and steps one frame. When no row matches it adds
    // a failure and clicks nothing.
    void ChooseRow(const std::string& label)
    {
        for (const ProbeItem& item : Probe().items)
            if (item.id.rfind("##filtered_item_", 0) == 0 && item.label == label) {
                ui.Click(Centre(item.min, item.max));
                ui.Step();
                return;
            }
        ADD_FAILURE() << "no row " << label;
    }
};

using Texts = std::vector<std::string>;

} // namespace

TEST_F(RoutePortsSectionTest, RowsPickersAndPortReplacement)
{
    // Output 99 is not in the port list, so its row is drawn as missing. Output 3 has one inactive
    // modifier, so it reads as modified.
    TheRoute().inputs = {1};
    TheRoute().outputs = {3, 99};
    TheRoute().voiceSplitting = VoiceSplittingMode::BottomUp;
    TheRoute().outputModifiers[3].emplace_back();
    TheRoute().outputModifiers[3][0].active = false;
    ui.Step(2);
    // Rows are drawn inputs first, then outputs in their stored order.
    EXPECT_EQ(ProbeLabels("##route_port_look"), (Texts{"usable", "modified", "missing"}));
    EXPECT_EQ(ProbeLabels("##filtered_popup_header"), (Texts{"In A", "Out A", "ports.missing"}));
    EXPECT_EQ(ProbeLabels("##edit_port_modifiers/lit"), (Texts{"", "", ""})) << "a disabled modifier lights nothing";

    // The missing output's picker offers only free usable outputs; choosing
    // one puts it in place with the missing port's voice index.
    Click("##filtered_popup_header", 2);
    ui.Step();
    // Out A is already an output of the route, so only Out B is offered.
    EXPECT_EQ(PopupRows(), (Texts{"Out B"}));
    ChooseRow("Out B");
    EXPECT_EQ(TheRoute().outputs, (std::vector<uint64_t>{3, 4}));
    // Out B takes the missing port's place, second in the outputs list, along with its voice index
    // 2.
    EXPECT_EQ(TheRoute().outputVoiceIndices.at(4), 2);

    Click("##add_output/face");
    ui.Step();
    // Both outputs are now in use, so the picker has no rows and shows the no-outputs text.
    EXPECT_TRUE(PopupRows().empty());
    EXPECT_EQ(FindProbeItem("##filtered_empty")->label, "routing.no_outputs_available");
    ui.Click(ImVec2(1900, 1390)); // a click outside closes the popup
    ui.Step();
    Click("##remove_port/face", 2); // the output Out B (input row first, then Out A)
    EXPECT_EQ(TheRoute().outputs, (std::vector<uint64_t>{3}));
    // Removing an output also drops its entry from outputVoiceIndices.
    EXPECT_EQ(TheRoute().outputVoiceIndices.count(4), 0u);
    ui.Step();
    Click("##add_output/face");
    ui.Step();
    ChooseRow("Out B");
    EXPECT_EQ(TheRoute().outputs, (std::vector<uint64_t>{3, 4}));
    EXPECT_EQ(TheRoute().outputVoiceIndices.at(4), 2) << "a new output gets an explicit index";

    Click("##add_input/face");
    ui.Step();
    EXPECT_EQ(PopupRows(), (Texts{"In B"}));
    ChooseRow("In B");
    // A chosen input is appended after the existing one.
    EXPECT_EQ(TheRoute().inputs, (std::vector<uint64_t>{1, 2}));
}

// Input and output pickers end with a muted hint: only ports in use are
// listed (or none is in use yet), and a link opens MIDI Ports.
TEST_F(RoutePortsSectionTest, PickersEndWithAHintThatOpensMidiPorts)
{
    // The ports window starts hidden so the link's effect can be seen.
    TheRoute().inputs = {1};
    GetEditorState().portsVisible = false;
    ui.Step(2);
    struct Case {
        const char* picker;
        size_t index;
        const char* hint;
    };
    const Case cases[] = {
        {"##add_input/face", 0, "routing.ports_hint"},
        {"##add_output/face", 0, "routing.ports_hint"},
        {"##filtered_popup_header", 0, "routing.ports_hint"}, // the input row's port
    };
    // Each picker is closed by a click outside it before the next one is opened, so only one hint
    // is on the probe at a time.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picker);
        Click(c.picker, c.index);
        ui.Step();
        ASSERT_NE(FindProbeItem("##popup_hint"), nullptr);
        EXPECT_EQ(FindProbeItem("##popup_hint")->label, c.hint);
        EXPECT_EQ(FindProbeItem("##popup_hint_link")->label, "routing.open_midi_ports");
        ui.Click(ImVec2(1900, 1390));
        ui.Step();
    }
    // No input in use at all: the hint says so, even with an empty list.
    for (Port& port : MasterPortList)
        port.enabled = port.direction != PortDirection_Source;
    Click("##add_input/face");
    ui.Step();
    EXPECT_EQ(FindProbeItem("##filtered_empty")->label, "routing.no_inputs_available");
    EXPECT_EQ(FindProbeItem("##popup_hint")->label, "routing.no_ports_in_use_hint");
    // The link opens MIDI Ports and closes the picker.
    const ProbeItem* link = FindProbeItem("##popup_hint_link");
    // The link sets portsVisible and closes the popup in the same click.
    ui.Click(Centre(link->min, link->max));
    ui.Step();
    EXPECT_TRUE(GetEditorState().portsVisible);
    EXPECT_EQ(FindProbeItem("##popup_hint"), nullptr);
    EXPECT_TRUE(TheRoute().inputs == std::vector<uint64_t>{1}) << "the hint chooses nothing";
}

TEST_F(RoutePortsSectionTest, PortNamesUseTheRowsWidthAndALongOneIsCutWithItsWholeNameInTheTooltip)
{
    // A 200-character name is far wider than the row, so it has to be cut.
    const std::string longName(200, 'M');
    MasterPortList[0].name = "Virtual Raw MIDI 1-0";
    MasterPortList[2].name = longName;
    TheRoute().inputs = {1};
    TheRoute().outputs = {3};
    ui.Step(2);
    const std::vector<const ProbeItem*> headers = ProbeItems("##filtered_popup_header");
    ASSERT_EQ(headers.size(), 2u);
    // The fixed part of a row: the combo button plus 90/16 of the font size (90 pixels at a
    // 16-pixel font). Each header must be wider than twice that.
    const float fixedWidth = CalcComboButtonWidth() + 90.0f / 16.0f * ImGui::GetFontSize();
    for (const ProbeItem* header : headers)
        EXPECT_GT(header->max.x - header->min.x, 2 * fixedWidth) << header->label << ": the picker takes its row";
    EXPECT_EQ(headers[0]->label, "Virtual Raw MIDI 1-0") << "shown whole where there is room";
    const std::string ellipsis = kEllipsis;
    const std::string cut = headers[1]->label;
    // A cut name must end in kEllipsis and be longer than it.
    ASSERT_GT(cut.size(), ellipsis.size());
    EXPECT_EQ(cut.substr(cut.size() - ellipsis.size()), ellipsis);
    // Hovering the cut header gives a tooltip with the whole name and the replace hint on a second
    // line.
    ui.MoveMouse(Centre(headers[1]->min, headers[1]->max));
    ui.Step();
    EXPECT_EQ(ProbeItems("##filtered_popup_header")[1]->tooltip, longName + "\nrouting.replace_output");
}

TEST_F(RoutePortsSectionTest, PathDiagramMutesFlowsAndFlashes)
{
    TheRoute().inputs = {1, 2};
    TheRoute().outputs = {3};
    ui.Step(2);
    // Each curve label is its state followed by its flash level with two decimals.
    EXPECT_EQ(ProbeLabels("##route_path_curve_in"), (Texts{"active 0.00", "active 0.00"}));
    EXPECT_EQ(ProbeLabels("##route_path_hub"), (Texts{"on"}));

    // Muting the only usable output: nothing can flow.
    Click("##route_path_node_out");
    EXPECT_EQ(TheRoute().mutedOutputs, (std::vector<uint64_t>{3}));
    ui.Step();
    EXPECT_EQ(ProbeLabels("##route_path_curve_in"), (Texts{"inactive 0.00", "inactive 0.00"}));
    EXPECT_EQ(ProbeLabels("##route_path_curve_out"), (Texts{"inactive 0.00"}));
    EXPECT_EQ(ProbeLabels("##route_path_node_in"), (Texts{"off", "off"}));
    EXPECT_EQ(ProbeLabels("##route_path_hub"), (Texts{"off"}));
    Click("##route_path_node_out");
    EXPECT_TRUE(TheRoute().mutedOutputs.empty()) << "a second click restores the port";

    // Input 1 sent a message just now: its curve flashes and fades over 500 ms.
    RouteRuntimeStates()[7].inputActivity[1] = g_nowMs;
    Midi::PublishRouteUiState();
    ui.Step();
    EXPECT_EQ(ProbeLabels("##route_path_curve_in"), (Texts{"active 1.00", "active 0.00"}));
    g_nowMs += 250;
    ui.Step();
    EXPECT_EQ(ProbeLabels("##route_path_curve_in"), (Texts{"active 0.50", "active 0.00"}));
    g_nowMs += 300;
    ui.Step();
    EXPECT_EQ(ProbeLabels("##route_path_curve_in"), (Texts{"active 0.00", "active 0.00"}));

    // A disabled route turns every curve and node off, but the port rows stay.
    TheRoute().enabled = false;
    ui.Step();
    EXPECT_EQ(ProbeLabels("##route_path_curve_in"), (Texts{"inactive 0.00", "inactive 0.00"}));
    EXPECT_EQ(ProbeLabels("##route_path_node_out"), (Texts{"off"}));
    EXPECT_EQ(ProbeLabels("##route_path_hub"), (Texts{"off"}));
    EXPECT_EQ(ProbeItems("##route_port_look").size(), 3u) << "the rows stay";

    // With no outputs the diagram is not drawn at all and a callout asks for an output.
    TheRoute().outputs.clear();
    ui.Step();
    EXPECT_TRUE(ProbeItems("##route_path_hub").empty());
    EXPECT_TRUE(ProbeItems("##route_path_curve_in").empty());
    EXPECT_NE(FindProbeItem("##callout:routing.add_output_callout"), nullptr);
}
