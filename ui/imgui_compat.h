#pragma once
// What the program needs of Dear ImGui beyond the public API of 1.86: fixed
// window regions in place of docking, Ctrl chords, item tooltips, titled
// separators, panels that fit their content, and the few internals the
// widgets read. Every use of imgui_internal.h lives in imgui_compat.cpp.
//
// Sections: regions / chords / tooltips / layout / internals.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

// [SECTION] Regions (in place of the dock space)

// The dock nodes windows name when they dock on first use; non-zero so that
// "when the node is not 0" branches keep working.
enum DockRegionId : uint32_t {
    DockLeftNodeId = 1,
    DockRightNodeId = 2,
    DockBottomNodeId = 3,
};

struct DockRegion {
    ImVec2 pos;
    ImVec2 size;
};

struct DockRects {
    DockRegion left;
    DockRegion right;
    DockRegion bottom;
};

// The default layout of the work area less a status bar of frameHeight at
// the bottom, with a window in each region: the lower 40 % of the height is
// the bottom region, the right 40 % of the rest the right region, the
// remainder the left one.
DockRects ComputeDefaultDockRects(ImVec2 workMin, ImVec2 workMax, float frameHeight);

// The main viewport's work area of this frame: it already leaves out the
// menu bar drawn this frame (the public WorkPos lags one frame).
void CurrentWorkRect(ImVec2& min, ImVec2& max);

// Before Begin of a default-layout window (its full name, "title###id"):
// places and sizes it, every frame, where the window layout
// (rules/window_regions.h) puts it among the windows open now: in its home
// region, or in space taken from the largest region, never below its
// minimum size and always inside the program window, so it follows the
// program window's size. Once the user moves or resizes the window by hand
// it keeps its own place from then on (the library's ui.ini entry, also
// after a restart), kept inside the program window.
void SetNextWindowDockRegion(uint32_t regionId, const char* windowName);

// A home whose windows are tabs: its strip's rectangle, its windows in
// opening order (id and full name "title###id"), and the chosen one.
struct HomeTab {
    uint32_t windowId = 0;
    std::string windowName;
};
struct HomeTabStrip {
    int home = 0; // 0 left, 1 right, 2 bottom
    ImVec2 min;
    ImVec2 max;
    std::vector<HomeTab> tabs;
    uint32_t chosen = 0;
};
// After this frame's region windows: the tab strips to draw.
std::vector<HomeTabStrip> CurrentHomeTabStrips();
// Makes the window its home's chosen tab, shown and focused.
void ChooseHomeTab(uint32_t windowId);
// Inside a window the layout draws (a tab strip): behind the windows the
// musician dragged out, which float in front.
void KeepCurrentWindowBehindPlacedWindows();

// Inside a region window: the height it needs to be useful, when its
// contents say more than its usual minimum (a toolbar that wrapped in a
// language with long captions, above a list whose first rows must show).
// The layout heeds it from the next frame.
void SetCurrentWindowRegionHeight(float height);

// Registers the ui.ini section that remembers which windows the user placed
// by hand; call before the saved settings are loaded. Idempotent per GUI
// context; a new context starts with no window placed.
void RegisterDockRegionSettings();

// [SECTION] Ctrl chords (in place of Shortcut with global routing)

// The scancode of a chord key on a US layout: ',' 54, '1'..'8' 30..37, 'Q'
// 20, 'Y' 28, 'Z' 29; -1 for any other key.
int DefaultChordScancode(char key);

// The scancode of a chord key on the current keyboard layout (through SDL's
// key table), falling back to the US layout when SDL does not know the key.
int ChordScancode(char key);

// Ctrl (and no Shift, Alt or Super) with the key pressed this frame, without
// key repeat. Z and Y are left to a text field while one takes text input,
// so its own undo keeps working.
bool CtrlChordPressed(char key);

// [SECTION] Item tooltips (in place of SetItemTooltip)

// Seconds the mouse must rest on an item before its tooltip shows: about
// 0.15 in the program, 0 in tests.
extern float ItemTooltipDelay;

// Whether a tooltip is due: the item is hovered, and it has been hovered for
// the delay or it has no id (plain text keeps no hover timer).
bool ItemTooltipDue(bool hovered, uint32_t itemId, float hoveredSeconds, float delay);

// The tooltip of the last item, even a disabled one; the text is also given
// to the test probe. The text is never a format: callers format first.
void ItemTooltip(const char* text);
void ItemTooltipWrapped(const char* text, float wrapWidth);

// [SECTION] Layout (in place of SeparatorText and auto-resizing children)

// A short line, the text, and a line to the right edge; the item is one text
// line high.
void SeparatorTitle(const char* text);

// A group padded like a child window's content, sized by what it holds in
// the same frame. Ids inside stay unique through the pushed id.
void BeginPanel(const char* id);
void EndPanel();

// A menu entry whose icon sits in the menu's icon column, so the labels of a
// menu start in one column whatever the icons' widths.
bool IconMenuItem(const char* icon, const char* label, const char* shortcut, bool selected, bool enabled);

// [SECTION] Internals the widgets read

// The id of the last item (0 for plain text).
uint32_t LastItemId();
// The last item carries the disabled flag.
bool LastItemDisabled();
// Marks the item's value as edited (for IsItemDeactivatedAfterEdit).
void MarkItemEdited(uint32_t id);
bool MouseDragPastThreshold(int button);
// Seconds the hovered item has been hovered.
float HoveredItemSeconds();
// The current window's title bar; false when it has none.
bool CurrentWindowTitleBar(ImVec2& min, ImVec2& max);
bool CurrentWindowHasCloseButton();
// Cuts the current window's title with an ellipsis where it would run past
// rightX (the first of the buttons drawn at the title bar's right), and
// reports the title as shown to the test probe as "##window_title###<id>".
void CutCurrentWindowTitle(float rightX);
bool CurrentWindowCanCollapse();
// Whether a window of this name (or "###id") exists, and its rectangle.
bool FindWindowRect(const char* name, ImVec2& min, ImVec2& max);
// Whether the window was drawn this frame and shows (a tab not chosen does
// not).
bool WindowShown(const char* name);
// Whether the musician moved or resized the window by hand (it floats, out
// of the layout's homes).
bool WindowPlacedByHand(const char* name);
// Where the window is drawn among the others: higher is in front; -1 when
// there is no such window.
int WindowDisplayOrder(const char* name);
// The right edge an item of the window can be scrolled into view from: the
// window's own edge, or further when it scrolls sideways.
float WindowReachableRight(const char* name);
// Seconds of frames until Dear ImGui wants its window settings saved after a
// window moved or resized; below 0 when nothing waits.
float SecondsUntilSettingsSave();
// Seconds until the active text field's cursor next shows or hides; below 0
// without an active text field (or with blinking off).
float SecondsUntilCursorBlink();

// [SECTION] Popups (one modal dialog at a time)

// How many popups are open, at every level.
int OpenPopupCount();
