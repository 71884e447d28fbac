/*
 * Defines the main menu as data: menus of items, each with a label key, icon, shortcut, action and
 * optional enabled, visible and checked callbacks. The menu is built once and kept in a
 * function-local static. Three paths use it: DrawMainMenuBar draws it, RunMainMenuItem runs an
 * item by index, and RunMenuShortcuts fires Ctrl chords. Labels stay as keys and are translated
 * while drawing, so a change of language needs no rebuild.
 */
#include "ui/main_menu.h"

#include <imgui.h>

#include <cstring>
#include <utility>

#include "core/localisation.h"
#include "core/platform/platform.h"
#include "model/editor_state.h"
#include "model/preset_library.h"
#include "model/routes_document.h"
#include "model/routes_file.h"
#include "model/undo.h"
#include "ui/icons.h"
#include "ui/imgui_compat.h"
#include "ui/labels.h"
#include "ui/main_window_state.h"
#include "ui/modal_dialogs.h"
#include "ui/ui_probe.h"

// Empty enabled and visible callbacks count as true in MenuItemRunnable and DrawMainMenuBar.
MenuItem MakeMenuItem(std::string labelKey, std::string icon, std::function<void()> action, std::string shortcut,
                      std::function<bool()> enabled, std::function<bool()> visible)
{
    MenuItem item;
    item.labelKey = std::move(labelKey);
    item.icon = std::move(icon);
    item.shortcut = std::move(shortcut);
    item.kind = MenuItemAction;
    item.action = std::move(action);
    item.enabled = std::move(enabled);
    item.visible = std::move(visible);
    return item;
}

MenuItem MakeToggleMenuItem(std::string labelKey, std::string icon, std::function<void()> action,
                            std::function<bool()> checked, std::string shortcut)
{
    MenuItem item = MakeMenuItem(std::move(labelKey), std::move(icon), std::move(action), std::move(shortcut));
    // A toggle is an action item whose kind is changed afterwards; checked supplies its check
    // mark.
    item.kind = MenuItemToggle;
    item.checked = std::move(checked);
    return item;
}

MenuItem MakeMenuSeparator()
{
    MenuItem item;
    item.kind = MenuItemSeparator;
    return item;
}

namespace {

MenuItem Toggle(const char* key, const char* icon, bool EditorState::*flag, const char* shortcut)
{
    // Both lambdas fetch the editor state on each call and go through the member pointer, so the
    // check mark always shows the current flag.
    return MakeToggleMenuItem(
        key, icon, [flag] { GetEditorState().*flag = !(GetEditorState().*flag); },
        [flag] { return GetEditorState().*flag; }, shortcut);
}

void OpenRecentRoutesDialog()
{
    MainWindowState& window = MainWindow();
    // The rows are reread and the filter cleared on each opening, so the dialog never shows a
    // stale list.
    window.previousRoutesRows = ReadRecentRoutesPresets();
    window.previousRoutesFilter[0] = '\0';
    window.previousRoutesDialogOpen = true;
}

void SaveRoutes()
{
    MainWindowState& window = MainWindow();
    // A second save keeps the name already typed.
    if (window.routesPresetNameBuffer[0] == '\0')
        CopyToNameBuffer(window.routesPresetNameBuffer, Tr("routing.default_preset_name"));
    // Only a flag is set here; the save itself happens wherever saveRoutesDialogRequested is read.
    window.saveRoutesDialogRequested = true;
}

} // namespace

