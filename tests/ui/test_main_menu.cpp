// The main menu model, its shortcut scan and the drawn menu bar.
#include <SDL.h>
#include <imgui.h>

#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "model/editor_state.h"
#include "model/preset_library.h"
#include "model/routes_document.h"
#include "model/undo.h"
#include "ui/main_menu.h"
#include "ui/main_window_state.h"
#include "ui_harness/ui_harness.h"

namespace {

// Reset runs before and after each test, so the globals the menu reads and writes never carry over
// between tests.
class MainMenuTest : public ::testing::Test {
protected:
    TemporaryDataHome dataHome; // Open Recent reads the presets' metadata
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Clears every shared object the menu items touch: editor flags, routes, undo history, main
    // window state and the shell hooks.
    static void Reset()
    {
        GetEditorState() = EditorState{};
        GetRoutesDocument().routes.clear();
        GetRoutesUndoHistory() = RoutesUndoHistory{};
        MainWindow() = MainWindowState{};
        ShellHooks() = UiShellHooks{};
    }
    // Two recorded entries: the empty document, then one route.
    static void MakeUndoPossible()
    {
        // The empty document's hash is recorded first. Then one route is added, and its hash is
        // recorded at 2000 and again at 3001, 1001 ms later. After that an undo must be possible.
        RecordRoutesUndoStep(HashRoutesDocument(), 1000);
        Route route{};
        route.uniqueId = 7;
        GetRoutesDocument().routes.push_back(route);
        RecordRoutesUndoStep(HashRoutesDocument(), 2000);
        RecordRoutesUndoStep(HashRoutesDocument(), 3001);
        // An ASSERT in a helper only leaves the helper. The calling test keeps running after a
        // failure here.
        ASSERT_TRUE(CanUndo());
    }
    // Builds input in which only the given character counts as pressed. Pressing(0) matches none
    // of the model's chord keys, so no item runs.
    static MenuShortcutInput Pressing(char key, bool wantTextInput = false, bool menuOpen = false)
    {
        MenuShortcutInput input;
        input.chordPressed = [key](char pressed) { return pressed == key; };
        input.wantTextInput = wantTextInput;
        input.menuOpen = menuOpen;
        return input;
    }
};

TEST_F(MainMenuTest, ModelHasFourMenusAndTheShortcutHints)
{
    const std::vector<MainMenu>& model = GetMainMenuModel();
    ASSERT_EQ(model.size(), 4u);
    EXPECT_EQ(model[0].labelKey, "menu.file");
    EXPECT_EQ(model[1].labelKey, "menu.edit");
    EXPECT_EQ(model[2].labelKey, "menu.views");
    EXPECT_EQ(model[3].labelKey, "menu.help");
    std::map<std::string, std::string> hints;
    size_t items = 0;
    for (const MainMenu& menu : model)
        for (const MenuItem& item : menu.items) {
            if (item.kind == MenuItemSeparator) {
                EXPECT_TRUE(item.labelKey.empty());
                continue;
            }
            ++items;
            EXPECT_FALSE(item.icon.empty()) << item.labelKey;
            // Toggle items, and only toggle items, have a checked callback.
            EXPECT_EQ(item.kind == MenuItemToggle, static_cast<bool>(item.checked)) << item.labelKey;
            if (!item.shortcut.empty())
                hints[item.labelKey] = MenuShortcutHint(item);
        }
    // Separators are skipped, so the 20 counts only real items across the four menus.
    EXPECT_EQ(items, 20u);
    const std::map<std::string, std::string> expected = {
        {"menu.settings", "Ctrl+,"},    {"menu.quit", "Ctrl+Q"},        {"menu.undo", "Ctrl+Z"},
        {"menu.redo", "Ctrl+Y"},        {"menu.midi_ports", "Ctrl+1"},  {"menu.routing", "Ctrl+2"},
        {"menu.keyboard", "Ctrl+3"},    {"menu.global_scale", "Ctrl+4"}, {"menu.visualizer", "Ctrl+5"},
        {"menu.vst_plugins", "Ctrl+6"}, {"menu.remote_control", "Ctrl+7"}, {"menu.log", "Ctrl+8"},
    };
    EXPECT_EQ(hints, expected);
}

TEST_F(MainMenuTest, ChordsToggleTheirWindowsWithMenusOpenOrClosed)
{
    const std::vector<std::pair<char, bool EditorState::*>> cases = {
        {',', &EditorState::settingsVisible},     {'1', &EditorState::portsVisible},
        {'2', &EditorState::routingVisible},      {'3', &EditorState::keyboardVisible},
        {'4', &EditorState::globalScaleVisible},  {'5', &EditorState::visualizerVisible},
        {'6', &EditorState::vstVisible},          {'7', &EditorState::remoteControlVisible},
        {'8', &EditorState::logVisible},
    };
    for (auto [key, flag] : cases) {
        for (bool menuOpen : {false, true}) {
            // The flag is read again before each run. Each chord flips it twice, once with the
            // menus closed and once open, and ends where it began.
            bool before = GetEditorState().*flag;
            EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing(key, false, menuOpen)), 1) << key;
            EXPECT_NE(GetEditorState().*flag, before) << key;
        }
    }
    // Nothing pressed, nothing runs.
    EditorState before = GetEditorState();
    EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing(0)), 0);
    // The whole EditorState is compared, so a stray chord changing any other flag would also fail
    // here.
    EXPECT_EQ(GetEditorState(), before);
}

