#pragma once
// What the layout remembers between frames, without drawing: the windows
// that follow the layout in the order they were opened, each home's chosen
// tab, the windows the musician placed by hand, and the last session's
// order and chosen tabs while its windows open again; and its ui.ini
// sections. A window that was not drawn in a frame is closed: it leaves the
// list, and the others take its space. A window new to the list joins at
// its end (the others make room).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/rules/home_layout.h"

struct HomeLayoutState {
    std::vector<uint32_t> placed; // placed by hand: never moved again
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

// The window was moved or resized by hand: it leaves its home for good, a
// neighbour becoming the home's chosen tab.
void LeaveHome(HomeLayoutState& layout, uint32_t id);

// Makes the open window its home's chosen tab, and that of the home it is
// shown in when homes were joined; false when it already was (or is not
// open).
bool ChooseTab(HomeLayoutState& layout, uint32_t id, WindowHome shownIn);

// The window shown of the tabs of a home (places as LayOutHomes gives them
// for layout.open): the home's chosen tab; where homes were joined, else
// the first whose own home chose it; else the first. 0 when the home has
// no tabs.
uint32_t ShownTab(const HomeLayoutState& layout, std::span<const WindowPlace> places, WindowHome home);

// The ui.ini sections: the windows placed by hand ("[<type>][Placed]"), the
// opening order of the laid-out windows ("[<type>][Order]") and each home's
// chosen tab ("[<type>][Chosen]", lines "home=0x...").
enum class LayoutIniSection { None, Placed, Order, Chosen };
LayoutIniSection LayoutIniSectionNamed(std::string_view name);
void ReadLayoutIniLine(HomeLayoutState& layout, LayoutIniSection section, const char* line);
std::string WriteLayoutIni(const HomeLayoutState& layout, std::string_view typeName);
