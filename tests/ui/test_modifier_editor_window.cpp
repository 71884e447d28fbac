// The modifier editor window, its preview and the port chain windows in headless frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/localisation.h"
#include "model/editor_state.h"
#include "model/modifier_block_actions.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "ui/editors/calibration_assistant.h"
#include "ui/editors/modifier_editor_window.h"
#include "ui/editors/modifier_preview_window.h"
#include "ui/editors/port_modifier_editors.h"
#include "ui/modal_dialogs.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"
#include "widget_window.h"

namespace {

// Only number and type are set; every other field, uniqueId included, is what a default Modifier
// holds.
Modifier Numbered(uint32_t number, ModifierType type = ModifierType::Transpose)
{
    Modifier m;
    m.number = number;
    m.type = type;
    return m;
}

// Collects the labels of the blocks the last frame drew, in drawing order; the expectations read a
// label as position:number, e.g. "3:4" for the third block carrying number 4, and a closed block
// adds no entry.
std::vector<std::string> Blocks()
{
    std::vector<std::string> blocks;
    for (const ProbeItem& item : Probe().items)
        if (item.id == "##modifier_block")
            blocks.push_back(item.label);
    return blocks;
}

// The n-th (0-based) block's button face.
bool ClickBlockButton(UiHarness& ui, const std::string& id, size_t n)
{
    // Faces are counted across all blocks of the last frame, so n picks a block by drawing
    // position, not by modifier number.
    std::vector<const ProbeItem*> faces;
    for (const ProbeItem& item : Probe().items)
        if (item.id == id + "/face")
            faces.push_back(&item);
    // Returns false instead of clicking when fewer blocks were drawn, so callers can ASSERT on it.
    if (n >= faces.size())
        return false;
    ui.Click(Centre(faces[n]->min, faces[n]->max));
    return true;
}

// A 1600x2400 display keeps every block of these short lists on screen; draw captures this, so the
// fixture must not be copied or moved once built.
struct EditorFixture {
    UiHarness ui{UiHarnessOptions{ImVec2(1600, 2400)}};
    Route route;
    EditorWindowState visibility{true, false};

    EditorFixture()
    {
        route.name = "Keys";
        ui.draw = [this] {
            DrawModifierEditorWindow(route, "test", nullptr, &visibility, {}, {}, true, 1, ~uint64_t{0});
        };
    }
};

} // namespace

// KeyTexts leaves captions as their keys; the part after ### is the window id, built from the
// route's uniqueId when no suffix is given, while a port label joins the route name inside the
// parentheses.
TEST(ModifierEditorWindow, TitleAndIdentity)
{
    const KeyTexts keys;
    Route route;
    route.name = "Keys";
    EXPECT_EQ(ModifierEditorWindowTitle(route, "", ""),
              "window.modifier_editor (Keys)###modifier_editor_" + std::to_string(route.uniqueId));
    EXPECT_EQ(ModifierEditorWindowTitle(route, "input_modifiers_1_2", "In: Pads"),
              "window.modifier_editor (Keys - In: Pads)###modifier_editor_input_modifiers_1_2");
}

TEST(ModifierEditorWindow, DuplicateTakesTheSmallestFreeNumberAndIsDrawnInTheSameFrame)
{
    EditorFixture f;
    f.route.modifiers = {Numbered(1), Numbered(2), Numbered(4)};
    const uint64_t firstId = f.route.modifiers[0].uniqueId;
    // Two frames before the probe is read, so the blocks are laid out and can be hit.
    f.ui.Step(2);
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"1:1", "2:2", "3:4"}));
    // Numbers 1, 2 and 4 are taken, so the copy of the first block gets 3, sits right after it at
    // index 1 with a new uniqueId, and the block list of the click's frame already shows it.
    ASSERT_TRUE(ClickBlockButton(f.ui, "##modifier_duplicate", 0));
    ASSERT_EQ(f.route.modifiers.size(), 4u);
    EXPECT_EQ(f.route.modifiers[1].number, 3u);
    EXPECT_NE(f.route.modifiers[1].uniqueId, firstId);
    EXPECT_EQ(f.route.modifiers[0].uniqueId, firstId);
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"1:1", "2:3", "3:2", "4:4"}));
}