// A modal dialog in front, or a text field being typed in (Ctrl+2 closed the
// Routing window with the name typed into the Save dialog; Ctrl+Z undid a
// curve edit): every chord but Ctrl+Q is held back.
TEST_F(MainMenuTest, WhileTypingOrUnderAModalDialogOnlyQuitRuns)
{
    // Gives Ctrl+Z something to undo, so a blocked chord is proved blocked and not merely
    // disabled.
    MakeUndoPossible();
    int quits = 0;
    ShellHooks().requestQuit = [&] { ++quits; };
    const EditorState before = GetEditorState();
    // The three combinations of typing and modal dialog; each one on its own must hold the chords
    // back.
    const std::pair<bool, bool> blockers[] = {{true, false}, {false, true}, {true, true}}; // typing, modal
    for (auto [typing, modal] : blockers) {
        for (char key : {',', '1', '2', '3', '4', '5', '6', '7', '8', 'Z', 'Y'}) {
            MenuShortcutInput input = Pressing(key, typing);
            input.modalDialogOpen = modal;
            EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), input), 0) << key << typing << modal;
        }
        MenuShortcutInput input = Pressing('Q', typing);
        input.modalDialogOpen = modal;
        // Ctrl+Q runs once for each of the three blockers, which makes quits reach 3 below.
        EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), input), 1) << typing << modal;
    }
    EXPECT_EQ(GetEditorState(), before);
    // The route added by MakeUndoPossible is still there, so Ctrl+Z never ran.
    EXPECT_EQ(GetRoutesDocument().routes.size(), 1u) << "nothing undone";
    EXPECT_EQ(quits, 3);
}

TEST_F(MainMenuTest, UndoChordsRespectTextFieldsAndWhatIsPossible)
{
    // No undo possible: the enabled predicate blocks Ctrl+Z.
    EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing('Z')), 0);
    MakeUndoPossible();
    // A text field has the keyboard: typing a name must not undo the routes.
    EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing('Z', true)), 0);
    EXPECT_EQ(GetRoutesDocument().routes.size(), 1u);
    // Without a text field active, Ctrl+Z undoes back to the empty document. Ctrl+Y below then
    // brings the route back, but not while typing.
    EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing('Z')), 1);
    EXPECT_TRUE(GetRoutesDocument().routes.empty());
    EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing('Y', true)), 0);
    EXPECT_TRUE(GetRoutesDocument().routes.empty());
    EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing('Y')), 1);
    EXPECT_EQ(GetRoutesDocument().routes.size(), 1u);
}