std::vector<MainMenu> BuildMainMenuModel()
{
    std::vector<MainMenu> model;
    // Item indices used by RunMainMenuItem count separators too, so inserting an entry shifts the
    // indices after it. A shortcut works only if MenuShortcutKey accepts it.
    model.push_back({"menu.file", IconFile, {
        MakeMenuItem("menu.new_routes", IconNewFile, [] { GetRoutesDocument().routes.clear(); }),
        MakeMenuSeparator(),
        MakeMenuItem("menu.open_routes", IconFolderOpen, [] {
            MainWindowState& window = MainWindow();
            GetPresetLibrary().routesPresetsNeedRefresh = true;
            window.loadRoutesFilter[0] = '\0';
            window.loadRoutesDialogOpen = true;
        }),
        MakeMenuItem("menu.open_recent", IconHistory, OpenRecentRoutesDialog, {},
                     [] { return !GetEditorState().recentRoutePresets.empty(); }),
        MakeMenuSeparator(),
        MakeMenuItem("menu.save_routes", IconSave, SaveRoutes),
        MakeMenuSeparator(),
        Toggle("menu.settings", IconSettings, &EditorState::settingsVisible, ","),
        MakeMenuSeparator(),
        MakeMenuItem("menu.quit", IconQuit, [] {
            // requestQuit is optional and is called only when it is set.
            if (ShellHooks().requestQuit)
                ShellHooks().requestQuit();
        }, "Q"),
    }});
    model.push_back({"menu.edit", IconEdit, {
        MakeMenuItem("menu.undo", IconUndo, [] { Undo(); }, "Z", [] { return CanUndo(); }),
        MakeMenuItem("menu.redo", IconArrowRight, [] { Redo(); }, "Y", [] { return CanRedo(); }),
    }});
    model.push_back({"menu.views", IconViews, {
        Toggle("menu.midi_ports", IconPlug, &EditorState::portsVisible, "1"),
        Toggle("menu.routing", IconRouting, &EditorState::routingVisible, "2"),
        MakeMenuSeparator(),
        Toggle("menu.keyboard", IconMusic, &EditorState::keyboardVisible, "3"),
        Toggle("menu.global_scale", IconMusic, &EditorState::globalScaleVisible, "4"),
        Toggle("menu.visualizer", IconSquareWave, &EditorState::visualizerVisible, "5"),
        MakeMenuSeparator(),
        Toggle("menu.vst_plugins", IconPlug, &EditorState::vstVisible, "6"),
        Toggle("menu.remote_control", IconGamepad, &EditorState::remoteControlVisible, "7"),
    }});
    model.push_back({"menu.help", IconInfo, {
        MakeMenuItem("menu.about", IconInfo, [] { GetEditorState().aboutVisible = true; }),
        MakeMenuItem("menu.welcome", IconRocket, [] { WelcomeRequested() = true; }),
        MakeMenuSeparator(),
        MakeMenuItem("about.homepage", IconHome, [] { Tarnwick::Platform::OpenUrl(HomePageAddress()); }),
        MakeMenuItem("welcome.documentation", IconBook,
                     [] { Tarnwick::Platform::OpenUrl(DocumentationAddress()); }),
        MakeMenuSeparator(),
        Toggle("menu.log", IconTerminal, &EditorState::logVisible, "8"),
    }});
    return model;
}

const std::vector<MainMenu>& GetMainMenuModel()
{
    // The model is built on the first call and kept for the program's lifetime.
    static const std::vector<MainMenu> model = BuildMainMenuModel();
    return model;
}

bool MenuItemRunnable(const MenuItem& item)
{
    // An item can run only if it is not a separator, has an action, is visible and is enabled, in
    // that order of checks.
    if (item.kind == MenuItemSeparator || !item.action)
        return false;
    if (item.visible && !item.visible())
        return false;
    return !item.enabled || item.enabled();
}

bool RunMenuItem(const std::vector<MainMenu>& model, size_t menuIndex, size_t itemIndex)
{
    // Out-of-range indices return false instead of reading past the vectors.
    if (menuIndex >= model.size() || itemIndex >= model[menuIndex].items.size())
        return false;
    const MenuItem& item = model[menuIndex].items[itemIndex];
    if (!MenuItemRunnable(item))
        return false;
    item.action();
    return true;
}