TEST(ModifierEditorWindow, RemovingTheMiddleModifierDrawsTheNextOneInItsPlace)
{
    EditorFixture f;
    f.route.modifiers = {Numbered(1), Numbered(2), Numbered(3)};
    f.ui.Step(2);
    // Removing index 1 leaves numbers 1 and 3, the third modifier is drawn in second place within
    // the same frame, and a list emptied from outside draws no blocks in the next frame.
    ASSERT_TRUE(ClickBlockButton(f.ui, "##modifier_remove", 1));
    ASSERT_EQ(f.route.modifiers.size(), 2u);
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"1:1", "2:3"}));
    f.route.modifiers.clear();
    f.ui.Step();
    EXPECT_TRUE(Blocks().empty());
}

TEST(ModifierEditorWindow, PasteKeepsTheTargetsIdAndNumberAndResetKeepsTheKind)
{
    // The clipboard is global, so it is emptied first; a copy left by an earlier test would
    // otherwise make the first paste change the target.
    ModifierClipboard() = ModifierClipboardState{};
    EditorFixture f;
    Modifier source = Numbered(1, ModifierType::Transpose);
    source.transpose = 5;
    source.channelMask = 0x0003;
    Modifier target = Numbered(7, ModifierType::CcCurve);
    target.curveType = CurveType::Bell;
    target.curveStrength = 0.8;
    target.channelMask = 0x0F00;
    f.route.modifiers = {source, target};
    f.ui.Step(2);
    // Paste does nothing before anything was copied.
    ASSERT_TRUE(ClickBlockButton(f.ui, "##modifier_paste_settings", 1));
    EXPECT_EQ(f.route.modifiers[1].type, ModifierType::CcCurve);
    ASSERT_TRUE(ClickBlockButton(f.ui, "##modifier_copy_settings", 0));
    f.ui.Step(30); // no double click
    ASSERT_TRUE(ClickBlockButton(f.ui, "##modifier_paste_settings", 1));
    const Modifier& pasted = f.route.modifiers[1];
    // Paste brings over the source's type, transpose and channel mask, but the target keeps its
    // own uniqueId and number 7.
    EXPECT_EQ(pasted.uniqueId, target.uniqueId);
    EXPECT_EQ(pasted.number, 7u);
    EXPECT_EQ(pasted.type, ModifierType::Transpose);
    EXPECT_EQ(pasted.transpose, 5);
    EXPECT_EQ(pasted.channelMask, 0x0003);

    // Reset of a controller curve: type, number and curve type stay, the rest is default.
    f.route.modifiers[1] = target;
    f.route.modifiers[1].keyMask = KeyMask{};
    f.ui.Step(30);
    ASSERT_TRUE(ClickBlockButton(f.ui, "##modifier_reset", 1));
    const Modifier& reset = f.route.modifiers[1];
    Modifier defaults;
    EXPECT_EQ(reset.type, ModifierType::CcCurve);
    EXPECT_EQ(reset.number, 7u);
    EXPECT_EQ(reset.curveType, CurveType::Bell);
    EXPECT_EQ(reset.curveStrength, defaults.curveStrength);
    // The channel mask 0x0F00 goes back to all sixteen channels, and unlike paste, reset gives the
    // modifier a new uniqueId.
    EXPECT_EQ(reset.channelMask, 0xFFFF);
    EXPECT_EQ(reset.keyMask, defaults.keyMask);
    EXPECT_NE(reset.uniqueId, target.uniqueId);
}

TEST(ModifierEditorWindow, WithoutTheGlobalScaleOptionScaleModifiersLoseItEvenWhileHidden)
{
    UiHarness ui;
    Route route;
    Modifier scale = Numbered(1, ModifierType::Scale);
    scale.scaleUsesGlobal = true;
    route.modifiers = {scale};
    EditorWindowState hidden{false, false};
    // The window state says hidden and the seventh argument is false: one frame clears
    // scaleUsesGlobal although no editor window is created.
    ui.draw = [&] { DrawModifierEditorWindow(route, "instance", nullptr, &hidden, {}, "instance", false, 1, 0); };
    ui.Step();
    EXPECT_FALSE(route.modifiers[0].scaleUsesGlobal);
    EXPECT_FALSE(UiHarness::WindowExists("###modifier_editor_instance"));
}

