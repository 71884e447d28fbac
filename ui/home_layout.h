#pragma once
// The homes of the editor and tool windows in the program window, in place
// of docking: each window is a tile of its home, or one of its tabs when
// the home's windows no longer fit at their minimums (rules/home_layout.h);
// windows moved by hand float in front; the opening order, the chosen tabs
// and the windows placed by hand are kept in ui.ini
// (rules/home_layout_state.h).
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/rules/home_drag.h"
#include "ui/rules/home_layout.h"

// The default layout of the work area less a status bar of frameHeight at
// the bottom, with a window in each home: the lower 40 % of the height is
// the bottom home, the right 40 % of the rest the right home, the remainder
// the left one; or the shares the musician dragged the edges to.
HomeRects DefaultHomeRects(ImVec2 workMin, ImVec2 workMax, float frameHeight, const HomeSplit& split = {});
// Where the musician dragged the edges between the homes (kept in ui.ini).
HomeSplit CurrentHomeSplit();

// Before Begin of a window that has a home (its own home, and its full name
// "title###id"): places and sizes it, every frame, where the layout puts it
// among the windows open now: a tile of its home, or in space taken from
// the largest place, or a tab of its home, never below its minimum size and
// always inside the program window, so it follows the program window's
// size. As with docking, the layout is the musician's to change:
// - the edge between two homes, dragged (a window's edge there), moves
//   their split, kept in ui.ini; the windows stay in their homes;
// - a window dragged by its title bar leaves its home and keeps its own
//   place from then on (the library's ui.ini entry, also after it is closed
//   and reopened or the program restarts), kept inside the program window;
// - while it is dragged, each home shows a drop target; let go on one, the
//   window joins that home (as a tile or a tab) and lives there.
void SetNextWindowHome(WindowHome ownHome, const char* windowName);

// While a window out of its home is dragged by its title bar: the homes'
// drop targets, the one the pointer is on (its mark shows where the window
// would go) and the home the pointer is over (-1: none). Empty otherwise.
struct HomeDropView {
    std::vector<HomeDropTarget> targets;
    int pointed = -1;
    int over = -1;
};
HomeDropView CurrentHomeDropTargets();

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
// After this frame's windows with a home: the tab strips to draw.
std::vector<HomeTabStrip> CurrentHomeTabStrips();
// Makes the window its home's chosen tab, shown and focused.
void ChooseHomeTab(uint32_t windowId);
// Inside a window the layout draws (a tab strip): behind the windows the
// musician dragged out, which float in front.
void KeepCurrentWindowBehindPlacedWindows();
// Inside a tab strip, after a window's tab: where the tab is, so that a click
// on it in the next frame chooses the window before any window is laid out.
void NoteHomeTabRect(uint32_t windowId, ImVec2 min, ImVec2 max);
// After every window with a home and every tab strip of the frame: none of
// them is drawn in front of a window the musician dragged out, whatever was
// clicked or opened.
void KeepPlacedWindowsInFront();

// Inside a window with a home, every frame it draws: the size its contents
// need to be useful, measured in the current language and scale (a toolbar
// that wrapped, and the first rows of its list below it); a width of 0
// leaves the width to its usual minimum. The layout heeds it from the next
// frame, as the window's minimum. wantedHeight is more room it is better
// with (more rows, each wantedStep high), which the homes' split gives it
// in whole rows by shrinking the bottom home down to its minimum; it never
// makes the window a tab.
void SetCurrentWindowHomeMinimum(float height, float width = 0.0f, float wantedHeight = 0.0f,
                                 float wantedStep = 0.0f);

// Inside a window with a home, before SetCurrentWindowHomeMinimum: a row of
// items that wraps (a toolbar) and so needs more height where the window is
// narrower. The layout takes the window's height at each width from it, not
// from the width the window happens to have now.
void NoteCurrentWindowWrappingRow(WrappingRow row);

// Inside a window with a home, before SetCurrentWindowHomeMinimum, at the
// start of a line: a line of items rowWidth wide drawn there, which scrolls
// sideways where the window is too narrow for it, with a scroll bar
// barHeight high below it (RowScrolls tells when).
void NoteCurrentWindowScrollingRow(float rowWidth, float barHeight);

// Inside a window with a home, before SetCurrentWindowHomeMinimum, where a
// part of it starts that is as wide as the room here and heightPerWidth of
// that wide (keys a tenth of their width tall): the height given to
// SetCurrentWindowHomeMinimum leaves the part out, and the layout adds it at
// each width it weighs, as it would be without scroll bars.
void NoteCurrentWindowPartAsTallAsWide(float heightPerWidth);

// What a window's contents last told they need (0x0 until it has drawn).
LayoutSize MeasuredHomeMinimum(const char* windowName);

// Where the window's contents have reached, its scroll taken off: the top of
// what may still need room below the fixed part (toolbar, picker, header).
float HomeMinimumTop();

// The window needs what lies above `top` (from HomeMinimumTop), `below`
// pixels more for its first rows or plot, and its bottom padding.
void SetCurrentWindowHomeMinimumBelow(float top, float below, float width = 0.0f);

// Inside a window with a home or one of its child windows, at the start of
// a line: how wide the window must be for `contentWidth` to fit from here to
// the right edge, with the paddings of the window and its children and a
// vertical scroll bar whether one shows now or not. A minimum width measured
// so does not depend on the width the window has.
float WindowWidthAround(float contentWidth);

// The height of a table's header row and its first `rows` rows of framed
// items (buttons, pickers).
float FirstTableRowsHeight(int rows);

// Whether the musician moved or resized the window by hand (it floats, out
// of the layout's homes).
bool WindowPlacedByHand(const char* name);

// Registers the ui.ini sections of the layout; call before the saved
// settings are loaded. Idempotent per GUI context; a new context starts
// with no window placed.
void RegisterHomeLayoutSettings();