bool RunMainMenuItem(size_t menuIndex, size_t itemIndex)
{
    return RunMenuItem(GetMainMenuModel(), menuIndex, itemIndex);
}

std::string MenuShortcutHint(const MenuItem& item)
{
    // For example, "Z" gives "Ctrl+Z" and an empty shortcut gives an empty hint.
    return item.shortcut.empty() ? std::string() : "Ctrl+" + item.shortcut;
}

char MenuShortcutKey(const std::string& shortcut)
{
    // Only single characters from this fixed set count: "Q" gives 'Q', while "F1" or "A" gives 0
    // and has no shortcut.
    if (shortcut.size() != 1)
        return 0;
    char c = shortcut[0];
    if (c == ',' || (c >= '1' && c <= '8') || c == 'Q' || c == 'Y' || c == 'Z')
        return c;
    return 0;
}

int RunMenuShortcuts(const std::vector<MainMenu>& model, const MenuShortcutInput& input)
{
    // Without a chord callback nothing runs. Every item whose chord is pressed runs, in model
    // order, and the count of items run is returned.
    if (!input.chordPressed)
        return 0;
    int ran = 0;
    for (const MainMenu& menu : model) {
        for (const MenuItem& item : menu.items) {
            char key = MenuShortcutKey(item.shortcut);
            if (key == 0)
                continue;
            // Keys belong to the text field being typed in (Ctrl+Z is its own
            // undo; Ctrl+2 must not close the window with the typed name), and
            // a modal dialog stays in front; only the quit question comes
            // over either.
            if ((input.wantTextInput || input.modalDialogOpen) && key != 'Q')
                continue;
            if (!MenuItemRunnable(item) || !input.chordPressed(key))
                continue;
            item.action();
            ++ran;
        }
    }
    return ran;
}

void DrawMainMenuBar()
{
    const std::vector<MainMenu>& model = GetMainMenuModel();
    if (!ImGui::BeginMainMenuBar())
        return;
    MenuShortcutInput input;
    input.chordPressed = [](char key) { return CtrlChordPressed(key); };
    input.menuOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    input.wantTextInput = ImGui::GetIO().WantTextInput;
    input.modalDialogOpen = MostUrgentModalDialog().has_value();
    // Shortcuts are handled before the menus are drawn, and only while BeginMainMenuBar succeeds.
    RunMenuShortcuts(model, input);

    for (size_t m = 0; m < model.size(); ++m) {
        const MainMenu& menu = model[m];
        // The "##" suffix keeps the ImGui id tied to the key, so it stays the same when the
        // translated caption changes.
        std::string caption = MakeIconLabel(menu.icon.c_str(), menu.labelKey.c_str()) + "##" + menu.labelKey;
        bool open = ImGui::BeginMenu(caption.c_str());
        ProbeReport(("##" + menu.labelKey).c_str(), menu.labelKey.c_str());
        if (!open)
            continue;
        for (const MenuItem& item : menu.items) {
            if (item.kind == MenuItemSeparator) {
                ImGui::Separator();
                continue;
            }
            if (item.visible && !item.visible())
                continue;
            std::string itemCaption = std::string(Tr(item.labelKey.c_str())) + "##" + item.labelKey;
            std::string hint = MenuShortcutHint(item);
            bool enabled = !item.enabled || item.enabled();
            bool selected = item.kind == MenuItemToggle && item.checked && item.checked();
            bool clicked = IconMenuItem(item.icon.c_str(), itemCaption.c_str(), hint.empty() ? nullptr : hint.c_str(),
                                        selected, enabled);
            ProbeReport(("##" + item.labelKey).c_str(), item.labelKey.c_str());
            // enabled is checked again because the action runs only through this test, whatever
            // IconMenuItem returns.
            if (clicked && enabled && item.action)
                item.action();
        }
        ImGui::EndMenu();
    }
    ImGui::EndMainMenuBar();
}