TEST(PortModifierEditors, OneWindowPerOpenedPortChainAndTwoForAPortInBothDirections)
{
    // One trailing full stop is removed, ASCII or ideographic; text without one is unchanged, and
    // "Out.." keeps its first dot.
    EXPECT_EQ(DirectionTextWithoutFullStop("Input."), "Input");
    EXPECT_EQ(DirectionTextWithoutFullStop("入力。"), "入力");
    EXPECT_EQ(DirectionTextWithoutFullStop("Input"), "Input");
    EXPECT_EQ(DirectionTextWithoutFullStop("Out.."), "Out.");

    // MasterPortList is global; the saved copy is put back at the end of the test.
    const std::vector<Port> savedPorts = MasterPortList;
    Port pads;
    pads.uniqueId = 1;
    pads.name = "Pads";
    pads.endpointId = "alsa:source:20:0";
    MasterPortList = {pads};
    // Port keys are port uniqueIds: 1 is Pads, while 99 matches no port in the list.
    const uint64_t padsKey = 1;
    const uint64_t goneKey = 99;

    UiHarness ui;
    Route route;
    route.name = "Keys";
    route.inputs = {goneKey, padsKey};
    route.outputs = {padsKey};
    // UI state is looked up by the route's uniqueId; making the input editor of key 1 visible is
    // what asks for that chain's window.
    RouteEditorUiState& state = GetRouteUiState(route.uniqueId);
    state.inputModifierEditors[padsKey].editorVisible = true;
    ui.draw = [&] { DrawRoutePortModifierEditors(route); };
    ui.Step();
    const std::string id = std::to_string(route.uniqueId);
    // Window ids read ###modifier_editor_<direction>_modifiers_<route id>_<port key>; only the
    // editor made visible has a window after the frame.
    EXPECT_TRUE(UiHarness::WindowExists(("###modifier_editor_input_modifiers_" + id + "_1").c_str()));
    EXPECT_FALSE(UiHarness::WindowExists(("###modifier_editor_input_modifiers_" + id + "_99").c_str()));
    EXPECT_FALSE(UiHarness::WindowExists(("###modifier_editor_output_modifiers_" + id + "_1").c_str()));
    ASSERT_EQ(route.inputModifiers.count(padsKey), 1u); // opening gives the port an empty chain
    EXPECT_TRUE(route.inputModifiers[padsKey].empty());
    EXPECT_EQ(route.outputModifiers.count(padsKey), 0u);

    // The same port as an output gets its own window and chain.
    state.outputModifierEditors[padsKey].editorVisible = true;
    // A key whose port is gone still gets a window once its editor is made visible.
    state.inputModifierEditors[goneKey].editorVisible = true;
    route.outputModifiers[padsKey] = {Numbered(1)};
    ui.Step();
    EXPECT_TRUE(UiHarness::WindowExists(("###modifier_editor_input_modifiers_" + id + "_1").c_str()));
    EXPECT_TRUE(UiHarness::WindowExists(("###modifier_editor_output_modifiers_" + id + "_1").c_str()));
    EXPECT_TRUE(UiHarness::WindowExists(("###modifier_editor_input_modifiers_" + id + "_99").c_str()));
    EXPECT_EQ(Blocks().size(), 1u); // only the output chain has a modifier
    EXPECT_TRUE(route.inputModifiers[padsKey].empty());
    MasterPortList = savedPorts;
}

