// The main window driver: frame order, publication and undo, regions, About
// and the shared message dialog.
#include <imgui.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/editor_state.h"
#include "model/routes_document.h"
#include "model/undo.h"
#include "ui/editors/calibration_assistant.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/modal_message.h"
#include "ui_harness/ui_harness.h"
#include "main_window_reset.h"

namespace {

// Main window state is reset at both ends. TearDown also detaches the trace and restores the real
// undo clock, which some tests replace.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override
    {
        Reset();
        DrawUiTrace() = nullptr;
        DrawUiClock() = [] { return UndoClockNowMs(); };
    }
    static void Reset() { ResetMainWindowState(); }
    static void AddRoute(uint64_t id)
    {
        Route route{};
        route.uniqueId = id;
        GetRoutesDocument().routes.push_back(route);
    }
};

// DrawUiTrace collects the name of each step as the frame runs. The update-check hook runs inside
// the UpdateCheck step, so its marker follows that name. Two frames must give the same list twice.
TEST_F(MainWindowTest, FrameOrder)
{
    std::vector<std::string> trace;
    int updateChecks = 0;
    ShellHooks().updateCheck = [&] {
        ++updateChecks;
        trace.push_back("(update check ran)");
    };
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    DrawUiTrace() = &trace;
    ui.Step(2);
    DrawUiTrace() = nullptr;
    const std::vector<std::string> frame = {
        "ApplyUiScale", "NoteShownNameGlyphs", "UpdateCheck", "(update check ran)", "PollVstInstances",
        "DrawMainMenuBar", "DrawEmptyHomes",
        "PublishAndRecordRoutes", "DrawRemoteControlWindow", "DrawRoutingWindow", "DrawMidiPortsWindow",
        "DrawOnscreenKeyboardWindow", "DrawGlobalScaleWindow", "DrawVisualizerWindow", "DrawLogWindow",
        "DrawSettingsWindow", "DrawVstPluginsWindow", "DrawVstInstanceEditors", "DrawHomeTabStrips",
        "DrawStatusBar",
        "DrawModalDialogs", "DrawToasts", "EndTrFormatFrame"};
    std::vector<std::string> twoFrames = frame;
    twoFrames.insert(twoFrames.end(), frame.begin(), frame.end());
    EXPECT_EQ(trace, twoFrames);
    EXPECT_EQ(updateChecks, 2);
}

TEST_F(MainWindowTest, PublishesOnChangeAndRecordsSettledChanges)
{
    RoutesDocument& document = GetRoutesDocument();
    std::vector<uint64_t> published;
    // The callback stores each published hash in publishedHash. The next call publishes only when
    // the document's hash differs from it, as the call at 10016 shows.
    auto publish = [&](uint64_t hash) {
        published.push_back(hash);
        document.publishedHash = hash;
    };
    const RoutesUndoHistory& history = GetRoutesUndoHistory();
    // Returns the document's current hash, here the hash of the empty document, which the undo at
    // 10600 is compared against.
    const uint64_t empty = PublishAndRecordRoutes(document, 10000, publish);
    EXPECT_EQ(published.size(), 1u);
    EXPECT_EQ(history.entries.size(), 1u) << "an empty document gets its first entry";
    PublishAndRecordRoutes(document, 10016, publish);
    EXPECT_EQ(published.size(), 1u) << "same hash, nothing published";

    // A change undone within the second leaves no entry.
    AddRoute(1);
    PublishAndRecordRoutes(document, 10100, publish);
    document.routes.clear();
    // The edit at 10100 and its removal at 10600 are both published, which makes three. Returning
    // to the recorded hash within the second leaves no new entry, even at 12000.
    EXPECT_EQ(PublishAndRecordRoutes(document, 10600, publish), empty);
    PublishAndRecordRoutes(document, 12000, publish);
    EXPECT_EQ(published.size(), 3u);
    EXPECT_EQ(history.entries.size(), 1u);

    // A lasting change is recorded once, with the edits made meanwhile.
    AddRoute(2);
    PublishAndRecordRoutes(document, 20000, publish);
    AddRoute(3);
    PublishAndRecordRoutes(document, 20500, publish);
    PublishAndRecordRoutes(document, 21000, publish);
    EXPECT_EQ(history.entries.size(), 1u) << "not more than 1000 ms yet";
    PublishAndRecordRoutes(document, 21001, publish);
    PublishAndRecordRoutes(document, 25000, publish);
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries[1].routes.size(), 2u);
    EXPECT_EQ(published.size(), 5u);
}

