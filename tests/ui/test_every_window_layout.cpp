// Every window of the Windows menu open at once, with a route's editors, in a
// real window from 800x600 to 2560x1440, in English, German and Japanese,
// opened in menu order, in reverse and all at once: each window is a tile at
// least its minimum or a tab of its home, all inside the program window, no
// two bodies overlapping; MIDI Ports shows its ports' switches, the keyboard
// its keys, Routing whole route rows inside what can be seen, every settings
// control can be scrolled to, and no title runs under its buttons. Every
// home's tabs are chosen in turn. The screenshots are kept in
// <build>/screenshots/EveryWindow_*.png.
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/curve_modifier.h"
#include "support/english_texts.h"
#include "support/keep_libraries_loaded.h"
#include "support/temp_home.h"
#include "support/test_ports.h"

#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/rules/home_layout.h"
#include "ui/rules/piano_layout.h"
#include "ui/ui_ini.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_window.h"

#include "layout_scene.h"

namespace {

constexpr float kMinKeyHeight = 60.0f;
constexpr float kMinWhiteKeyWidth = 18.0f;

constexpr int kRouteCount = 6;

struct Rect {
    ImVec2 min, max;
    bool Overlaps(const Rect& o) const
    {
        return min.x < o.max.x - 0.5f && o.min.x < max.x - 0.5f && min.y < o.max.y - 0.5f && o.min.y < max.y - 0.5f;
    }
    bool Contains(ImVec2 a, ImVec2 b) const
    {
        return a.x >= min.x - 0.5f && a.y >= min.y - 0.5f && b.x <= max.x + 0.5f && b.y <= max.y + 0.5f;
    }
};

bool EndsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The home strip a window is a tab of, or null.
const HomeTabStrip* StripOf(const std::vector<HomeTabStrip>& strips, std::string_view id)
{
    for (const HomeTabStrip& strip : strips)
        for (const HomeTab& tab : strip.tabs)
            if (EndsWith(tab.windowName, id))
                return &strip;
    return nullptr;
}

// The part of an item that can be seen: inside its window's clip rectangle
// and the screen.
Rect SeenPart(const ProbeItem& item, const Rect& screen)
{
    return {ImVec2(std::max({item.min.x, item.clipMin.x, screen.min.x}),
                   std::max({item.min.y, item.clipMin.y, screen.min.y})),
            ImVec2(std::min({item.max.x, item.clipMax.x, screen.max.x}),
                   std::min({item.max.y, item.clipMax.y, screen.max.y}))};
}

bool WhollySeen(const ProbeItem& item, const Rect& screen)
{
    const Rect seen = SeenPart(item, screen);
    return seen.min.x <= item.min.x + 0.5f && seen.min.y <= item.min.y + 0.5f && seen.max.x + 0.5f >= item.max.x &&
           seen.max.y + 0.5f >= item.max.y;
}

// What a musician sees of the windows in one frame: -1 where the window
// does not show.
struct Seen {
    int routeRows = -1;          // whole route rows of the six
    int switchRows = -1;         // route rows whose switch and edit button show
    int portSwitches = -1;       // MIDI Ports' "In use" switches wholly seen
    float keyHeight = -1;        // of the keys, the part that shows
    float whiteKeyWidth = -1;
    bool overlap = false;        // two shown windows (or tab strips) overlap
    bool outside = false;        // a shown window reaches out of the program window
    bool threeAtOnce = false;    // Routing, MIDI Ports and the keyboard show together
};

Seen LookAtWindows(std::span<const SceneWindow> open, ImVec2 size, const std::string& when)
{
    Seen seen;
    ImVec2 workMin, workMax;
    CurrentWorkRect(workMin, workMax);
    const Rect screen{ImVec2(0, 0), size};
    const Rect work{workMin, ImVec2(size.x, size.y - ImGui::GetFrameHeight())};
    const std::vector<HomeTabStrip> strips = CurrentHomeTabStrips();
    std::vector<std::pair<std::string, Rect>> bodies;
    for (const HomeTabStrip& strip : strips) {
        seen.outside = seen.outside || !work.Contains(strip.min, strip.max);
        bodies.push_back({"a tab strip", {strip.min, strip.max}});
    }
    for (const SceneWindow& w : open) {
        Rect r;
        EXPECT_TRUE(FindWindowRect(w.id, r.min, r.max)) << w.id << " " << when;
        const HomeTabStrip* strip = StripOf(strips, w.id);
        const bool chosen = strip && std::any_of(strip->tabs.begin(), strip->tabs.end(), [&](const HomeTab& t) {
                                return t.windowId == strip->chosen && EndsWith(t.windowName, w.id);
                            });
        if (!WindowShown(w.id)) {
            EXPECT_TRUE(strip && !chosen) << w.id << " is hidden but no tab waiting to be chosen " << when;
            continue;
        }
        EXPECT_TRUE(!strip || chosen) << w.id << " shows while another tab is chosen " << when;
        if (strip) {
            EXPECT_NEAR(r.min.y, strip->max.y, 1.0f) << w.id << " right below its tab strip " << when;
            EXPECT_NEAR(r.max.x - r.min.x, strip->max.x - strip->min.x, 1.0f) << w.id << " fills its home " << when;
        }
        seen.outside = seen.outside || !work.Contains(r.min, r.max);
        for (const auto& [other, body] : bodies)
            if (r.Overlaps(body)) {
                seen.overlap = true;
                ADD_FAILURE() << w.id << " overlaps " << other << " " << when;
            }
        bodies.push_back({w.id, r});
    }
    EXPECT_FALSE(seen.outside) << "a window outside the program window " << when;

    // What each shown window is for, from what its widgets reported.
    const bool keyboardShown = WindowShown("###onscreen_keyboard");
    const bool routingShown = WindowShown("###routing");
    const bool settingsShown = WindowShown("###settings");
    const bool portsShown = WindowShown("###midi_ports");
    seen.threeAtOnce = keyboardShown && routingShown && portsShown;
    int portSwitches = 0;
    Rect settings;
    FindWindowRect("###settings", settings.min, settings.max);
    const float settingsReach = WindowReachableRight("###settings");
    int wholeRows = 0, switches = 0, editButtons = 0, settingsItems = 0;
    std::string window; // the window whose items come now, by its title
    const ProbeItem* title = nullptr;
    for (const ProbeItem& item : Probe().items) {
        if (item.id.rfind("##window_title", 0) == 0) {
            window = item.id.substr(std::string_view("##window_title").size());
            title = &item;
            continue;
        }
        if (item.id.rfind("##home_tab", 0) == 0)
            window.clear(); // the tab strips come after every window
        if (item.id == "##help" && title) {
            EXPECT_LE(title->max.x, item.min.x + 0.5f) << "the title \"" << title->label << "\" runs under its buttons "
                                                        << when;
            title = nullptr;
        }
        if (item.id == "##PianoKeyboard" && keyboardShown && window == "###onscreen_keyboard") {
            const Rect part = SeenPart(item, screen);
            seen.keyHeight = std::max(part.max.y - part.min.y, 0.0f);
            const EditorState& state = GetEditorState();
            const int whites = WhiteKeyCount(state.onscreenKeyboardFirstNote, state.onscreenKeyboardLastNote);
            seen.whiteKeyWidth = (item.max.x - item.min.x) / std::max(whites, 1);
        }
        if (routingShown && window == "###routing" && WhollySeen(item, screen)) {
            switches += item.id == "##enabled" ? 1 : 0;
            editButtons += item.id == "##edit_route" ? 1 : 0;
            wholeRows += item.id == "##route_row" ? 1 : 0;
        }
        if (portsShown && window == "###midi_ports" && item.id.rfind("##checkbox_", 0) == 0 &&
            WhollySeen(item, screen))
            ++portSwitches;
        if (settingsShown && window == "###settings") {
            ++settingsItems;
            EXPECT_GE(item.min.x, settings.min.x - 0.5f) << item.id << " left of Settings " << when;
            EXPECT_LE(item.max.x, settingsReach + 0.5f) << item.id << " out of Settings' reach " << when;
        }
    }
    if (keyboardShown && seen.keyHeight < 0)
        seen.keyHeight = 0;
    if (portsShown)
        seen.portSwitches = portSwitches;
    if (routingShown) {
        seen.routeRows = wholeRows;
        seen.switchRows = std::min(switches, editButtons);
    }
    if (settingsShown) {
        EXPECT_GT(settingsItems, 3) << when;
    }
    return seen;
}

// Of several looks at one layout (each tab chosen in turn): Routing's and
// the keyboard's figures where they showed, overlaps anywhere.
void Merge(Seen& into, const Seen& look)
{
    into.routeRows = std::max(into.routeRows, look.routeRows);
    into.switchRows = std::max(into.switchRows, look.switchRows);
    into.portSwitches = std::max(into.portSwitches, look.portSwitches);
    if (look.keyHeight >= 0) {
        into.keyHeight = into.keyHeight < 0 ? look.keyHeight : std::min(into.keyHeight, look.keyHeight);
        into.whiteKeyWidth =
            into.whiteKeyWidth < 0 ? look.whiteKeyWidth : std::min(into.whiteKeyWidth, look.whiteKeyWidth);
    }
    into.overlap = into.overlap || look.overlap;
    into.threeAtOnce = into.threeAtOnce || look.threeAtOnce;
    into.outside = into.outside || look.outside;
}

enum class Order { Menu, Reverse, AllAtOnce };
const char* OrderName(Order order)
{
    return order == Order::Menu ? "menu_order" : order == Order::Reverse ? "reverse" : "all_at_once";
}

// The windows opened one a frame in the order, or all in one frame (as after
// a restart), with the frames the places, fonts and toolbar rows take to
// settle.
void OpenWindows(RealWindow& window, std::span<const SceneWindow> open, Order order)
{
    for (const SceneWindow& w : kSceneWindows)
        SetSceneWindowShown(w, false);
    for (int i = 0; i < 2; ++i)
        window.Frame(DrawUi);
    std::vector<SceneWindow> list(open.begin(), open.end());
    if (order == Order::Reverse)
        std::reverse(list.begin(), list.end());
    for (const SceneWindow& w : list) {
        SetSceneWindowShown(w, true);
        if (order != Order::AllAtOnce)
            window.Frame(DrawUi);
    }
    for (int i = 0; i < 6; ++i)
        window.Frame(DrawUi);
}

// One look at the layout as it is, then one with each tab of each home
// chosen in turn.
Seen LookWithEachTab(RealWindow& window, std::span<const SceneWindow> open, ImVec2 size, const std::string& name)
{
    Probe().items.clear();
    window.Frame(DrawUi);
    Seen seen = LookAtWindows(open, size, name);
    for (const HomeTabStrip& strip : CurrentHomeTabStrips())
        for (const HomeTab& tab : strip.tabs) {
            ShowHomeTab(window, tab.windowId);
            const std::string id = tab.windowName.substr(tab.windowName.rfind("###"));
            EXPECT_TRUE(WindowShown(id.c_str())) << id << " chosen " << name;
            Merge(seen, LookAtWindows(open, size, name + " with " + id + " chosen"));
        }
    return seen;
}

std::string Cell(const Seen& seen)
{
    char text[80];
    const std::string rows =
        seen.routeRows < 0 ? "-" : std::to_string(seen.routeRows) + "(" + std::to_string(seen.switchRows) + ")";
    std::snprintf(text, sizeof text, "%5s %5s %4s %5s %5s %7s",
                  seen.portSwitches < 0 ? "-" : std::to_string(seen.portSwitches).c_str(), rows.c_str(),
                  seen.keyHeight < 0 ? "-" : std::to_string(int(seen.keyHeight)).c_str(),
                  seen.whiteKeyWidth < 0 ? "-" : std::to_string(int(seen.whiteKeyWidth)).c_str(),
                  seen.threeAtOnce ? "yes" : "no", seen.overlap ? "overlap" : "no");
    return text;
}

class EveryWindowLayout : public TempHome {};

// One language a test, so that the three run side by side.
class EveryWindowLayoutIn : public TempHome, public ::testing::WithParamInterface<const char*> {};

// The default layout (MIDI Ports, Routing, keyboard) and every window open,
// at seven sizes, in three languages, opened in three orders: what a
// musician sees of the ports, the routes and the keys, as a table in
// <build>/layout_table_<language>.txt (ports: MIDI Ports' switches wholly seen; rows:
// whole route rows, in brackets the rows whose switch shows; three: Routing,
// MIDI Ports and the keyboard show at once). 1014x645 is the program window
// on a 1024x700 screen, 1280x713 on a 1366x768 one, with a panel.
TEST_P(EveryWindowLayoutIn, EachWindowShowsWhatItIsForAtEverySize)
{
    const char* const language = GetParam();
    const ImVec2 sizes[] = {ImVec2(800, 600),  ImVec2(1014, 645),  ImVec2(1280, 713), ImVec2(1280, 800),
                            ImVec2(1366, 768), ImVec2(1920, 1080), ImVec2(2560, 1440)};
    const std::span<const SceneWindow> every(kSceneWindows);
    const std::span<const SceneWindow> defaults = every.subspan(0, 3);
    std::string table = "size      order        lang  | default: ports  rows keys white three overlap | every: "
                        "ports  rows keys white three overlap\n";
    const LanguageScope texts(language);
    RealWindow window;
    if (!window.Open(2560, 1440))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    SetUpSixRoutes();
    Probe().enabled = true;
    for (const ImVec2& size : sizes) {
        window.Resize(int(size.x), int(size.y));
        const std::string sizeName = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
        for (const Order order : {Order::Menu, Order::Reverse, Order::AllAtOnce}) {
            const std::string name =
                std::string("EveryWindow_") + language + "_" + sizeName + "_" + OrderName(order);
            OpenWindows(window, defaults, order);
            if (order == Order::AllAtOnce && size.x >= 1000 && size.x <= 1366) {
                EXPECT_TRUE(window.Screenshot(name + "_default", DrawUi).written);
            }
            // From 1280x713 up Routing, MIDI Ports and the keyboard show
            // side by side, each a tile.
            const bool threeTiles = size.x >= 1280 && size.y >= 713;
            if (threeTiles) {
                EXPECT_TRUE(CurrentHomeTabStrips().empty()) << "the default layout made tabs " << name;
            }
            const Seen usual = LookWithEachTab(window, defaults, size, name + "_default");
            if (threeTiles) {
                EXPECT_TRUE(usual.threeAtOnce) << name;
            }
            OpenWindows(window, every, order);
            Probe().items.clear();
            EXPECT_TRUE(window.Screenshot(name, DrawUi).written);
            const Seen all = LookWithEachTab(window, every, size, name);
            for (const HomeTabStrip& strip : CurrentHomeTabStrips())
                for (const HomeTab& tab : strip.tabs)
                    if (tab.windowName.ends_with("###routing") && size.x <= 1024) {
                        ShowHomeTab(window, tab.windowId);
                        EXPECT_TRUE(window.Screenshot(name + "_routing_tab", DrawUi).written);
                    }
            char row[64];
            std::snprintf(row, sizeof row, "%-9s %-12s %-5s |", sizeName.c_str(), OrderName(order), language);
            table += row + std::string("       ") + Cell(usual) + " |    " + Cell(all) + "\n";
            // Goals: a route row wherever Routing shows from 1014x645 up;
            // at 1920x1080 and above three in the default layout, two
            // with every window open; both ports' switches wherever MIDI
            // Ports shows; the keys 60 px high, white keys 18 px wide.
            const bool large = size.x >= 1920;
            const std::pair<Seen, int> goals[] = {{usual, large ? 3 : 1}, {all, large ? 2 : 1}};
            for (const auto& [seen, rows] : goals) {
                if (size.x >= 1000 && seen.routeRows >= 0) {
                    EXPECT_GE(seen.routeRows, rows)
                        << "route rows " << name << (&seen == &goals[0].first ? " default" : "");
                }
                if (seen.keyHeight >= 0) {
                    EXPECT_GE(seen.keyHeight + 0.5f, kMinKeyHeight) << "key height " << name;
                }
                if (seen.portSwitches >= 0) {
                    EXPECT_GE(seen.portSwitches, 2) << "port switches " << name;
                }
                // 52 white keys of 18 px need more than 800 px.
                if (seen.keyHeight >= 0 && size.x >= 1000) {
                    EXPECT_GE(seen.whiteKeyWidth + 0.5f, kMinWhiteKeyWidth) << "white keys " << name;
                }
            }
        }
    }
    Probe().enabled = false;
    MainWindow() = MainWindowState{};
    std::printf("%s", table.c_str());
    const std::filesystem::path out =
        std::filesystem::path(ScreenshotDirectory()).parent_path() / ("layout_table_" + std::string(language) + ".txt");
    std::ofstream(out) << table;
}

INSTANTIATE_TEST_SUITE_P(Languages, EveryWindowLayoutIn, testing::Values("en-US", "de-DE", "ja-JP"), LanguageTestName);

// Each tabbed home: its tabs in order, the chosen one marked with "*".
std::string DescribeTabs()
{
    std::string out;
    for (const HomeTabStrip& strip : CurrentHomeTabStrips()) {
        out += std::to_string(strip.home) + ":";
        for (const HomeTab& tab : strip.tabs)
            out += " " + tab.windowName.substr(tab.windowName.rfind("###")) + (tab.windowId == strip.chosen ? "*" : "");
        out += "\n";
    }
    return out;
}

// The window is drawn in front of every other window of kSceneWindows.
void ExpectInFront(const char* id, const std::string& when)
{
    const int order = WindowDisplayOrder(id);
    for (const SceneWindow& w : kSceneWindows)
        if (std::string_view(w.id) != id && WindowShown(w.id)) {
            EXPECT_GT(order, WindowDisplayOrder(w.id)) << id << " behind " << w.id << " " << when;
        }
}

TEST_F(EveryWindowLayout, TabsChosenTabsAndAWindowDraggedOutComeBackAfterARestart)
{
    const char* const dragged = "###modifier_preview_11";
    std::string before;
    Rect floating;
    {
        const EnglishTexts english;
        RealWindow window;
        if (!window.Open(1024, 700))
            GTEST_SKIP() << window.skipReason;
        KeepLoadedLibrariesLoaded();
        SetUpSixRoutes();
        for (const SceneWindow& w : kSceneWindows) {
            SetSceneWindowShown(w, true);
            window.Frame(DrawUi);
        }
        for (int i = 0; i < 4; ++i)
            window.Frame(DrawUi);
        const auto choose = [&](std::string_view id) {
            for (const HomeTabStrip& strip : CurrentHomeTabStrips())
                for (const HomeTab& tab : strip.tabs)
                    if (tab.windowName.ends_with(id))
                        ChooseHomeTab(tab.windowId);
            for (int i = 0; i < 3; ++i)
                window.Frame(DrawUi);
            EXPECT_TRUE(WindowShown(std::string(id).c_str())) << id;
        };
        choose(dragged);
        // Dragged by its title bar, which takes it out of its home, and then
        // made smaller than its home.
        window.Frame([&] {
            DrawUi();
            ImGui::SetWindowPos(dragged, ImVec2(200, 150));
        });
        window.Frame([&] {
            DrawUi();
            ImGui::SetWindowPos(dragged, ImVec2(200, 150));
            ImGui::SetWindowSize(dragged, ImVec2(400, 300));
        });
        for (int i = 0; i < 3; ++i)
            window.Frame(DrawUi);
        ExpectInFront(dragged, "after the drag");
        choose("###settings");
        ExpectInFront(dragged, "after a tab was chosen");
        // A click on a tiled window leaves the dragged one in front.
        window.Frame([] {
            DrawUi();
            ImGui::SetWindowFocus("###midi_ports");
        });
        for (int i = 0; i < 2; ++i)
            window.Frame(DrawUi);
        ExpectInFront(dragged, "after a click on MIDI Ports");
        ASSERT_TRUE(FindWindowRect(dragged, floating.min, floating.max));
        EXPECT_NEAR(floating.min.x, 200.0f, 0.5f);
        EXPECT_TRUE(WindowPlacedByHand(dragged)) << "it left its home";
        EXPECT_EQ(StripOf(CurrentHomeTabStrips(), dragged), nullptr);
        before = DescribeTabs();
        EXPECT_NE(before.find("###settings*"), std::string::npos) << before;
        EXPECT_TRUE(window.Screenshot("EveryWindow_en-US_1024x700_before_restart", DrawUi).written);
        ASSERT_TRUE(SaveUiIniFile());
    }
    const std::string ini = ReadFile(DataDir() / "ui.ini");
    EXPECT_NE(ini.find("[TarnwickRegions][Chosen]"), std::string::npos) << ini;

    // The program starts again, drawing its windows in its own order.
    const EnglishTexts english;
    RealWindow window;
    if (!window.Open(1024, 700))
        GTEST_SKIP() << window.skipReason;
    for (int i = 0; i < 6; ++i)
        window.Frame(DrawUi);
    EXPECT_EQ(DescribeTabs(), before);
    EXPECT_TRUE(WindowShown("###settings"));
    Rect again;
    ASSERT_TRUE(FindWindowRect(dragged, again.min, again.max));
    EXPECT_NEAR(again.min.x, floating.min.x, 0.5f);
    EXPECT_NEAR(again.min.y, floating.min.y, 0.5f);
    ExpectInFront(dragged, "after the restart");
    EXPECT_TRUE(WindowPlacedByHand(dragged));
    EXPECT_TRUE(window.Screenshot("EveryWindow_en-US_1024x700_after_restart", DrawUi).written);
    MainWindow() = MainWindowState{};
}

} // namespace