TEST(ModifierPreview, TheNewestMatchingEventDrivesTheChain)
{
    Route route;
    route.inputs = {10, 11};
    route.outputs = {20};
    Modifier in10 = Numbered(1);
    Modifier in11 = Numbered(1);
    Modifier own = Numbered(1);
    Modifier out20 = Numbered(1);
    route.inputModifiers[10] = {in10};
    route.inputModifiers[11] = {in11};
    route.modifiers = {own};
    route.outputModifiers[20] = {out20};

    // Builds an output-side note-on for a route and port, recording the input port it came from
    // and the note before and after the chain.
    auto event = [&](uint64_t routeId, uint64_t port, uint64_t source, uint8_t before, uint8_t after) {
        NoteMonitorEvent e;
        e.outputSide = true;
        e.noteOn = true;
        e.routeId = routeId;
        e.portKey = port;
        e.sourcePortKey = source;
        e.noteBefore = before;
        e.note = after;
        return e;
    };
    // Two events of this route reached output 20, first from input 11, then from input 10; the
    // third belongs to another route and never matches.
    const std::vector<NoteMonitorEvent> events = {event(route.uniqueId, 20, 11, 60, 62),
                                                  event(route.uniqueId, 20, 10, 64, 66),
                                                  event(route.uniqueId + 1, 20, 11, 70, 72)};

    // Output port chain: the newest event of this route came in on port 10.
    ModifierPreviewChain p = BuildModifierPreviewChain(route, route.outputModifiers[20], 2, 20, &events);
    ASSERT_EQ(p.chain.size(), 3u);
    EXPECT_EQ(p.chain[0].uniqueId, in10.uniqueId);
    EXPECT_EQ(p.chain[1].uniqueId, own.uniqueId);
    EXPECT_EQ(p.chain[2].uniqueId, out20.uniqueId);
    EXPECT_EQ(p.previewNote, 64);

    // No event: the first input's chain and any note; switched-off route modifiers stay in as identity.
    route.modifiersActive = false;
    // Without events the first entry of route.inputs picks the input chain and the note is 255;
    // the route's switched-off modifiers are copied in marked inactive instead of dropped.
    p = BuildModifierPreviewChain(route, route.outputModifiers[20], 2, 20, nullptr);
    ASSERT_EQ(p.chain.size(), 3u);
    EXPECT_EQ(p.chain[0].uniqueId, in10.uniqueId); // route.inputs.front()
    EXPECT_FALSE(p.chain[1].active);
    EXPECT_TRUE(p.chain[2].active);
    EXPECT_EQ(p.previewNote, 255);

    // The route's own chain leaves the output list out; an input list stands alone.
    p = BuildModifierPreviewChain(route, route.modifiers, 1, ~uint64_t{0}, &events);
    EXPECT_EQ(p.chain.size(), 2u);
    p = BuildModifierPreviewChain(route, route.inputModifiers[10], 0, 10, &events);
    ASSERT_EQ(p.chain.size(), 1u);
    EXPECT_EQ(p.previewNote, 255); // output-side events never match an input port
}

TEST(ModifierPreview, SizeConstraintKeepsThePlotSquare)
{
    struct Case {
        ImVec2 desired;
        float row;
        ImVec2 expected;
    };
    // The cases fit width = (desired.x + desired.y - row) / 2, at least 320, with height = width +
    // row: (900 + 400 - 36) / 2 = 632 and 668, while 300x300 would give 282 and is raised to 320.
    for (const Case& c : {Case{{500, 500}, 36, {482, 518}}, Case{{300, 300}, 36, {320, 356}},
                          Case{{900, 400}, 36, {632, 668}}}) {
        const ImVec2 s = SquarePlotSize(c.desired, c.row);
        EXPECT_FLOAT_EQ(s.x, c.expected.x);
        EXPECT_FLOAT_EQ(s.y, c.expected.y);
    }
}

TEST(ModifierPreview, ANewWindowStartsOnVelocityAndShowsTheMissingPort)
{
    UiHarness ui;
    Route route;
    route.name = "Keys";
    bool open = true;
    std::vector<Modifier> list;
    // Port key 12345 is in no port list, so the source line shows the route name with
    // ports.missing, and with no events the note reads 255.
    ui.draw = [&] { DrawModifierPreviewWindow(route, "k1", list, &open, 2, 12345); };
    ui.Step();
    EXPECT_TRUE(UiHarness::WindowExists("###modifier_preview_k1"));
    EXPECT_EQ(FindProbeItem("##preview_kind_text")->label, "modifier.velocity");
    EXPECT_EQ(FindProbeItem("##preview_source_text")->label, "Keys / ports.missing");
    EXPECT_EQ(FindProbeItem("##preview_note")->label, "255");
}

