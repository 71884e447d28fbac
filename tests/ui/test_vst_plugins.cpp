// Editing plug-in instances: the pseudo-route kept in step with the plug-in
// through its instance file and command files, and the plug-ins window.
#include <gtest/gtest.h>

#include "core/app_info.h"
#include "core/localisation.h"
#include "core/log.h"
#include "model/editor_state.h"
#include "model/modifier_json.h"
#include "model/processor_json.h"
#include "model/vst_command_writer.h"
#include "model/vst_instance_registry.h"
#include "model/vst_instance_state.h"
#include "support/temp_home.h"
#include "support/wait_for.h"
#include "ui/editors/processor_editor_window.h"
#include "ui/editors/route_config_window.h"
#include "ui/rules/processor_editor_values.h"
#include "ui/tools/vst_instance_editors.h"
#include "ui/tools/vst_instance_sync.h"
#include "ui/tools/vst_plugins_window.h"
#include "ui_harness/ui_harness.h"

using nlohmann::json;

namespace {

// The transpose value tells the lists apart.
json ModifierWith(int transpose)
{
    Modifier modifier;
    modifier.transpose = static_cast<int8_t>(transpose);
    json j;
    to_json(j, modifier);
    return j;
}

class VstInstanceEditing : public TempHome {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        VstInstanceEditors().clear();
        ActiveUndoContext().clear();
        GetEditorState() = EditorState{};
        GetVstInstanceRegistry() = VstInstanceRegistry{};
        instance.instanceId = "ab-12";
        instance.version = kAppVersion;
        instance.name = "Router";
        instance.hostName = "Live";
        instance.revision = 5;
        instance.modifiers = json::array({ModifierWith(1)});
        PublishInstanceFile();
    }
    // The plug-in's side: its instance file as the command check reads it.
    void PublishInstanceFile()
    {
        json file{{"instanceId", instance.instanceId}, {"version", instance.version}, {"name", instance.name},
                  {"revision", instance.revision},    {"modifiers", instance.modifiers},
                  {"processors", instance.processors}, {"heartbeatMs", 0}};
        WriteFile(root / "data" / "Tarnwick" / "vst3" / "instances" / (instance.instanceId + ".json"), file.dump());
    }
    void TearDown() override
    {
        // Nothing of this test is written into the next one's folder.
        FlushVstInstanceCommands();
        TakeFailedVstInstanceCommand(instance.instanceId);
        TempHome::TearDown();
    }
    // The command file once the writer has written what was queued.
    std::optional<json> Command() const
    {
        FlushVstInstanceCommands();
        std::filesystem::path path = root / "data" / "Tarnwick" / "vst3" / "commands" / "ab-12.json";
        if (!std::filesystem::exists(path))
            return std::nullopt;
        return json::parse(ReadFile(path));
    }
    VstInstanceEditorState& State() { return VstInstanceEditors().at(instance.instanceId); }

    VstInstance instance;
};

} // namespace