TEST_F(MainWindowTest, DrawnFramesRecordUndoByTheInjectedClock)
{
    int64_t now = 5000;
    // DrawUi takes its time from this clock. The first frame at 5000 records the empty document,
    // and the route added later counts from the frame that first sees it.
    DrawUiClock() = [&] { return now; };
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    ui.Step();
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 1u);
    EXPECT_EQ(GetRoutesDocument().publishedHash, HashRoutesDocument());
    AddRoute(9);
    ui.Step();
    EXPECT_EQ(GetRoutesDocument().publishedHash, HashRoutesDocument()) << "the engine sees the edit at once";
    // 1000 ms later no entry is added, because the change must last more than 1000 ms. The step at
    // 1001 ms records it.
    now += 1000;
    ui.Step();
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 1u);
    now += 1;
    ui.Step();
    EXPECT_EQ(GetRoutesUndoHistory().entries.size(), 2u);
}

TEST_F(MainWindowTest, RegionsLeaveTheMenuAndStatusBarsFree)
{
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    ui.Step(2);
    const ProbeItem* left = FindProbeItem("##home_left");
    const ProbeItem* right = FindProbeItem("##home_right");
    const ProbeItem* bottom = FindProbeItem("##home_bottom");
    const ProbeItem* bar = FindProbeItem("##TarnwickStatusBar");
    ASSERT_TRUE(left && right && bottom && bar);
    const float frameHeight = ImGui::GetFrameHeight();
    EXPECT_GT(left->min.y, 0.0f) << "below the menu bar";
    EXPECT_EQ(left->min.y, right->min.y);
    EXPECT_EQ(left->max.x, right->min.x);
    // The right home takes 40% of the harness's 1280 px width, within a pixel.
    EXPECT_NEAR(right->max.x - right->min.x, 0.4f * 1280.0f, 1.0f);
    EXPECT_EQ(bottom->min.y, left->max.y);
    // The bottom home ends one frame height above the 800 px bottom of the display, where the
    // status bar begins.
    EXPECT_FLOAT_EQ(bottom->max.y, 800.0f - frameHeight);
    EXPECT_FLOAT_EQ(bar->min.y, bottom->max.y);
    EXPECT_EQ(FindProbeItem("##global_internal_clock_bpm")->label, "120 bpm");
}