TEST(ModifierEditorWindow, ARealFrameShowsTheBlocksAndTheirPanels)
{
    EnglishTexts english;
    RealWindow window;
    // Without a display the real window cannot open and the test is skipped.
    if (!window.Open(900, 1400))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    Route route;
    route.name = "Keys";
    Modifier transpose = Numbered(1, ModifierType::Transpose);
    transpose.transpose = -24;
    Modifier channel = Numbered(2, ModifierType::Channel);
    channel.channelOut = 9;
    Modifier scale = Numbered(3, ModifierType::Scale);
    scale.scaleRoot = 9;
    scale.scaleType = 5;
    Modifier lua = Numbered(4, ModifierType::Lua);
    lua.luaScript = "function onNoteOn(note, velocity, channel)\n\treturn note + 12, velocity, channel\nend\n";
    route.modifiers = {scale, lua, transpose, channel};
    EditorWindowState visibility{true, false};
    bool placed = false;
    // ImGui's SetWindowPos and SetWindowSize by name do nothing before a window of that name
    // exists, so the placement starts with the second frame.
    auto draw = [&] {
        const std::string id = "###modifier_editor_real";
        if (placed) {
            ImGui::SetWindowPos(id.c_str(), ImVec2(0, 0));
            ImGui::SetWindowSize(id.c_str(), ImVec2(900, 1400));
        }
        DrawModifierEditorWindow(route, "real", nullptr, &visibility, {}, {}, true, 1, ~uint64_t{0});
        placed = true;
    };
    window.Frame(draw);
    window.Frame(draw);
    window.Frame(draw);
    const ScreenshotInfo shot = window.Screenshot("ModifierEditorWindow.ARealFrameShowsTheBlocksAndTheirPanels", draw);
    KeepLoadedLibrariesLoaded();
    ASSERT_TRUE(shot.written) << shot.path;
    // More than 20 distinct colours shows the blocks and their panels were actually rendered.
    EXPECT_GT(shot.distinctColours, 20);
    // Indices 2 and 3 hold the transpose and channel modifiers; drawing them in a real frame
    // leaves -24 and 9 as set.
    EXPECT_EQ(route.modifiers[2].transpose, -24);
    EXPECT_EQ(route.modifiers[3].channelOut, 9);
}

TEST(ModifierEditorWindow, CollapseAllClosesEveryBlockInTheFrameOfTheClickAndExpandAllOpensThem)
{
    EditorFixture f;
    f.route.modifiers = {Numbered(1), Numbered(2), Numbered(3)};
    // Untranslated captions are long keys; widen the window so the whole toolbar is on screen.
    const auto draw = f.ui.draw;
    f.ui.draw = [&f, draw] {
        ImGui::SetWindowSize(ModifierEditorWindowTitle(f.route, "test", "").c_str(), ImVec2(1500, 900));
        draw();
    };
    f.ui.Step(2);
    ASSERT_EQ(Blocks().size(), 3u);
    const auto clickToolbar = [&f](const std::string& suffix) {
        for (const ProbeItem& item : Probe().items)
            if (item.id.ends_with(suffix)) {
                f.ui.Click(Centre(item.min, item.max));
                return true;
            }
        return false;
    };
    // The probe items of the click's frame already show no blocks and the next frame keeps them
    // closed; expand all opens all three within its own click frame.
    ASSERT_TRUE(clickToolbar("##modifier_collapse_all/face"));
    EXPECT_TRUE(Blocks().empty()) << "every header is closed in the frame of the click";
    f.ui.Step();
    EXPECT_TRUE(Blocks().empty());
    ASSERT_TRUE(clickToolbar("##modifier_expand_all/face"));
    EXPECT_EQ(Blocks(), (std::vector<std::string>{"1:1", "2:2", "3:3"}));
}

TEST(ModifierEditorWindow, ThePortEditorsOfACalibratingRouteDoNotDrawTheAssistantAgain)
{
    UiHarness ui{UiHarnessOptions{ImVec2(1600, 1400)}};
    GetRoutesDocument().routes.clear();
    Route& route = GetRoutesDocument().routes.emplace_back();
    route.name = "Keys";
    Modifier curve;
    curve.curveType = CurveType::CalibrationStandard;
    route.modifiers.push_back(curve);
    route.inputs = {5};
    EditorWindowState own{true, false};
    EditorWindowState port{true, false};
    ui.draw = [&] {
        DrawModifierEditorWindow(route, "own", nullptr, &own, {}, {}, true, 1, ~uint64_t{0});
        // Both windows belong to the calibrating route; the second edits the chain of input 5
        // while the curve sits in the route's own list.
        DrawModifierEditorWindow(route, "port", &route.inputModifiers[5], &port, "In: Keys", {}, true, 0, 5);
        DrawModalDialogs(); // after the windows, as the main window driver does
    };
    ui.Step(2);
    // Calibration starts after two frames, and three more are drawn before the begin buttons of
    // the last frame are counted.
    StartCalibrationAssistant(route, route.modifiers[0]);
    ui.Step(3);
    size_t begins = 0;
    for (const ProbeItem& item : Probe().items)
        begins += item.id == "##calibration_begin";
    EXPECT_EQ(begins, 1u) << "one dialog, drawn once";
    // The assistant and the routes document are global, so both are reset for later tests.
    ResetCalibration(CalibrationAssistant());
    GetRoutesDocument().routes.clear();
}
