#pragma once
// What the layout remembers between frames, without drawing: the windows
// that follow the layout in the order they were opened, each home's chosen
// tab, the windows the musician took out of their homes and those dropped
// on another home, where the edges between the homes were dragged, and the
// last session's order and chosen tabs while its windows open again; and
// its ui.ini sections. A window that was not drawn in a frame is closed: it
// leaves the list, and the others take its space. A window new to the list
// joins at its end (the others make room).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/rules/home_layout.h"

struct HomeLayoutState {
    std::vector<uint32_t> placed; // taken out of their homes: where the musician put them
    std::unordered_map<uint32_t, WindowHome> movedTo; // dropped on another home than their own
    HomeSplit split;                                  // the edges between the homes as dragged
    HomeWindow dragged; // the window out of its home dragged now (id 0: none), with its own home
    std::vector<HomeWindow> open;
    std::unordered_map<uint32_t, std::string> names; // full names of the open windows
    uint32_t chosen[kHomeCount] = {};         // each home's chosen tab
    uint32_t restoredChosen[kHomeCount] = {}; // from ui.ini, honoured while the windows reopen
    std::vector<uint32_t> restoredOrder;      // opening order from ui.ini
    std::vector<uint32_t> shown;              // drawn this frame
    std::unordered_map<uint32_t, LayoutRect> assigned; // where each window was put
    std::unordered_map<uint32_t, HomeWindow> measured; // what the window's contents need, as it told
    int frame = -1;
};

int HomeSlot(WindowHome home);

bool PlacedByHand(const HomeLayoutState& layout, uint32_t id);

// A new frame: the windows drawn in the last one stay open, the others
// close (all of them after frames without any). Outside the startup frames
// (restoring false) the last session's order and chosen tabs are dropped.
// True when a window closed.
bool StartLayoutFrame(HomeLayoutState& layout, int frame, bool restoring);

// The window opens in its home and becomes the home's chosen tab; while the
// last session's windows reopen (restoring), it takes its old place in the
// opening order and the tab chosen then is chosen again. Returns its index
// in layout.open.
size_t OpenHomeWindow(HomeLayoutState& layout, uint32_t id, WindowHome home, LayoutSize minimum, bool restoring);

// The home the window lives in: the one it was dropped on, or its own.
WindowHome HomeOf(const HomeLayoutState& layout, uint32_t id, WindowHome own);

// The window was dragged by its title bar: it leaves its home, a neighbour
// becoming the home's chosen tab, and keeps the place the musician gives it.
void LeaveHome(HomeLayoutState& layout, uint32_t id);

// The window out of its home (window.home its own) was dropped on a home:
// it joins it at the end of the opening order, as its chosen tab, and lives
// there from now on.
void JoinHome(HomeLayoutState& layout, const HomeWindow& window, WindowHome home);

// Makes the open window its home's chosen tab, and that of the home it is
// shown in when homes were joined; false when it already was (or is not
// open).
bool ChooseTab(HomeLayoutState& layout, uint32_t id, WindowHome shownIn);

// The window shown of the tabs of a home (places as LayOutHomes gives them
// for layout.open): the home's chosen tab; where homes were joined, else
// the first whose own home chose it; else the first. 0 when the home has
// no tabs.
uint32_t ShownTab(const HomeLayoutState& layout, std::span<const WindowPlace> places, WindowHome home);

// The ui.ini sections: the windows out of their homes ("[<type>][Placed]"),
// the opening order of the laid-out windows ("[<type>][Order]"), each home's
// chosen tab ("[<type>][Chosen]", lines "home=0x..."), the windows living in
// another home ("[<type>][Homes]", lines "0x...=home") and the dragged split
// ("[<type>][Split]", lines "right=0.45", "bottom=0.3"). Homes are 0 left,
// 1 right, 2 bottom.
enum class LayoutIniSection { None, Placed, Order, Chosen, Homes, Split };
LayoutIniSection LayoutIniSectionNamed(std::string_view name);
void ReadLayoutIniLine(HomeLayoutState& layout, LayoutIniSection section, const char* line);
std::string WriteLayoutIni(const HomeLayoutState& layout, std::string_view typeName);