TEST_F(MainMenuTest, QuitGoesToTheShell)
{
    int quits = 0;
    // Quit counts as run even when no hook is set, and then nothing happens.
    EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing('Q')), 1); // no hook: nothing happens
    ShellHooks().requestQuit = [&] { ++quits; };
    EXPECT_EQ(RunMenuShortcuts(GetMainMenuModel(), Pressing('Q')), 1);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainMenuTest, DisabledSeparatorAndOutOfRangeItemsNeverRun)
{
    // File: 0 new, 1 sep, 2 open, 3 recent, 4 sep, 5 save, 6 sep, 7 settings, 8 sep, 9 quit.
    EXPECT_FALSE(RunMainMenuItem(0, 3)) << "the recent list is empty";
    EXPECT_FALSE(MainWindow().previousRoutesDialogOpen);
    // Item 1 of File is a separator.
    EXPECT_FALSE(RunMainMenuItem(0, 1));
    // Only menus 0 to 3 exist, so menu 4 is out of range, like item 99 below.
    EXPECT_FALSE(RunMainMenuItem(4, 0));
    EXPECT_FALSE(RunMainMenuItem(0, 99));
    EXPECT_FALSE(RunMainMenuItem(1, 0)) << "nothing to undo";

    // With two recent presets the same item runs. It opens the dialog with one row per preset, in
    // list order.
    GetEditorState().recentRoutePresets = {"Live", "Studio"};
    EXPECT_TRUE(RunMainMenuItem(0, 3));
    EXPECT_TRUE(MainWindow().previousRoutesDialogOpen);
    ASSERT_EQ(MainWindow().previousRoutesRows.size(), 2u);
    EXPECT_EQ(MainWindow().previousRoutesRows[0].name, "Live");
    EXPECT_EQ(MainWindow().previousRoutesRows[1].name, "Studio");

    // A hidden item does not run, whatever else holds.
    std::vector<MainMenu> model = {{"m", "i", {MakeMenuItem("a", "i", [] { FAIL(); }, "3", {}, [] { return false; })}}};
    EXPECT_FALSE(RunMenuItem(model, 0, 0));
    EXPECT_EQ(RunMenuShortcuts(model, Pressing('3')), 0);
}

TEST_F(MainMenuTest, OnlyTwelveShortcutCharactersMakeChords)
{
    // Only single characters make chords: ',', '1' to '8', 'Q', 'Y' and 'Z', twelve in all. '0',
    // '9', other letters, lowercase and longer texts give 0.
    for (const char* text : {",", "1", "8", "Q", "Y", "Z"})
        EXPECT_EQ(MenuShortcutKey(text), text[0]) << text;
    for (const char* text : {"", "0", "9", "A", "q", "QQ", "Ctrl+Q"})
        EXPECT_EQ(MenuShortcutKey(text), 0) << text;
    int runs = 0;
    std::vector<MainMenu> model = {{"m", "i", {MakeMenuItem("a", "i", [&] { ++runs; }, "A"),
                                               MakeMenuItem("b", "i", [&] { ++runs; }, "QQ")}}};
    // The hint is built from the text as it stands, even when that text makes no chord.
    EXPECT_EQ(MenuShortcutHint(model[0].items[0]), "Ctrl+A");
    EXPECT_EQ(MenuShortcutHint(model[0].items[1]), "Ctrl+QQ");
    MenuShortcutInput any;
    // Every character reads as pressed, yet neither item runs, because neither shortcut yields a
    // chord key.
    any.chordPressed = [](char) { return true; };
    EXPECT_EQ(RunMenuShortcuts(model, any), 0);
    EXPECT_EQ(runs, 0);
}