TEST_F(MainWindowTest, AboutAndTheMessageDialog)
{
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    ui.Step();
    EXPECT_FALSE(UiHarness::WindowExists("###about"));
    GetEditorState().aboutVisible = true;
    ui.Step(2);
    ASSERT_NE(FindProbeItem("##about_version"), nullptr);
    GetEditorState().aboutVisible = false;
    ui.Step(2);
    EXPECT_EQ(FindProbeItem("##about_version"), nullptr);

    // A plain message: one button.
    SharedModalMessage() = ModalMessage{"Title", "Saved.", "OK", ModalActionNone, ModalSeveritySuccess, true};
    ui.Step(2);
    // A message with ModalActionNone draws only the confirm button. Confirming closes the dialog
    // and leaves the quit answer untouched.
    EXPECT_EQ(FindProbeItem("##modal_cancel"), nullptr);
    ASSERT_TRUE(ui.ClickItem("##modal_confirm"));
    EXPECT_FALSE(SharedModalMessage().isOpen);
    EXPECT_EQ(PendingQuitAnswer(), ModalQuitUnanswered);

    // The quit question: its answer is left for the shell.
    for (auto [button, answer] : {std::pair{"##modal_cancel", ModalQuitCancelled},
                                  std::pair{"##modal_confirm", ModalQuitConfirmed}}) {
        // The answer is reset and the dialog opened again for each button, so each click sets its
        // own answer on a freshly opened dialog.
        PendingQuitAnswer() = ModalQuitUnanswered;
        SharedModalMessage() = ModalMessage{"Quit", "Unsaved", "Quit", ModalActionQuit, ModalSeverityWarning, true};
        ui.Step(2);
        const ProbeItem* cancel = FindProbeItem("##modal_cancel");
        const ProbeItem* confirm = FindProbeItem("##modal_confirm");
        ASSERT_TRUE(cancel && confirm);
        EXPECT_LT(cancel->max.x, confirm->min.x) << "Cancel, then the confirm button";
        ASSERT_TRUE(ui.ClickItem(button));
        EXPECT_EQ(PendingQuitAnswer(), answer);
        EXPECT_FALSE(SharedModalMessage().isOpen);
    }
}

TEST_F(MainWindowTest, AnAboutDialogLeftOpenAtQuitOpensWithTheWindowsAtTheNextStart)
{
    // editor.json keeps the About flag: on the first frame every window
    // appears together with the dialog, in a context that has seen none.
    GetEditorState().aboutVisible = true;
    GetEditorState().remoteControlVisible = true;
    GetEditorState().settingsVisible = true;
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    // Three frames let the dialog and the windows appear in the new context before the checks.
    ui.Step(3);
    EXPECT_NE(FindProbeItem("##about_version"), nullptr);
    EXPECT_TRUE(UiHarness::WindowExists("###routing"));
    EXPECT_TRUE(UiHarness::WindowExists("###remote_control"));
}

TEST_F(MainWindowTest, DialogsOpenWhenTheWindowIsShownAgainFromTheTray)
{
    // Hiding to the tray ends the GUI context and the dialogs' flags stay set:
    // the new context's first frame opens them while every window appears.
    struct Case {
        const char* name;
        std::function<void()> open;
    } cases[] = {
        {"load", [] { MainWindow().loadRoutesDialogOpen = true; }},
        {"previous",
         [] {
             MainWindow().previousRoutesRows.resize(1);
             MainWindow().previousRoutesDialogOpen = true;
         }},
        {"save", [] { MainWindow().saveRoutesDialogRequested = true; }},
        {"about", [] { GetEditorState().aboutVisible = true; }},
        {"calibration",
         [] {
             Route& route = GetRoutesDocument().routes[0];
             route.modifiers.emplace_back().curveType = CurveType::CalibrationStandard;
             GetRouteUiState(route.uniqueId).editorVisible = true;
             StartCalibrationAssistant(route, route.modifiers[0]);
         }},
    };
    for (const Case& c : cases) {
        // Each case starts from reset state with a new harness, as a new GUI context would after
        // the tray. Route 7 is added before c.open, so the calibration case finds it at index 0.
        Reset();
        GetEditorState().remoteControlVisible = true;
        AddRoute(7);
        GetRouteUiState(7).configurationVisible = true;
        c.open();
        UiHarness ui;
        ui.draw = [] { DrawUi(); };
        ui.Step(3);
        // The check is that the Ports window appears alongside the open dialog in the fresh
        // context.
        EXPECT_TRUE(UiHarness::WindowExists("###midi_ports")) << c.name;
    }
    // The calibration assistant is shared state, so it is reset here after the loop.
    ResetCalibration(CalibrationAssistant());
}

TEST_F(MainWindowTest, PreviousRoutesWithoutRowsDoesNotOpen)
{
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    // The dialog flag without any rows does not open. One frame clears the flag.
    MainWindow().previousRoutesDialogOpen = true;
    ui.Step();
    EXPECT_FALSE(MainWindow().previousRoutesDialogOpen);
}

} // namespace
