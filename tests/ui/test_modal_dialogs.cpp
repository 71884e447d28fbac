// One modal dialog on screen at a time: every pair of dialogs asked for in
// one frame (and the quit question arriving over each), Escape, the
// shortcuts behind an open dialog, and a real window at start with About
// and Welcome both asked for.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "main_window_reset.h"

#include "model/editor_state.h"
#include "model/routes_document.h"
#include "model/undo.h"
#include "ui/editors/calibration_assistant.h"
#include "ui/imgui_compat.h"
#include "ui/labels.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/modal_dialogs.h"
#include "ui/modal_message.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"

namespace {

// The calibration popup's id ends in this route id: "###calibration_assistant_7".
constexpr uint64_t kRouteId = 7;

// The names of the modal windows drawn in the last frame.
std::vector<std::string> ModalsOnScreen()
{
    std::vector<std::string> names;
    // Reads Dear ImGui's internal window list; Active marks windows drawn in the last frame, and
    // each name keeps its "###" id, which is why callers match by suffix.
    for (ImGuiWindow* window : GImGui->Windows)
        if (window->Active && (window->Flags & ImGuiWindowFlags_Modal))
            names.push_back(window->Name);
    return names;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    // The size check comes first, so compare is never given a start before the beginning of text.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The close button at the right of a window's title bar.
bool ClickCloseButton(UiHarness& ui, const char* windowId)
{
    // Returns false when the window isn't found; otherwise clicks the close button's centre: in
    // from the right edge by the frame padding plus half a font size, and down from the top by the
    // same amounts.
    ImVec2 min;
    ImVec2 max;
    if (!FindWindowRect(windowId, min, max))
        return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float font = ImGui::GetFontSize();
    ui.Click(ImVec2(max.x - style.FramePadding.x - font / 2, min.y + style.FramePadding.y + font / 2));
    return true;
}

void AskQuitQuestion()
{
    // Fills the shared modal message with the quit action; the Message case and the quit tests
    // answer this question.
    SharedModalMessage() = ModalMessage{"Quit", "Unsaved", "Quit", ModalActionQuit, ModalSeverityWarning, true};
}

// One entry per modal dialog: ask raises its request flag, answer uses the dialog's own control,
// and answered checks that the request state was cleared.
struct DialogCase {
    ModalDialog dialog;
    const char* popupId; // the end of its window's name
    std::function<void()> ask;
    std::function<bool(UiHarness&)> answer; // with its own button
    std::function<bool()> answered;
};

std::vector<DialogCase> Dialogs()
{
    // The id is captured by value, so the returned lambda stays valid after the argument is gone.
    auto click = [](std::string id) { return [id](UiHarness& ui) { return ui.ClickItem(id); }; };
    // The list order is the priority order the tests expect: for any pair, the earlier entry shows
    // first. Other tests also index the list directly, with 0 as the quit question and 2 as Save
    // Routes.
    return {
        {ModalDialog::Message, "###modal_message", AskQuitQuestion, click("##modal_cancel"),
         [] { return !SharedModalMessage().isOpen && PendingQuitAnswer() == ModalQuitCancelled; }},
        {ModalDialog::Calibration, "###calibration_assistant_7",
         [] {
             // Uses the route and the calibration modifier that Reset pushed.
             Route& route = GetRoutesDocument().routes[0];
             StartCalibrationAssistant(route, route.modifiers[0]);
         },
         click("common.cancel/face"), [] { return !CalibrationAssistant().active; }},
        {ModalDialog::SaveRoutes, "###save_routes_dialog", [] { MainWindow().saveRoutesDialogRequested = true; },
         click("##preset_save_button/face"),
         [] { return !MainWindow().saveRoutesDialogRequested && !IsRoutesDocumentDirty(); }},
        {ModalDialog::OpenRoutes, "###load_routes_dialog", [] { MainWindow().loadRoutesDialogOpen = true; },
         click("##cancel"), [] { return !MainWindow().loadRoutesDialogOpen; }},
        {ModalDialog::OpenRecent, "###previous_routes_dialog",
         [] {
             // Gives the previous-routes list one row before the dialog opens.
             MainWindow().previousRoutesRows.resize(1);
             MainWindow().previousRoutesDialogOpen = true;
         },
         click("##cancel"), [] { return !MainWindow().previousRoutesDialogOpen; }},
        {ModalDialog::Welcome, "###welcome", [] { WelcomeRequested() = true; },
         click("welcome.get_started##welcome_get_started/face"), [] { return !WelcomeRequested(); }},
        {ModalDialog::About, "###about", [] { GetEditorState().aboutVisible = true; },
         [](UiHarness& ui) { return ClickCloseButton(ui, "###about"); }, [] { return !GetEditorState().aboutVisible; }},
    };
}

// Reset runs both before and after each test, and again at the start of every loop case, because
// everything it clears is global.
class ModalDialogs : public ::testing::Test {
protected:
    TemporaryDataHome dataHome; // Save Routes writes a preset
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ResetMainWindowState();
        WelcomeRequested() = false;
        ResetCalibration(CalibrationAssistant());
        Route route{};
        route.uniqueId = kRouteId;
        // The new modifier's curve is set to CalibrationStandard; this is the modifier the
        // calibration case hands to StartCalibrationAssistant.
        route.modifiers.emplace_back().curveType = CurveType::CalibrationStandard;
        GetRoutesDocument().routes.push_back(route);
        // A preset name is filled in, so answering Save Routes actually saves and leaves the
        // document clean.
        CopyToNameBuffer(MainWindow().routesPresetNameBuffer, "Live");
    }

    // Exactly one dialog is on screen, this one.
    static void ExpectShown(const DialogCase& dialog, const std::string& context)
    {
        const std::vector<std::string> shown = ModalsOnScreen();
        // The ASSERT returns only from this helper, and the calling test goes on.
        ASSERT_EQ(shown.size(), 1u) << context;
        EXPECT_TRUE(EndsWith(shown[0], dialog.popupId)) << context << ": " << shown[0];
    }

    static void Answer(UiHarness& ui, const DialogCase& dialog, const std::string& context)
    {
        ASSERT_TRUE(dialog.answer(ui)) << context << ": " << dialog.popupId;
        EXPECT_TRUE(dialog.answered()) << context << ": " << dialog.popupId;
    }

    // With no dialog left, the routing window takes a click again.
    static void ExpectWindowsTakeClicks(UiHarness& ui, const std::string& context)
    {
        // Two frames let closed dialogs disappear; OpenPopupCount then catches any popup still on
        // ImGui's popup stack even though it is no longer drawn.
        ui.Step(2);
        EXPECT_TRUE(ModalsOnScreen().empty()) << context;
        EXPECT_EQ(OpenPopupCount(), 0) << context << ": none left open unseen";
        const size_t routes = GetRoutesDocument().routes.size();
        // This click reaches Add Route only when no modal blocks input, so the route count rising
        // by one proves the windows are free.
        ASSERT_TRUE(ui.ClickItem("routing.add_route_label##add_route/face")) << context;
        EXPECT_EQ(GetRoutesDocument().routes.size(), routes + 1) << context;
    }
};

TEST_F(ModalDialogs, EveryPairAskedForInOneFrameShowsOneAfterTheOther)
{
    const std::vector<DialogCase> dialogs = Dialogs();
    // With the seven cases this makes 21 pairs, and the assert keeps the list in step with every
    // dialog that ModalDialog counts.
    ASSERT_EQ(dialogs.size(), kModalDialogCount);
    for (size_t first = 0; first < dialogs.size(); ++first)
        for (size_t second = first + 1; second < dialogs.size(); ++second) {
            const std::string context = std::string(dialogs[first].popupId) + " + " + dialogs[second].popupId;
            Reset();
            // At start: both asked for before the GUI context's first frame.
            dialogs[second].ask();
            // The second dialog was asked for first, so the first one showing proves that priority
            // decides the order, not the order of asking.
            dialogs[first].ask();
            // A new harness for each pair gives each pair a GUI context that has never drawn a
            // frame.
            UiHarness ui;
            ui.draw = [] { DrawUi(); };
            ui.Step(3);
            ExpectShown(dialogs[first], context); // the more urgent one
            Answer(ui, dialogs[first], context);
            ui.Step(2);
            ExpectShown(dialogs[second], context);
            Answer(ui, dialogs[second], context);
            ExpectWindowsTakeClicks(ui, context);
        }
}

TEST_F(ModalDialogs, TheQuitQuestionShowsOverEachDialogAndGivesItBack)
{
    const std::vector<DialogCase> dialogs = Dialogs();
    const DialogCase& quit = dialogs[0];
    // Starts at 1 so the quit question is never stacked on itself.
    for (size_t i = 1; i < dialogs.size(); ++i) {
        const std::string context = std::string("quit over ") + dialogs[i].popupId;
        Reset();
        UiHarness ui;
        ui.draw = [] { DrawUi(); };
        ui.Step();
        dialogs[i].ask();
        ui.Step(3);
        ExpectShown(dialogs[i], context);
        AskQuitQuestion(); // the window's close button, or Ctrl+Q
        ui.Step(2);
        ExpectShown(quit, context);
        Answer(ui, quit, context);
        ui.Step(2);
        // After the quit is cancelled, the dialog underneath returns unchanged and is still
        // answered with its own control.
        ExpectShown(dialogs[i], context);
        Answer(ui, dialogs[i], context);
        ExpectWindowsTakeClicks(ui, context);
    }
}

TEST_F(ModalDialogs, EscapeClosesEachDialogButATextFieldTakesItFirst)
{
    for (const DialogCase& dialog : Dialogs()) {
        Reset();
        UiHarness ui;
        ui.draw = [] { DrawUi(); };
        ui.Step();
        dialog.ask();
        ui.Step(3);
        ExpectShown(dialog, dialog.popupId);
        // Save Routes opens with its name field focused, so the first Escape only ends the edit
        // and the dialog stays.
        if (dialog.dialog == ModalDialog::SaveRoutes) {
            // The name field has the keyboard: Escape ends the edit only.
            ASSERT_TRUE(ImGui::GetIO().WantTextInput);
            ui.PressNamedKey(ImGuiKey_Escape);
            ui.Step();
            ExpectShown(dialog, "after the field's Escape");
        }
        ui.PressNamedKey(ImGuiKey_Escape);
        // A single Escape is enough to drop the dialog's request.
        EXPECT_FALSE(ModalDialogRequested(dialog.dialog)) << dialog.popupId;
        ExpectWindowsTakeClicks(ui, dialog.popupId);
    }
    EXPECT_EQ(PendingQuitAnswer(), ModalQuitUnanswered) << "reset since the quit case";
}

TEST_F(ModalDialogs, EscapeOnTheQuitQuestionCancels)
{
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    ui.Step();
    AskQuitQuestion();
    ui.Step(3);
    ui.PressNamedKey(ImGuiKey_Escape);
    EXPECT_EQ(PendingQuitAnswer(), ModalQuitCancelled);
    EXPECT_FALSE(SharedModalMessage().isOpen);
}

TEST_F(ModalDialogs, EscapeClosesAPickerOverTheDialogBeforeTheDialog)
{
    UiHarness ui;
    // Keyboard navigation must be on for Escape to close the picker and its filter field.
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard; // as the program runs
    ui.draw = [] { DrawUi(); };
    ui.Step();
    WelcomeRequested() = true;
    ui.Step(3);
    ASSERT_TRUE(ui.ClickItem("##filtered_popup_button/face")); // the language picker
    ui.Step();
    // The Welcome dialog plus the language picker opened over it.
    ASSERT_EQ(OpenPopupCount(), 2);
    // Escape is pressed until the picker closes, at most three times, so the test cannot loop
    // forever.
    for (int presses = 0; OpenPopupCount() == 2 && presses < 3; ++presses)
        ui.PressNamedKey(ImGuiKey_Escape); // its filter field first, then the picker
    EXPECT_EQ(OpenPopupCount(), 1);
    EXPECT_TRUE(WelcomeRequested()) << "the dialog stays";
    ui.PressNamedKey(ImGuiKey_Escape);
    EXPECT_FALSE(WelcomeRequested());
}

TEST_F(ModalDialogs, WindowShortcutsWaitBehindAnOpenDialog)
{
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    ui.Step();
    GetEditorState().aboutVisible = true;
    ui.Step(3);
    // A full copy of the state, compared as a whole afterwards, so any shortcut change at all
    // would show.
    const EditorState before = GetEditorState();
    ui.PressKey(SDL_SCANCODE_1, UiMods{.ctrl = true});
    ui.PressKey(SDL_SCANCODE_COMMA, UiMods{.ctrl = true});
    EXPECT_EQ(GetEditorState(), before) << "Ctrl+1 and Ctrl+comma behind About";
    ASSERT_TRUE(ClickCloseButton(ui, "###about"));
    ui.Step(2);
    ui.PressKey(SDL_SCANCODE_1, UiMods{.ctrl = true});
    // With About closed, Ctrl+1 toggles portsVisible.
    EXPECT_NE(GetEditorState().portsVisible, before.portsVisible) << "and work again once it is closed";
}

TEST_F(ModalDialogs, CtrlQInTheSaveNameFieldAsksOnTopAndCancelGivesTheDialogBack)
{
    // The quit hook is replaced, so Ctrl+Q raises the quit question inside the test.
    ShellHooks().requestQuit = AskQuitQuestion; // what the shell does with unsaved routes
    // The buffer is emptied, so "Encore" becomes the whole name checked at the end.
    MainWindow().routesPresetNameBuffer[0] = '\0';
    UiHarness ui;
    ui.draw = [] { DrawUi(); };
    ui.Step();
    MainWindow().saveRoutesDialogRequested = true;
    ui.Step(3);
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "the name field has the keyboard";
    ui.TypeText("Encore");
    ui.Step();
    ui.PressKey(SDL_SCANCODE_Q, UiMods{.ctrl = true});
    ui.Step();
    const std::vector<DialogCase> dialogs = Dialogs();
    ExpectShown(dialogs[0], "the quit question on top");
    ASSERT_TRUE(ui.ClickItem("##modal_cancel"));
    EXPECT_EQ(PendingQuitAnswer(), ModalQuitCancelled);
    ui.Step(2);
    // Cancelling the quit question hands the keyboard back, and the typed name survives.
    ExpectShown(dialogs[2], "the save dialog back");
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "Encore");
}

