/*
 * Keeps the layout's memory from frame to frame as plain data on HomeLayoutState, and turns it
 * into and out of ui.ini text. Each frame begins with StartLayoutFrame, which closes every window
 * missing from shown; ChooseNeighbourOf hands a closing chosen tab to another window of the same
 * home before the window leaves open. Windows then enter open through OpenHomeWindow, at the end
 * or, while restoring, at their rank in restoredOrder. LeaveHome and JoinHome move ids between
 * open, placed and movedTo. ChooseTab and ShownTab write and read the per-home chosen ids, which
 * ShownTab matches against LayOutHomes's places by index.
 */
#include "ui/rules/home_layout_state.h"

#include <algorithm>
#include <cstdio>

int HomeSlot(WindowHome home)
{
    // The enum's values (0 left, 1 right, 2 bottom) index chosen and restoredChosen and are the
    // home numbers written to ui.ini.
    return static_cast<int>(home);
}

bool PlacedByHand(const HomeLayoutState& layout, uint32_t id)
{
    return std::find(layout.placed.begin(), layout.placed.end(), id) != layout.placed.end();
}

namespace {

// The window at index closes: when it was its home's chosen tab, the next
// window of that home still open is chosen, or else the one before.
void ChooseNeighbourOf(HomeLayoutState& layout, size_t index, const std::vector<bool>& closing)
{
    // Only the slot of the window's home as stored in open is looked at. The closing vector lets
    // several windows close at once without one handing the tab to another that is also closing:
    // with A, B, C in the left home, B chosen and B and C closing, the forward search finds
    // nothing and the backward one finds A.
    const HomeWindow& gone = layout.open[index];
    uint32_t& chosen = layout.chosen[HomeSlot(gone.home)];
    if (chosen != gone.id)
        return;
    // Clearing chosen first makes both loops stop at the first match, and leaves it 0 when no
    // other window of the home stays open.
    chosen = 0;
    for (size_t i = index + 1; i < layout.open.size() && chosen == 0; ++i)
        if (!closing[i] && layout.open[i].home == gone.home)
            chosen = layout.open[i].id;
    // i-- > 0 walks from index-1 down to 0 without the unsigned index wrapping below zero.
    for (size_t i = index; i-- > 0 && chosen == 0;)
        if (!closing[i] && layout.open[i].home == gone.home)
            chosen = layout.open[i].id;
}

// Where a new window goes in the opening order: at the end, or while the
// last session's windows reopen, where ui.ini had it.
size_t OpeningIndex(const HomeLayoutState& layout, uint32_t id)
{
    // The rank is the position in restoredOrder; ids not listed rank after every listed one, at
    // restoredOrder.size().
    const auto rank = [&](uint32_t w) {
        const auto at = std::find(layout.restoredOrder.begin(), layout.restoredOrder.end(), w);
        return at == layout.restoredOrder.end() ? layout.restoredOrder.size() : size_t(at - layout.restoredOrder.begin());
    };
    const size_t own = rank(id);
    if (own == layout.restoredOrder.size())
        return layout.open.size();
    // The window goes before the first open window ranked later, so reopened windows return in the
    // saved order whatever order they open in: with saved order A, B, C and A, C open, B goes to
    // index 1.
    for (size_t i = 0; i < layout.open.size(); ++i)
        if (rank(layout.open[i].id) > own)
            return i;
    return layout.open.size();
}

} // namespace

bool StartLayoutFrame(HomeLayoutState& layout, int frame, bool restoring)
{
    // A second call in the same frame does nothing and reports no closing.
    if (layout.frame == frame)
        return false;
    // After frames without any of these windows, none is open any more.
    const bool consecutive = layout.frame == frame - 1;
    layout.frame = frame;
    std::vector<bool> closing(layout.open.size());
    bool anyClosing = false;
    for (size_t i = 0; i < layout.open.size(); ++i) {
        const uint32_t id = layout.open[i].id;
        closing[i] = !consecutive || std::find(layout.shown.begin(), layout.shown.end(), id) == layout.shown.end();
        anyClosing = anyClosing || closing[i];
    }
    // Neighbours are chosen before anything is erased, while indices into open and closing still
    // agree.
    if (anyClosing) {
        for (size_t i = 0; i < layout.open.size(); ++i)
            if (closing[i]) {
                ChooseNeighbourOf(layout, i, closing);
                layout.names.erase(layout.open[i].id);
            }
        // The counter pairs each element with its closing flag as erase_if goes through open from
        // the front.
        size_t i = 0;
        std::erase_if(layout.open, [&](const HomeWindow&) { return closing[i++]; });
    }
    // restoredOrder and restoredChosen only steer OpenHomeWindow during startup frames; once
    // restoring is false they are emptied, so later windows open at the end.
    if (!restoring) {
        layout.restoredOrder.clear();
        for (uint32_t& id : layout.restoredChosen)
            id = 0;
    }
    // shown is refilled by the windows drawn during this frame and read by the next call.
    layout.shown.clear();
    return anyClosing;
}