TEST(VstPseudoRoute, IdIsTheHashOfTheInstanceIdWithTheTopBitSet)
{
    EXPECT_EQ(VstPseudoRouteId("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(VstPseudoRouteId(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(VstPseudoRouteId("4f2a-19c3-8") >> 63, 1u);
    EXPECT_EQ(VstPseudoRouteId("4f2a-19c3-8"), VstPseudoRouteId("4f2a-19c3-8"));
}

TEST_F(VstInstanceEditing, OpeningBuildsTheStateOnceAndOnlyForTheOwnVersion)
{
    VstInstance other = instance;
    other.instanceId = "cd";
    other.version = "1.8.0";
    OpenVstInstanceEditor(other);
    EXPECT_FALSE(VstInstanceEditors().contains("cd"));

    OpenVstInstanceEditor(instance);
    VstInstanceEditorState& state = State();
    ASSERT_TRUE(state.initialized);
    EXPECT_EQ(state.route.uniqueId, VstPseudoRouteId("ab-12"));
    EXPECT_EQ(state.route.name, "VST: Live - Router #ab-12");
    ASSERT_EQ(state.route.modifiers.size(), 1u);
    EXPECT_EQ(state.route.modifiers[0].transpose, 1);
    EXPECT_GT(state.route.modifiers[0].number, 0u);
    EXPECT_EQ(state.syncedRevision, 5u);
    EXPECT_EQ(state.undoIndex, 1u);
    EXPECT_TRUE(GetRouteUiState(state.route.uniqueId).configurationVisible);

    state.route.modifiers[0].transpose = 3;
    GetRouteUiState(state.route.uniqueId).configurationVisible = false;
    OpenVstInstanceEditor(instance);
    EXPECT_EQ(State().route.modifiers[0].transpose, 3);
    EXPECT_TRUE(GetRouteUiState(state.route.uniqueId).configurationVisible);
}

TEST_F(VstInstanceEditing, PullTakesOnlyANewerRevisionAndNeverOverUnsentEdits)
{
    OpenVstInstanceEditor(instance);
    // The same revision with other lists is not pulled.
    instance.modifiers = json::array({ModifierWith(2)});
    PullVstInstanceLists(State(), instance);
    EXPECT_EQ(State().route.modifiers[0].transpose, 1);

    instance.revision = 6;
    PullVstInstanceLists(State(), instance);
    EXPECT_EQ(State().route.modifiers[0].transpose, 2);
    EXPECT_EQ(State().syncedRevision, 6u);

    // An unsent edit waits; the plug-in's newer lists are not pulled over it.
    State().route.modifiers[0].transpose = 4;
    instance.revision = 7;
    instance.modifiers = json::array({ModifierWith(5)});
    PullVstInstanceLists(State(), instance);
    EXPECT_EQ(State().route.modifiers[0].transpose, 4);

    // A pull that fails halfway (modifiers readable, processors not) changes nothing.
    State().route.modifiers[0].transpose = 2;
    instance.processors = json::array({json{{"kind", "chorus"}}});
    PullVstInstanceLists(State(), instance);
    EXPECT_EQ(State().route.modifiers[0].transpose, 2);
    EXPECT_EQ(State().syncedRevision, 6u);
}

TEST_F(VstInstanceEditing, EditsLeaveWithARevisionAboveBothSidesAndRetryUntilWritten)
{
    OpenVstInstanceEditor(instance);
    RecordAndSendVstInstanceEdits(State(), instance, 1000);
    EXPECT_FALSE(Command()) << "nothing changed, nothing sent";

    State().route.modifiers[0].transpose = 6;
    std::filesystem::remove_all(root / "data" / "Tarnwick" / "vst3" / "instances");
    RecordAndSendVstInstanceEdits(State(), instance, 1000);
    EXPECT_FALSE(Command()) << "the instance file is gone";

    instance.revision = 9; // meanwhile the plug-in moved on
    PublishInstanceFile();
    PullVstInstanceLists(State(), instance);
    EXPECT_EQ(State().route.modifiers[0].transpose, 6) << "the undelivered edit is not pulled over";
    RecordAndSendVstInstanceEdits(State(), instance, 1100);
    std::optional<json> command = Command();
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["revision"], 10u);
    EXPECT_EQ((*command)["modifiers"][0]["transpose"], 6);
    EXPECT_EQ((*command)["version"], kAppVersion);
    EXPECT_EQ(State().syncedRevision, 10u);

    // The plug-in reporting the last revision there is: nothing wraps to 0.
    State().route.modifiers[0].transpose = 7;
    instance.revision = UINT64_MAX;
    PublishInstanceFile();
    RecordAndSendVstInstanceEdits(State(), instance, 1200);
    EXPECT_EQ((*Command())["revision"], 10u);
    EXPECT_TRUE(State().revisionsExhausted);
}

// An edit made while the commands folder takes no files is told once, and
// reaches the plug-in once the folder takes them, though its window was
// closed in between and nothing of the editor runs any more.
TEST_F(VstInstanceEditing, AnEditTheFolderRefusedArrivesLaterWithItsWindowClosed)
{
    const std::filesystem::path commands = root / "data" / "Tarnwick" / "vst3" / "commands";
    WriteFile(commands, "in the folder's place"); // no permission gets around this, not even root's
    DrainLogQueue();
    LogHistory = {};
    OpenVstInstanceEditor(instance);
    State().route.modifiers[0].transpose = 4;
    RecordAndSendVstInstanceEdits(State(), instance, 1000);
    FlushVstInstanceCommands();
    RecordAndSendVstInstanceEdits(State(), instance, 1016); // the next frames send nothing again
    RecordAndSendVstInstanceEdits(State(), instance, 1032);
    GetRouteUiState(State().route.uniqueId).configurationVisible = false;
    DrainLogQueue();
    ASSERT_EQ(LogHistory.entries.size(), 1u);
    EXPECT_EQ(LogHistory.entries[0].level, WARNING);

    std::filesystem::remove(commands);
    const std::filesystem::path file = commands / "ab-12.json";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(file); }));
    std::optional<json> command = Command();
    ASSERT_TRUE(command);
    EXPECT_EQ((*command)["modifiers"][0]["transpose"], 4);
    EXPECT_EQ((*command)["revision"], 6u);
    LogHistory = {};
}