TEST_F(MainMenuTest, FileActions)
{
    GetRoutesDocument().routes.push_back(Route{});
    // File > New (item 0) empties the routes.
    EXPECT_TRUE(RunMainMenuItem(0, 0));
    EXPECT_TRUE(GetRoutesDocument().routes.empty());

    CopyToNameBuffer(MainWindow().loadRoutesFilter, "old");
    GetPresetLibrary().routesPresetsNeedRefresh = false;
    // File > Open raises the load dialog, asks for the presets list to be read again and empties
    // the old filter.
    EXPECT_TRUE(RunMainMenuItem(0, 2));
    EXPECT_TRUE(MainWindow().loadRoutesDialogOpen);
    EXPECT_TRUE(GetPresetLibrary().routesPresetsNeedRefresh);
    EXPECT_STREQ(MainWindow().loadRoutesFilter, "");

    // No locale loaded: the default name is the key itself.
    EXPECT_TRUE(RunMainMenuItem(0, 5));
    EXPECT_TRUE(MainWindow().saveRoutesDialogRequested);
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "routing.default_preset_name");
    CopyToNameBuffer(MainWindow().routesPresetNameBuffer, "Gig");
    // A second Save keeps the name already in the buffer rather than resetting it to the default.
    EXPECT_TRUE(RunMainMenuItem(0, 5));
    EXPECT_STREQ(MainWindow().routesPresetNameBuffer, "Gig") << "a second save keeps the typed name";

    // Help's first item opens About.
    EXPECT_TRUE(RunMainMenuItem(3, 0));
    EXPECT_TRUE(GetEditorState().aboutVisible);
}

TEST_F(MainMenuTest, DrawnBarRunsChordsAndClicks)
{
    UiHarness ui;
    // The name buffer is static so it outlives the draw lambda between frames. ProbeReport makes
    // the field findable for ClickItem.
    static char name[64] = "";
    bool typing = false;
    ui.draw = [&] {
        DrawMainMenuBar();
        if (typing) {
            ImGui::SetNextWindowPos(ImVec2(100, 100));
            ImGui::Begin("Name###name_window");
            ImGui::InputText("##name", name, sizeof name);
            ProbeReport("##name", "");
            ImGui::End();
        }
    };
    ui.Step(2);
    ASSERT_NE(FindProbeItem("##menu.views"), nullptr);
    EXPECT_TRUE(GetEditorState().keyboardVisible);
    ui.PressKey(SDL_SCANCODE_3, UiMods{.ctrl = true});
    EXPECT_FALSE(GetEditorState().keyboardVisible);
    ui.PressKey(SDL_SCANCODE_3, UiMods{.ctrl = true, .shift = true});
    // The shortcut scan needs the exact chord: with Shift added, Ctrl+3 no longer toggles the
    // keyboard window.
    EXPECT_FALSE(GetEditorState().keyboardVisible) << "Ctrl+Shift+3 is another chord";

    // Views > Keyboard by mouse.
    ASSERT_TRUE(ui.ClickItem("##menu.views"));
    // One frame lets the Views menu open before its Keyboard item is clicked.
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##menu.keyboard"));
    EXPECT_TRUE(GetEditorState().keyboardVisible);

    MakeUndoPossible();
    typing = true;
    ui.Step();
    ASSERT_TRUE(ui.ClickItem("##name"));
    // The extra frame lets ImGui give the field the keyboard, so WantTextInput is set before the
    // chord.
    ui.Step();
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    ui.PressKey(SDL_SCANCODE_Z, UiMods{.ctrl = true});
    EXPECT_EQ(GetRoutesDocument().routes.size(), 1u) << "Ctrl+Z in a text field stays there";
    typing = false;
    // Two frames with the field gone release the keyboard, and only then does Ctrl+Z undo.
    ui.Step(2);
    ui.PressKey(SDL_SCANCODE_Z, UiMods{.ctrl = true});
    EXPECT_TRUE(GetRoutesDocument().routes.empty());
}

} // namespace
