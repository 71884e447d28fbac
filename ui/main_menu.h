#pragma once
// The main menu as data: four menus of items, each with a caption key, an
// icon, an optional one-character Ctrl shortcut and its action and
// predicates. The same model draws the menus and runs the shortcuts, so a
// command and its shortcut never disagree. UI thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum MenuItemKind : uint8_t {
    MenuItemAction = 0,
    MenuItemToggle = 1,
    MenuItemSeparator = 2,
};

struct MenuItem {
    std::string labelKey;
    std::string icon;
    std::string shortcut; // empty, or one character naming a Ctrl chord
    uint8_t kind = MenuItemAction;
    std::function<void()> action;
    std::function<bool()> checked; // toggles only
    std::function<bool()> enabled; // empty = always
    std::function<bool()> visible; // empty = always
};

struct MainMenu {
    std::string labelKey;
    std::string icon;
    std::vector<MenuItem> items;
};

MenuItem MakeMenuItem(std::string labelKey, std::string icon, std::function<void()> action,
                      std::string shortcut = {}, std::function<bool()> enabled = {},
                      std::function<bool()> visible = {});
MenuItem MakeToggleMenuItem(std::string labelKey, std::string icon, std::function<void()> action,
                            std::function<bool()> checked, std::string shortcut = {});
MenuItem MakeMenuSeparator();

std::vector<MainMenu> BuildMainMenuModel();
// Built once on first use, never changed.
const std::vector<MainMenu>& GetMainMenuModel();

// Whether the item may run now: not a separator, visible and enabled where
// those are set, and it has an action.
bool MenuItemRunnable(const MenuItem& item);
// Runs one item when both indices are in range and it is runnable.
bool RunMenuItem(const std::vector<MainMenu>& model, size_t menuIndex, size_t itemIndex);
bool RunMainMenuItem(size_t menuIndex, size_t itemIndex);

// "Ctrl+" and the whole shortcut text; empty without a shortcut.
std::string MenuShortcutHint(const MenuItem& item);
// The chord key of a shortcut: its one character when it is ',', '1'..'8',
// 'Q', 'Y' or 'Z'; 0 for anything else (no shortcut, though a hint shows).
char MenuShortcutKey(const std::string& shortcut);

// The shortcut scan of one frame, in model order: every runnable item whose
// chord key was pressed runs at once. Shortcuts are global, so an open menu
// does not stop them. While a text field takes text input, or a modal dialog
// is open, only Quit runs: the keys belong to the field, and the quit
// question is the one dialog shown over any other. Returns how many items
// ran.
struct MenuShortcutInput {
    std::function<bool(char)> chordPressed; // Ctrl + key pressed this frame
    bool menuOpen = false;
    bool wantTextInput = false;
    bool modalDialogOpen = false;
};
int RunMenuShortcuts(const std::vector<MainMenu>& model, const MenuShortcutInput& input);

// The menu bar of the main window, once per frame: shortcuts, then menus.
void DrawMainMenuBar();