size_t OpenHomeWindow(HomeLayoutState& layout, uint32_t id, WindowHome home, LayoutSize minimum, bool restoring)
{
    const size_t at = restoring ? OpeningIndex(layout, id) : layout.open.size();
    // The HomeWindow gets only id, home and minimum; the wanted and width-dependent fields keep
    // their defaults.
    layout.open.insert(layout.open.begin() + static_cast<std::ptrdiff_t>(at), {id, home, minimum});
    // A newly opened window is its home's chosen tab; while the last
    // session's windows reopen, the tab chosen then is chosen again.
    uint32_t& chosen = layout.chosen[HomeSlot(home)];
    const uint32_t restored = restoring ? layout.restoredChosen[HomeSlot(home)] : 0;
    // While restoring, a window takes the tab only when its home saved none, when it is the saved
    // tab, or when the home has no chosen tab yet, so a saved tab opening later replaces an
    // earlier window but not the reverse. Outside restoring, restored is 0 and every new window
    // becomes chosen.
    if (restored == 0 || restored == id || chosen == 0)
        chosen = id;
    // It may have been chosen in another home too, one its home had joined.
    if (restoring)
        for (int h = 0; h < kHomeCount; ++h)
            if (layout.restoredChosen[h] == id)
                layout.chosen[h] = id;
    return at;
}

WindowHome HomeOf(const HomeLayoutState& layout, uint32_t id, WindowHome own)
{
    // movedTo holds only windows living in a home other than their own; JoinHome removes the entry
    // when one returns home.
    const auto moved = layout.movedTo.find(id);
    return moved == layout.movedTo.end() ? own : moved->second;
}

void LeaveHome(HomeLayoutState& layout, uint32_t id)
{
    // The entry in assigned is dropped. The chosen tab is handed on inside the loop, while the
    // window's index in open is still valid.
    layout.placed.push_back(id);
    layout.assigned.erase(id);
    for (size_t i = 0; i < layout.open.size(); ++i)
        if (layout.open[i].id == id) {
            std::vector<bool> leaving(layout.open.size(), false);
            // Only this window is marked leaving, so any other window of the home may take the
            // tab.
            leaving[i] = true;
            ChooseNeighbourOf(layout, i, leaving);
        }
    std::erase_if(layout.open, [&](const HomeWindow& w) { return w.id == id; });
}

void JoinHome(HomeLayoutState& layout, const HomeWindow& window, WindowHome home)
{
    std::erase(layout.placed, window.id);
    if (home == window.home)
        layout.movedTo.erase(window.id);
    else
        layout.movedTo[window.id] = home;
    // Only a window not yet in open is added, at the end and as its home's chosen tab; one already
    // open keeps its index and the chosen state it had.
    if (std::none_of(layout.open.begin(), layout.open.end(), [&](const HomeWindow& w) { return w.id == window.id; }))
        OpenHomeWindow(layout, window.id, home, window.minimum, false);
}

bool ChooseTab(HomeLayoutState& layout, uint32_t id, WindowHome shownIn)
{
    for (const HomeWindow& w : layout.open)
        if (w.id == id) {
            uint32_t& own = layout.chosen[HomeSlot(w.home)];
            uint32_t& shown = layout.chosen[HomeSlot(shownIn)];
            // changed is false only when the window was already chosen both in its home as stored
            // in open and in the home it is shown in.
            const bool changed = own != id || shown != id;
            own = id;
            shown = id;
            return changed;
        }
    return false;
}

uint32_t ShownTab(const HomeLayoutState& layout, std::span<const WindowPlace> places, WindowHome home)
{
    uint32_t first = 0;
    uint32_t chosenByOwnHome = 0;
    // places and open are read in step by index, so places must come from LayOutHomes for this
    // same open list; any surplus in either is ignored.
    for (size_t i = 0; i < places.size() && i < layout.open.size(); ++i) {
        if (!places[i].tab || places[i].home != home)
            continue;
        const HomeWindow& w = layout.open[i];
        // The home's own choice wins at once. Otherwise the first window whose own home chose it
        // is preferred, then the first tab at all.
        if (layout.chosen[HomeSlot(home)] == w.id)
            return w.id;
        if (first == 0)
            first = w.id;
        if (chosenByOwnHome == 0 && layout.chosen[HomeSlot(w.home)] == w.id)
            chosenByOwnHome = w.id;
    }
    return chosenByOwnHome != 0 ? chosenByOwnHome : first;
}