TEST_F(VstInstanceEditing, UnreadableListsAreNotEditableUntilAPullSucceeds)
{
    instance.modifiers = json::array({json{{"number", "seven"}}});
    OpenVstInstanceEditor(instance);
    ASSERT_TRUE(State().initialized);
    EXPECT_FALSE(State().listsRead);
    EXPECT_TRUE(State().route.modifiers.empty());

    // Even an edit made meanwhile is never sent over the plug-in's lists.
    State().route.modifiers.emplace_back();
    RecordAndSendVstInstanceEdits(State(), instance, 5000);
    EXPECT_FALSE(Command());
    State().route.modifiers.clear();

    instance.modifiers = json::array({ModifierWith(8)});
    PullVstInstanceLists(State(), instance); // same revision: read anyway
    EXPECT_TRUE(State().listsRead);
    ASSERT_EQ(State().route.modifiers.size(), 1u);
    ASSERT_EQ(State().undoHistory.size(), 1u);
    EXPECT_EQ(State().undoHistory[0].modifiers.size(), 1u) << "undo never returns to the unread empty lists";
}

TEST_F(VstInstanceEditing, UndoStepIsRecordedOnceAChangeHasSettledForASecond)
{
    OpenVstInstanceEditor(instance);
    State().route.modifiers[0].transpose = 9;
    RecordAndSendVstInstanceEdits(State(), instance, 10'000);
    RecordAndSendVstInstanceEdits(State(), instance, 10'900);
    EXPECT_EQ(State().undoHistory.size(), 1u);
    RecordAndSendVstInstanceEdits(State(), instance, 11'001);
    EXPECT_EQ(State().undoHistory.size(), 2u);
    EXPECT_EQ(State().undoIndex, 2u);
}

TEST_F(VstInstanceEditing, WindowsCloseWhileTheInstanceIsGoneAndReopenAfterARestart)
{
    uint64_t routeId = VstPseudoRouteId("ab-12");
    UiHarness ui;
    ui.draw = [] { DrawVstInstanceEditors(); };
    // editor.json remembered only the modifier editor as open.
    GetRouteUiState(routeId).editorVisible = true;
    GetVstInstanceRegistry().instances = {instance};
    ui.Step();
    ASSERT_TRUE(State().initialized);
    EXPECT_FALSE(GetRouteUiState(routeId).configurationVisible);
    EXPECT_TRUE(GetRouteUiState(routeId).editorVisible);

    ActiveUndoContext() = "ab-12";
    GetVstInstanceRegistry().instances.clear();
    ui.Step();
    EXPECT_FALSE(GetRouteUiState(routeId).editorVisible);
    EXPECT_TRUE(ActiveUndoContext().empty());
    EXPECT_TRUE(State().initialized) << "the state waits for the instance";

    // Back with another version: still closed, still not editable.
    instance.version = "2.0.0";
    GetVstInstanceRegistry().instances = {instance};
    OpenVstInstanceEditor(instance);
    ui.Step();
    EXPECT_FALSE(GetRouteUiState(routeId).configurationVisible);
}

// Edit > Undo follows the window last focused: an instance's configuration,
// arpeggiator or modifier editor names the instance; a route's own windows
// name the routes again.
TEST_F(VstInstanceEditing, TheFocusedWindowChoosesWhichHistoryUndoWorksOn)
{
    Route route;
    route.name = "Keys";
    Processor arp;
    route.processors = {arp};
    bool arpVisible = true;
    int draw = 0; // 0: the instance's configuration window, 1: its arpeggiator, 2: the route's configuration, 3: the route's arpeggiator
    UiHarness ui;
    ui.draw = [&] {
        switch (draw) {
        case 0: DrawRouteConfigurationWindow(State().route, "ab-12"); break;
        case 1:
            DrawProcessorEditorWindow(State().route, route.processors[0], "vst_arp", &arpVisible, false, "ab-12");
            break;
        case 2: DrawRouteConfigurationWindow(route, {}); break;
        case 3:
            DrawProcessorEditorWindow(route, route.processors[0], ProcessorEditorWindowKey(route.uniqueId, arp.uniqueId),
                                      &arpVisible, true);
            break;
        }
    };
    OpenVstInstanceEditor(instance);
    GetRouteUiState(route.uniqueId).configurationVisible = true;
    const std::string expected[] = {"ab-12", "ab-12", "", ""};
    for (draw = 0; draw < 4; ++draw) {
        SCOPED_TRACE(draw);
        ActiveUndoContext() = draw < 2 ? "" : "ab-12";
        ui.Step(2); // a window that appears takes the focus
        EXPECT_EQ(ActiveUndoContext(), expected[draw]);
    }
}

TEST_F(VstInstanceEditing, ArpeggiatorEditorsShowOnlyWhileTheConfigurationWindowIsOpen)
{
    Processor arpeggiator;
    json processor;
    to_json(processor, arpeggiator);
    instance.processors = json::array({processor});
    GetVstInstanceRegistry().instances = {instance};
    OpenVstInstanceEditor(instance);
    uint64_t routeId = VstPseudoRouteId("ab-12");
    GetRouteUiState(routeId).processorEditors[arpeggiator.uniqueId].editorVisible = true;
    std::string window = "###processor_editor_vst_processor_ab-12_" + std::to_string(arpeggiator.uniqueId);

    UiHarness ui;
    ui.draw = [] { DrawVstInstanceEditors(); };
    GetRouteUiState(routeId).configurationVisible = false;
    ui.Step(2);
    EXPECT_FALSE(UiHarness::WindowExists(window.c_str()));
    GetRouteUiState(routeId).configurationVisible = true;
    ui.Step(2);
    EXPECT_TRUE(UiHarness::WindowExists(window.c_str()));
    EXPECT_TRUE(UiHarness::WindowExists(("###route_config_" + std::to_string(routeId)).c_str()));

    // The modifier editor takes the instance as its undo context.
    GetRouteUiState(routeId).editorVisible = true;
    ui.Step(2);
    EXPECT_TRUE(UiHarness::WindowExists("###modifier_editor_ab-12"));
}

TEST_F(VstInstanceEditing, PluginsWindowListsFiltersAndOpensInstances)
{
    CurrentTranslations()["vst.version_mismatch"] = "{} / {}";
    UiHarness ui;
    GetEditorState().vstVisible = true;
    ui.draw = [] { DrawVstPluginsWindow(); };
    ui.Step(2);
    EXPECT_TRUE(FindProbeItem("##vst_no_instances"));
    EXPECT_FALSE(FindProbeItem("##vst_filter"));

    VstInstance old = instance;
    old.instanceId = "cd";
    old.version = "";
    old.modifiers = json::array({json{{"active", false}}});
    GetVstInstanceRegistry().instances = {instance, old};
    ui.Step(2);
    ASSERT_TRUE(FindProbeItem("##vst_filter"));
    EXPECT_EQ(ui.TooltipOf("##edit_vst_route"), "");

    // The other version carries the warning badge naming both versions.
    ASSERT_TRUE(ui.HoverItem(std::string("##badge:") + "\xEF\x81\xB1"));
    ui.Step(40);
    EXPECT_EQ(ui.TooltipOf(std::string("##badge:") + "\xEF\x81\xB1"),
              std::string(Tr("vst.unknown_version")) + " / " + kAppVersion);
    CurrentTranslations().erase("vst.version_mismatch");

    // Edit toggles the configuration window of the own-version instance only.
    ASSERT_TRUE(ui.ClickItem("##edit_vst_route")); // the last row drawn: "cd", disabled
    EXPECT_FALSE(VstInstanceEditors().contains("cd"));
    std::snprintf(VstFilterBuffer(), kVstFilterBufferSize, "%s", "ROUTER #AB");
    ui.Step(2);
    ASSERT_TRUE(ui.ClickItem("##edit_vst_route"));
    ui.Step();
    ASSERT_TRUE(VstInstanceEditors().contains("ab-12"));
    uint64_t routeId = VstPseudoRouteId("ab-12");
    EXPECT_TRUE(GetRouteUiState(routeId).configurationVisible);
    ASSERT_TRUE(ui.ClickItem("##edit_vst_route"));
    ui.Step();
    EXPECT_FALSE(GetRouteUiState(routeId).configurationVisible);

    std::snprintf(VstFilterBuffer(), kVstFilterBufferSize, "%s", "nothing like it");
    ui.Step(2);
    EXPECT_TRUE(FindProbeItem("##vst_no_match"));
    EXPECT_TRUE(FindProbeItem("##vst_filter"));
    VstFilterBuffer()[0] = '\0';
}