// Reuses the fixture's Reset for the tests that open a real window.
class ModalDialogsReal : public ModalDialogs {};

TEST_F(ModalDialogsReal, AtStartWelcomeShowsThenAboutBothClosable)
{
    RealWindow window;
    // Skips, giving the window's reason, when no real window can be opened.
    if (!window.Open(1024, 700))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    EnglishTexts english;
    GetEditorState().aboutVisible = true; // kept in editor.json
    WelcomeRequested() = true;            // asked for at every start
    auto draw = [] { DrawUi(); };
    // Two frames are drawn before the screenshot and before reading which modals are shown.
    window.Frame(draw);
    window.Frame(draw);
    const ScreenshotInfo welcome = window.Screenshot("ModalDialogsReal.StartShowsWelcome", draw);
    const std::vector<std::string> first = ModalsOnScreen();
    WelcomeRequested() = false; // Get started
    window.Frame(draw);
    window.Frame(draw);
    const ScreenshotInfo about = window.Screenshot("ModalDialogsReal.ThenAbout", draw);
    const std::vector<std::string> second = ModalsOnScreen();
    GetEditorState().aboutVisible = false;
    window.Frame(draw);
    const std::vector<std::string> none = ModalsOnScreen();
    KeepLoadedLibrariesLoaded();

    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(EndsWith(first[0], "###welcome"));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(EndsWith(second[0], "###about"));
    EXPECT_TRUE(none.empty());
    // Each shot must have been written and must hold more than eight distinct colours, so an empty
    // frame fails.
    for (const ScreenshotInfo* shot : {&welcome, &about}) {
        ASSERT_TRUE(shot->written) << shot->path;
        EXPECT_TRUE(std::filesystem::exists(shot->path));
        EXPECT_GT(shot->distinctColours, 8) << shot->path;
    }
}

} // namespace