LayoutIniSection LayoutIniSectionNamed(std::string_view name)
{
    // Names match exactly; an unknown section gives None, whose lines ReadLayoutIniLine ignores.
    if (name == "Placed")
        return LayoutIniSection::Placed;
    if (name == "Order")
        return LayoutIniSection::Order;
    if (name == "Chosen")
        return LayoutIniSection::Chosen;
    if (name == "Homes")
        return LayoutIniSection::Homes;
    if (name == "Split")
        return LayoutIniSection::Split;
    return LayoutIniSection::None;
}

void ReadLayoutIniLine(HomeLayoutState& layout, LayoutIniSection section, const char* line)
{
    unsigned int id = 0;
    int home = -1;
    float share = 0;
    // A share outside (0, 1) keeps the default split.
    const auto readShare = [&](const char* format, float& to) {
        if (std::sscanf(line, format, &share) == 1 && share > 0.0f && share < 1.0f)
            to = share;
    };
    switch (section) {
    case LayoutIniSection::None:
        break;
    case LayoutIniSection::Placed:
        // "0x%08X" reads up to eight hex digits after a literal 0x, so "0x0000ABCD" gives 0xABCD.
        // Id 0 and ids already in placed are skipped.
        if (std::sscanf(line, "0x%08X", &id) == 1 && id != 0 && !PlacedByHand(layout, id))
            layout.placed.push_back(id);
        break;
    case LayoutIniSection::Order:
        // Repeated ids are kept; OpeningIndex ranks an id by its first occurrence.
        if (std::sscanf(line, "0x%08X", &id) == 1 && id != 0)
            layout.restoredOrder.push_back(id);
        break;
    case LayoutIniSection::Chosen:
        // The id may be 0 here, which leaves that home without a restored choice; home numbers
        // outside 0 to 2 are dropped.
        if (std::sscanf(line, "%d=0x%08X", &home, &id) == 2 && home >= 0 && home < kHomeCount)
            layout.restoredChosen[home] = id;
        break;
    case LayoutIniSection::Homes:
        if (std::sscanf(line, "0x%08X=%d", &id, &home) == 2 && id != 0 && home >= 0 && home < kHomeCount)
            layout.movedTo[id] = static_cast<WindowHome>(home);
        break;
    case LayoutIniSection::Split:
        // Both formats are tried on each line, and only the one whose literal prefix matches reads
        // a value, so "bottom=0.3" sets only split.bottom.
        readShare("right=%f", layout.split.right);
        readShare("bottom=%f", layout.split.bottom);
        break;
    }
}

std::string WriteLayoutIni(const HomeLayoutState& layout, std::string_view typeName)
{
    std::string out;
    char line[32];
    // Each section starts with "[<type>][<section>]" and ends with a blank line after its entries.
    const std::string header = "[" + std::string(typeName) + "][";
    if (!layout.placed.empty()) {
        out += header + "Placed]\n";
        for (uint32_t id : layout.placed) {
            std::snprintf(line, sizeof line, "0x%08X\n", id);
            out += line;
        }
        out += "\n";
    }
    // Order and Chosen are written only while windows are open. Order follows open's current order
    // and is read back into restoredOrder; homes whose chosen id is 0 are left out.
    if (!layout.open.empty()) {
        out += header + "Order]\n";
        for (const HomeWindow& w : layout.open) {
            std::snprintf(line, sizeof line, "0x%08X\n", w.id);
            out += line;
        }
        out += "\n";
        out += header + "Chosen]\n";
        for (int home = 0; home < kHomeCount; ++home)
            if (layout.chosen[home] != 0) {
                std::snprintf(line, sizeof line, "%d=0x%08X\n", home, layout.chosen[home]);
                out += line;
            }
        out += "\n";
    }
    if (!layout.movedTo.empty()) {
        // In the order of the ids, so the file does not change by itself.
        std::vector<std::pair<uint32_t, WindowHome>> moved(layout.movedTo.begin(), layout.movedTo.end());
        std::sort(moved.begin(), moved.end());
        out += header + "Homes]\n";
        for (const auto& [id, home] : moved) {
            std::snprintf(line, sizeof line, "0x%08X=%d\n", id, HomeSlot(home));
            out += line;
        }
        out += "\n";
    }
    // Only dragged splits (above 0) are written, with four decimals; reading keeps a share only if
    // it lies strictly between 0 and 1.
    if (layout.split.right > 0 || layout.split.bottom > 0) {
        out += header + "Split]\n";
        if (layout.split.right > 0) {
            std::snprintf(line, sizeof line, "right=%.4f\n", layout.split.right);
            out += line;
        }
        if (layout.split.bottom > 0) {
            std::snprintf(line, sizeof line, "bottom=%.4f\n", layout.split.bottom);
            out += line;
        }
        out += "\n";
    }
    return out;
}
