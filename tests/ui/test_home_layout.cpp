// The window layout: homes, space taken from the largest place, space given
// back on closing, minimum sizes, stacking when the room runs out; the
// layout's memory and its ui.ini sections; windows that follow it in a GUI
// frame until the user places them.
#include <imgui.h>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/rules/home_layout.h"
#include "ui/rules/home_layout_state.h"
#include "ui/rules/window_names.h"
#include "ui_harness/ui_harness.h"

namespace {

constexpr LayoutRect kWork{0, 20, 1280, 744}; // 1280x800 less menu and status bars

HomeWindow Window(uint32_t id, WindowHome home, const char* windowId)
{
    return {id, home, WindowMinimumSize(windowId)};
}

// The windows of a musician editing a route, with their own minimums.
const HomeWindow kRouting = Window(1, WindowHome::Left, "routing");
const HomeWindow kConfig = Window(2, WindowHome::Left, "route_config_11");
const HomeWindow kModifiers = Window(3, WindowHome::Left, "modifier_editor_11");
const HomeWindow kPorts = Window(4, WindowHome::Right, "midi_ports");
const HomeWindow kKeyboard = Window(5, WindowHome::Bottom, "onscreen_keyboard");
const HomeWindow kLog = Window(6, WindowHome::Left, "log");
const HomeWindow kSettings = Window(7, WindowHome::Left, "settings");

// Every window of the Windows menu with a route's editors, in menu order.
const std::vector<HomeWindow> kEveryWindow = {
    kPorts, kRouting, kKeyboard, Window(8, WindowHome::Left, "global_scale"), Window(9, WindowHome::Left, "visualizer"),
    Window(10, WindowHome::Left, "vst_plugins"), Window(11, WindowHome::Left, "remote_control"), kLog, kSettings,
    kConfig, kModifiers, Window(12, WindowHome::Right, "modifier_preview_11")};

void ExpectRect(const LayoutRect& r, const LayoutRect& expected, const char* what = "")
{
    EXPECT_FLOAT_EQ(r.x, expected.x) << what;
    EXPECT_FLOAT_EQ(r.y, expected.y) << what;
    EXPECT_FLOAT_EQ(r.width, expected.width) << what;
    EXPECT_FLOAT_EQ(r.height, expected.height) << what;
}

bool Apart(const LayoutRect& a, const LayoutRect& b)
{
    return a.x >= b.Right() - 0.01f || b.x >= a.Right() - 0.01f || a.y >= b.Bottom() - 0.01f ||
           b.y >= a.Bottom() - 0.01f;
}

bool Inside(const LayoutRect& r, const LayoutRect& area)
{
    return r.x >= area.x - 0.01f && r.y >= area.y - 0.01f && r.Right() <= area.Right() + 0.01f &&
           r.Bottom() <= area.Bottom() + 0.01f;
}

// Every window inside and at least its minimum, or a tab of its home; the
// tiles, and each tabbed home with its strip, never overlap and, with
// nothing stacked, cover the whole area.
void ExpectSoundLayout(const LayoutRect& work, const std::vector<HomeWindow>& windows,
                       const std::vector<WindowPlace>& places, const std::string& when)
{
    ASSERT_EQ(places.size(), windows.size()) << when;
    std::vector<LayoutRect> bodies; // tiles and tabbed homes, each once
    bool anyStacked = false;
    for (size_t i = 0; i < places.size(); ++i) {
        const LayoutRect& r = places[i].rect;
        EXPECT_TRUE(Inside(r, work)) << when << ": window " << i;
        anyStacked = anyStacked || places[i].stacked;
        if (places[i].stacked)
            continue;
        LayoutRect body = r;
        if (places[i].tab) {
            body = TabStripRect(r, 36);
            body.height += r.height;
            EXPECT_TRUE(Inside(body, work)) << when << ": the tab strip of window " << i;
            bool seen = false;
            for (size_t j = 0; j < i; ++j)
                seen = seen || (places[j].tab && places[j].home == places[i].home);
            if (seen)
                continue;
        } else {
            EXPECT_GE(r.width + 0.01f, std::min(windows[i].minimum.width, work.width)) << when << ": window " << i;
            EXPECT_GE(r.height + 0.01f, std::min(windows[i].minimum.height, work.height)) << when << ": window " << i;
        }
        for (const LayoutRect& other : bodies)
            EXPECT_TRUE(Apart(body, other)) << when << ": window " << i << " overlaps another";
        bodies.push_back(body);
    }
    float area = 0;
    for (const LayoutRect& b : bodies)
        area += b.width * b.height;
    if (!anyStacked) {
        EXPECT_NEAR(area, work.width * work.height, 2.0f) << when << ": no space is left empty";
    }
}

TEST(HomeLayout, HomesFollowTheDefaultSplitsAndAnEmptyHomeLeavesItsSpace)
{
    const std::vector<HomeWindow> all = {{1, WindowHome::Left, {}}, {2, WindowHome::Right, {}},
                                           {3, WindowHome::Bottom, {}}};
    const HomeRects homes = ComputeHomeRects(kWork, all);
    EXPECT_FLOAT_EQ(homes.left.width, 768.0f);
    EXPECT_FLOAT_EQ(homes.right.x, 768.0f);
    EXPECT_FLOAT_EQ(homes.right.width, 512.0f);
    EXPECT_NEAR(homes.bottom.height, 0.4f * 744.0f, 0.01f);
    EXPECT_FLOAT_EQ(homes.bottom.Bottom(), kWork.Bottom());

    const HomeRects noKeyboard = ComputeHomeRects(kWork, std::vector<HomeWindow>(all.begin(), all.begin() + 2));
    EXPECT_FLOAT_EQ(noKeyboard.left.height, 744.0f) << "the bottom's space goes to the windows above";
    EXPECT_FLOAT_EQ(noKeyboard.bottom.height, 0.0f);
    const HomeRects leftOnly = ComputeHomeRects(kWork, std::vector<HomeWindow>(all.begin(), all.begin() + 1));
    EXPECT_FLOAT_EQ(leftOnly.left.width, 1280.0f);
    EXPECT_FLOAT_EQ(leftOnly.left.height, 744.0f);

    // A home whose window needs more than its share gets it from the others.
    const std::vector<HomeWindow> wideRight = {{1, WindowHome::Left, {300, 100}},
                                                 {2, WindowHome::Right, {700, 100}}};
    EXPECT_FLOAT_EQ(ComputeHomeRects(kWork, wideRight).right.width, 700.0f);

    // A window that needs more height (its toolbar wrapped above its list)
    // gets it from the bottom, as far as the bottom's minimum allows; a
    // tabbed home needs its strip's height too.
    std::vector<HomeWindow> tall = {{1, WindowHome::Left, {300, 500}}, {2, WindowHome::Bottom, {400, 160}}};
    EXPECT_FLOAT_EQ(ComputeHomeRects(kWork, tall).left.height, 500.0f);
    EXPECT_FLOAT_EQ(ComputeHomeRects(kWork, tall, {36, 0, 0}).left.height, 536.0f);
    tall[0].minimum.height = 700;
    EXPECT_FLOAT_EQ(ComputeHomeRects(kWork, tall).bottom.height, 160.0f);
}

TEST(HomeLayout, LayoutsAreSoundAtEverySizeAndEveryMixOfWindows)
{
    const HomeWindow log = kLog;
    struct Case {
        LayoutRect work;
        std::vector<HomeWindow> windows;
    };
    const Case cases[] = {
        {kWork, {kRouting, kPorts, kKeyboard}},
        {kWork, {kRouting, kConfig, kModifiers, kPorts, kKeyboard}},
        {kWork, {kRouting, kConfig, kModifiers, kPorts}},
        {{0, 20, 1920, 1024}, {kRouting, kConfig, kModifiers, kPorts, kKeyboard, log}},
        {{0, 20, 1000, 584}, {kRouting, kConfig, kPorts, kKeyboard}},
        {{0, 20, 1000, 584}, {kRouting, kConfig, kModifiers, kPorts, kKeyboard, log}},
        {{0, 20, 600, 400}, {kRouting, kConfig, kModifiers, kPorts, kKeyboard}},
        {{0, 20, 1024, 644}, kEveryWindow},
        {{0, 20, 1280, 744}, kEveryWindow},
        {{0, 20, 1920, 1024}, kEveryWindow},
        {{0, 20, 1024, 644}, std::vector<HomeWindow>(kEveryWindow.rbegin(), kEveryWindow.rend())},
        {{0, 20, 300, 150}, {kRouting, kKeyboard}},
    };
    for (const Case& c : cases) {
        const std::string when = std::to_string(int(c.work.width)) + "x" + std::to_string(int(c.work.height)) +
                                 " with " + std::to_string(c.windows.size()) + " windows";
        ExpectSoundLayout(c.work, c.windows, LayOutHomes(c.work, c.windows, 36), when);
    }
}

TEST(HomeLayout, OpeningTakesFromTheLargestPlaceAndClosingGivesItBack)
{
    // A keyboard with tall keys: its home is high enough for the modifier
    // editor beside it, the left one too low for a third window.
    const HomeWindow keyboard{5, WindowHome::Bottom, {640, 300}};
    const std::vector<WindowPlace> two = LayOutHomes(kWork, std::vector{kRouting, kPorts, keyboard}, 36);
    const std::vector<WindowPlace> three =
        LayOutHomes(kWork, std::vector{kRouting, kPorts, keyboard, kConfig}, 36);
    // The route's window halves the kRouting window's place, its own home.
    EXPECT_FLOAT_EQ(three[0].rect.x, two[0].rect.x);
    EXPECT_FLOAT_EQ(three[0].rect.width + three[3].rect.width, two[0].rect.width);
    EXPECT_FLOAT_EQ(three[3].rect.height, two[0].rect.height);
    EXPECT_FLOAT_EQ(three[1].rect.width, two[1].rect.width) << "the other homes keep their places";

    // No room left at the left: the modifier editor takes half the largest
    // place, the keyboard's, rather than squeezing the kRouting windows.
    const std::vector<WindowPlace> four =
        LayOutHomes(kWork, std::vector{kRouting, kPorts, keyboard, kConfig, kModifiers}, 36);
    EXPECT_FALSE(four[4].stacked);
    EXPECT_FLOAT_EQ(four[4].rect.y, four[2].rect.y);
    EXPECT_FLOAT_EQ(four[0].rect.height, three[0].rect.height);
    EXPECT_FLOAT_EQ(four[2].rect.width + four[4].rect.width, kWork.width);

    // Closing the keyboard gives its space to the windows around it.
    const std::vector<WindowPlace> closed =
        LayOutHomes(kWork, std::vector{kRouting, kPorts, kConfig, kModifiers}, 36);
    for (const WindowPlace& p : closed)
        EXPECT_FALSE(p.stacked);
    EXPECT_FLOAT_EQ(closed[1].rect.height, kWork.height) << "the kPorts list grows to the bottom";
}

TEST(HomeLayout, AWindowThatFitsNowhereTurnsItsHomeIntoTabs)
{
    const LayoutRect small{0, 20, 500, 420};
    const std::vector<HomeWindow> windows = {kRouting, kConfig, kModifiers};
    const std::vector<WindowPlace> places = LayOutHomes(small, windows, 36);
    ASSERT_EQ(places.size(), 3u);
    for (const WindowPlace& p : places) {
        EXPECT_TRUE(p.tab);
        EXPECT_FALSE(p.stacked);
        EXPECT_FLOAT_EQ(p.rect.y, small.y + 36) << "below the tab strip";
        EXPECT_FLOAT_EQ(p.rect.width, small.width) << "at the home's full size";
        EXPECT_FLOAT_EQ(p.rect.Bottom(), small.Bottom());
    }
    ExpectSoundLayout(small, windows, places, "500x420");

    // The other homes keep their tiles; closing a tab gives back the tiles.
    const std::vector<HomeWindow> mixed = {kRouting, kPorts, kKeyboard, kConfig, kModifiers, kLog, kSettings};
    const LayoutRect work{0, 20, 1024, 644};
    const std::vector<WindowPlace> tabbed = LayOutHomes(work, mixed, 36);
    EXPECT_TRUE(tabbed[0].tab);
    EXPECT_FALSE(tabbed[1].tab) << "MIDI Ports keeps its home";
    EXPECT_FALSE(tabbed[2].tab) << "the keyboard keeps its home";
    ExpectSoundLayout(work, mixed, tabbed, "1024x644 with tabs");
    const std::vector<WindowPlace> tiled = LayOutHomes(work, std::vector{kRouting, kPorts, kKeyboard, kConfig}, 36);
    for (const WindowPlace& p : tiled)
        EXPECT_FALSE(p.tab);
}

// A program window too small for three homes: the right home joins the
// left, then the bottom too, as tabs of one home; each tab at least its
// minimum where the area allows.
TEST(HomeLayout, TooSmallForThreeHomesTheyBecomeTabsOfFewer)
{
    const HomeWindow routing{1, WindowHome::Left, {300, 470}};
    const HomeWindow ports{2, WindowHome::Right, {280, 300}};
    const HomeWindow keyboard{3, WindowHome::Bottom, {800, 240}};
    const std::vector<HomeWindow> windows = {routing, ports, keyboard};
    const LayoutRect small{0, 20, 800, 544}; // 800x600
    const std::vector<WindowPlace> joined = LayOutHomes(small, windows, 36);
    for (const WindowPlace& p : joined) {
        EXPECT_TRUE(p.tab);
        EXPECT_EQ(p.home, WindowHome::Left);
        EXPECT_FALSE(p.stacked);
        EXPECT_GE(p.rect.height + 0.5f, 470.0f);
    }
    const LayoutRect large{0, 20, 1920, 1000};
    const std::vector<WindowPlace> apart = LayOutHomes(large, windows, 36);
    for (size_t i = 0; i < apart.size(); ++i) {
        EXPECT_FALSE(apart[i].tab) << i;
        EXPECT_EQ(apart[i].home, windows[i].home) << i;
    }
    ExpectSoundLayout(small, windows, joined, "800x600");
    ExpectSoundLayout(large, windows, apart, "1920x1080");
}

// Routing wants three rows beside the keyboard: the keyboard's home shrinks
// towards its minimum for as many whole rows as that gives, and not at all
// for none; a wanted height never makes a tab. A window too low for the
// keyboard under Routing moves the keyboard into Routing's home and keeps
// MIDI Ports in its own.
TEST(HomeLayout, WantedRowsComeFromTheKeyboardsHomeDownToItsMinimum)
{
    const HomeWindow routing{1, WindowHome::Left, {300, 430}, 630, 100};
    const HomeWindow ports{2, WindowHome::Right, {280, 420}};
    const HomeWindow keyboard{3, WindowHome::Bottom, {956, 254}};
    const std::vector<HomeWindow> windows = {routing, ports, keyboard};
    struct Case {
        LayoutRect work;
        float routingHeight, keyboardHeight;
    } cases[] = {
        {{0, 36, 1280, 728}, 436.8f, 291.2f},  // 1280x800: no second row fits, the usual 40 %
        {{0, 36, 1366, 696}, 430, 266},        // 1366x768: the keyboard gives room for the first row
        {{0, 36, 1600, 828}, 530, 298},        // 1600x900: a second row
        {{0, 36, 1920, 1008}, 630, 378},       // 1920x1080: all three
        {{0, 36, 2560, 1368}, 820.8f, 547.2f}, // 2560x1440: the usual 40 % holds more
    };
    for (const Case& c : cases) {
        const std::vector<WindowPlace> places = LayOutHomes(c.work, windows, 36);
        for (const WindowPlace& p : places)
            EXPECT_FALSE(p.tab) << c.work.width;
        EXPECT_FLOAT_EQ(places[0].rect.height, c.routingHeight) << c.work.width;
        EXPECT_FLOAT_EQ(places[2].rect.height, c.keyboardHeight) << c.work.width;
        ExpectSoundLayout(c.work, windows, places, std::to_string(int(c.work.width)));
    }

    const LayoutRect wideAndLow{0, 36, 2560, 600};
    const std::vector<WindowPlace> low = LayOutHomes(wideAndLow, windows, 36);
    EXPECT_EQ(low[2].home, WindowHome::Left) << "Routing and the keyboard share the left home";
    EXPECT_EQ(low[1].home, WindowHome::Right) << "MIDI Ports keeps its home";
    ExpectSoundLayout(wideAndLow, windows, low, "2560x600");
}

// A toolbar's wrapping gives the height a window needs at each width, from
// its items alone: the reported flip was a modifier editor measured at two
// widths, its toolbar wrapped at one and not at the other.
TEST(HomeLayout, AWindowsHeightAtAWidthComesFromItsWrappingRowsNotFromItsLastWidth)
{
    const std::vector<float> items = {100, 80, 120};
    struct Case {
        float available;
        int rows;
    } rowCases[] = {{0, 3}, {100, 3}, {189, 3}, {190, 2}, {319, 2}, {320, 1}, {1000, 1}};
    for (const Case& c : rowCases)
        EXPECT_EQ(WrappedRows(items, 10, c.available), c.rows) << c.available;

    // The window measured 400 px high at 500 px wide (one row) and at 250
    // px wide (two rows, 30 px more): the same needs either way.
    const WrappingRow row{items, 10, 40, 30};
    for (const auto& [height, width] : {std::pair{400.0f, 500.0f}, std::pair{430.0f, 250.0f}}) {
        EXPECT_FLOAT_EQ(HeightAtWidth(std::span(&row, 1), height, width, 200), 460) << width;
        const std::vector<LayoutSize> lower = LowerWhenWider(std::span(&row, 1), height, width, 200);
        ASSERT_EQ(lower.size(), 2u) << width;
        EXPECT_FLOAT_EQ(lower[0].width, 230);
        EXPECT_FLOAT_EQ(lower[0].height, 430);
        EXPECT_FLOAT_EQ(lower[1].width, 360);
        EXPECT_FLOAT_EQ(lower[1].height, 400);
        HomeWindow w{1, WindowHome::Left, {200, 460}, 520, 30, lower};
        const struct {
            float width, height, wanted;
        } at[] = {{200, 460, 520}, {229, 460, 520}, {230, 430, 490}, {359, 430, 490}, {360, 400, 460}};
        for (const auto& a : at) {
            EXPECT_FLOAT_EQ(AtWidth(w, a.width).minimum.height, a.height) << a.width;
            EXPECT_FLOAT_EQ(AtWidth(w, a.width).wantedHeight, a.wanted) << a.width;
        }
    }

    // A row that scrolls sideways (300 px of items, 20 px of the window
    // around it) needs its 14 px scroll bar below 320 px, measured with the
    // bar or without.
    const WrappingRow scrolling{{120, 170}, 10, 20, 14, true};
    EXPECT_EQ(RowsAtWidth(scrolling, 319), 2);
    EXPECT_EQ(RowsAtWidth(scrolling, 320), 1);
    for (const auto& [height, width] : {std::pair{214.0f, 300.0f}, std::pair{200.0f, 700.0f}}) {
        EXPECT_FLOAT_EQ(HeightAtWidth(std::span(&scrolling, 1), height, width, 280), 214) << width;
        const std::vector<LayoutSize> lower = LowerWhenWider(std::span(&scrolling, 1), height, width, 280);
        ASSERT_EQ(lower.size(), 1u) << width;
        EXPECT_FLOAT_EQ(lower[0].width, 320);
        EXPECT_FLOAT_EQ(lower[0].height, 200);
    }
}

// A window with keys a tenth of their width tall under Routing (a tall
// window) in one home. Told as the height it needed at the width it was
// drawn, its need followed the arrangement: below Routing it was wide and
// needed too much to stay there, beside it narrow and low enough to go back
// below, every frame. Told as a height for each pixel of width, the layout
// weighs each arrangement at the width it gives: it keeps the keys beside
// Routing, with their whole height.
TEST(HomeLayout, AWindowAsTallAsWideIsWeighedAtTheWidthEachArrangementGivesIt)
{
    const HomeWindow routing{1, WindowHome::Left, {300, 450}};
    const auto keysNeed = [](float width) { return 150 + 0.1f * (width - 20); };
    for (const LayoutRect work : {LayoutRect{0, 36, 600, 640}, LayoutRect{0, 36, 640, 660}}) {
        const std::string size = std::to_string(int(work.width)) + "x" + std::to_string(int(work.height));
        std::vector<HomeWindow> told = {routing, {2, WindowHome::Left, {280, keysNeed(280)}}};
        std::vector<float> keysWidths;
        for (int frame = 0; frame < 4; ++frame) {
            const float width = LayOutHomes(work, told, 36)[1].rect.width;
            keysWidths.push_back(width);
            told[1].minimum.height = keysNeed(width);
        }
        EXPECT_NE(keysWidths[2], keysWidths[3]) << size << ": the fixture goes back and forth";

        std::vector<HomeWindow> asTallAsWide = {routing, {2, WindowHome::Left, {280, keysNeed(280)}}};
        asTallAsWide[1].heightPerWidth = 0.1f;
        const std::vector<WindowPlace> places = LayOutHomes(work, asTallAsWide, 36);
        EXPECT_EQ(places[1].rect.y, places[0].rect.y) << size << ": beside Routing";
        EXPECT_GE(places[1].rect.height + 0.5f, keysNeed(places[1].rect.width)) << size;
        EXPECT_FLOAT_EQ(AtWidth(asTallAsWide[1], work.width).minimum.height, keysNeed(work.width)) << size;
        ExpectSoundLayout(work, asTallAsWide, places, size);
    }

    // Never below its usual minimum, however narrow the keys.
    HomeWindow low{3, WindowHome::Left, {280, 120}};
    low.heightPerWidth = 0.1f;
    low.leastHeight = 180;
    EXPECT_FLOAT_EQ(AtWidth(low, 280).minimum.height, 180);
    EXPECT_FLOAT_EQ(AtWidth(low, 1080).minimum.height, 200);
}

TEST(HomeLayout, KeepInsideMovesAndShrinks)
{
    const LayoutRect area{0, 20, 1280, 744};
    struct Case {
        LayoutRect in, out;
    } cases[] = {
        {{-300, 100, 760, 600}, {0, 100, 760, 600}},    // off the left edge (a title read "odifiers")
        {{1000, 500, 760, 600}, {520, 164, 760, 600}},  // off the bottom right
        {{100, 0, 2000, 900}, {0, 20, 1280, 744}},      // larger than the area
        {{10, 30, 100, 100}, {10, 30, 100, 100}},       // inside already
    };
    for (const Case& c : cases) {
        ExpectRect(KeepInside(c.in, area), c.out);
    }
}

TEST(HomeLayout, AWindowDraggedOutOfAFullHomeShrinksAroundThePointer)
{
    const LayoutRect area{0, 20, 1000, 700};
    struct Case {
        LayoutRect was;
        LayoutSize minimum;
        float grabX, grabY;
        LayoutRect out;
    } cases[] = {
        {{0, 20, 1000, 700}, {300, 300}, 800, 30, {320, 24, 600, 420}},     // held near its right end
        {{0, 20, 1000, 700}, {700, 500}, 100, 30, {30, 30 - 10 * 500.0f / 700, 700, 500}}, // not below its minimum
        {{100, 100, 400, 300}, {300, 300}, 150, 110, {100, 100, 400, 300}}, // small enough to move
    };
    for (const Case& c : cases) {
        ExpectRect(DraggedOutPlace(c.was, c.minimum, area, c.grabX, c.grabY), c.out);
    }
}

TEST(HomeLayout, MinimumSizesByWindowId)
{
    // Windows of one kind share a size whatever their route or port.
    EXPECT_EQ(WindowMinimumSize("route_config_42").height, WindowMinimumSize("route_config_7").height);
    EXPECT_EQ(WindowMinimumSize("modifier_editor_input_modifiers_1_2").width,
              WindowMinimumSize("modifier_editor_7").width);
    EXPECT_NE(WindowMinimumSize("midi_ports").height, WindowMinimumSize("no_such_window").height);
    EXPECT_GT(WindowMinimumSize("no_such_window").width, 0.0f);
}

TEST(HomeLayoutWindows, DefaultLayoutOfA1280By800WorkArea)
{
    // A 36 px status bar leaves 764 px: 40 % of it at the bottom, and 40 %
    // of the width at the right above that.
    const HomeRects rects = DefaultHomeRects(ImVec2(0, 20), ImVec2(1280, 820), 36.0f);
    ExpectRect(rects.left, {0, 20, 768, 458.4f}, "left");
    ExpectRect(rects.right, {768, 20, 512, 458.4f}, "right");
    ExpectRect(rects.bottom, {0, 478.4f, 1280, 305.6f}, "bottom");
    // The three homes tile the area above the status bar.
    EXPECT_FLOAT_EQ(rects.bottom.Bottom(), 820.0f - 36.0f);

    const HomeRects none = DefaultHomeRects(ImVec2(0, 0), ImVec2(100, 20), 36.0f);
    EXPECT_EQ(none.left.height, 0.0f) << "a status bar taller than the area leaves nothing";
    EXPECT_EQ(none.bottom.height, 0.0f);
}

// Three default-layout windows as the program draws them: two share the left
// home, the keyboard has the bottom one.
void DrawLayoutWindows()
{
    const std::pair<const char*, WindowHome> windows[] = {{"Routing###routing", WindowHome::Left},
                                                          {"Settings###settings", WindowHome::Left},
                                                          {"Keyboard###onscreen_keyboard", WindowHome::Bottom}};
    for (const auto& [name, home] : windows) {
        // A window's own size limits give way to its tile.
        ImGui::SetNextWindowSizeConstraints(ImVec2(480, 460), ImVec2(FLT_MAX, FLT_MAX));
        SetNextWindowHome(home, name);
        ImGui::Begin(name);
        ImGui::End();
    }
}

LayoutRect WindowRect(const char* name)
{
    ImVec2 min;
    ImVec2 max;
    EXPECT_TRUE(FindWindowRect(name, min, max)) << name;
    return {min.x, min.y, max.x - min.x, max.y - min.y};
}

// Where the layout rule puts these windows (opened in this order) in a
// display of this size, below no menu and above the status bar.
std::vector<WindowPlace> RulePlaces(ImVec2 display, std::vector<std::pair<const char*, WindowHome>> windows)
{
    std::vector<HomeWindow> open;
    const float scale = ImGui::GetFontSize() / 16.0f;
    for (const auto& [id, home] : windows) {
        const LayoutSize minimum = WindowMinimumSize(id);
        open.push_back({0, home, {minimum.width * scale, minimum.height * scale}});
    }
    const LayoutRect work{0, 0, display.x, display.y - ImGui::GetFrameHeight()};
    return LayOutHomes(work, open, ImGui::GetFrameHeight());
}

void ExpectAt(const char* name, const WindowPlace& place, const std::string& when)
{
    const LayoutRect rect = WindowRect(name);
    EXPECT_NEAR(rect.x, place.rect.x, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.y, place.rect.y, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.width, place.rect.width, 1.0f) << name << " " << when;
    EXPECT_NEAR(rect.height, place.rect.height, 1.0f) << name << " " << when;
}

TEST(HomeLayoutWindows, WindowsFollowTheProgramWindowUntilTheUserPlacesThem)
{
    const std::vector<std::pair<const char*, WindowHome>> all = {
        {"routing", WindowHome::Left}, {"settings", WindowHome::Left}, {"onscreen_keyboard", WindowHome::Bottom}};
    std::string ini;
    LayoutRect placed;
    {
        UiHarness ui({ImVec2(1000, 640)});
        ui.draw = DrawLayoutWindows;
        ui.Step(2);
        for (ImVec2 size : {ImVec2(1000, 640), ImVec2(1280, 800), ImVec2(1920, 1080)}) {
            ImGui::GetIO().DisplaySize = size;
            ui.Step(2);
            const std::vector<WindowPlace> places = RulePlaces(size, all);
            const std::string when = std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
            ExpectAt("###routing", places[0], when);
            ExpectAt("###settings", places[1], when);
            ExpectAt("###onscreen_keyboard", places[2], when);
        }

        // A click on the title bar only focuses the window.
        const LayoutRect before = WindowRect("###routing");
        ui.Click(ImVec2(before.x + 40, before.y + ImGui::GetFrameHeight() / 2));
        ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
        ui.Step(2);
        ExpectAt("###routing", RulePlaces(ImVec2(1920, 1080), all)[0], "after a click on its title");

        // The user drags the routing window by its title bar: from then on it
        // stays where it was put, while the others keep following and take
        // its space.
        const LayoutRect routing = WindowRect("###routing");
        const ImVec2 grip(routing.x + 40, routing.y + ImGui::GetFrameHeight() / 2);
        ui.Drag(grip, ImVec2(grip.x + 100, grip.y + 50));
        ui.Step();
        placed = WindowRect("###routing");
        EXPECT_NEAR(placed.x, routing.x + 100, 1.0f);
        EXPECT_NEAR(placed.y, routing.y + 50, 1.0f);
        ImGui::GetIO().DisplaySize = ImVec2(1280, 800);
        ui.Step(2);
        EXPECT_NEAR(WindowRect("###routing").x, placed.x, 0.5f) << "a placed window keeps its place";
        EXPECT_NEAR(WindowRect("###routing").width, placed.width, 0.5f);
        const std::vector<WindowPlace> rest = RulePlaces(ImVec2(1280, 800), {all[1], all[2]});
        ExpectAt("###settings", rest[0], "after the move (alone in its home now)");
        ini = ImGui::SaveIniSettingsToMemory();
    }
    EXPECT_NE(ini.find("[TarnwickRegions][Placed]"), std::string::npos) << ini;

    // After a restart the placed window is where the user left it.
    UiHarness ui({ImVec2(1280, 800)});
    RegisterHomeLayoutSettings();
    ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
    ui.draw = DrawLayoutWindows;
    ui.Step(2);
    EXPECT_NEAR(WindowRect("###routing").x, placed.x, 0.5f);
    EXPECT_NEAR(WindowRect("###routing").y, placed.y, 0.5f);
    ExpectAt("###settings", RulePlaces(ImVec2(1280, 800), {all[1], all[2]})[0], "after the restart");

    // A smaller program window (or a ui.ini from a larger screen): the
    // placed window is moved back inside, and shrunk to fit.
    ImGui::GetIO().DisplaySize = ImVec2(placed.x + 200, placed.y + 150);
    ui.Step(2);
    const LayoutRect inside = WindowRect("###routing");
    EXPECT_GE(inside.x, 0.0f);
    EXPECT_GE(inside.y, 0.0f);
    EXPECT_LE(inside.x + inside.width, placed.x + 200 + 0.5f);
    EXPECT_LE(inside.y + inside.height, placed.y + 150 - ImGui::GetFrameHeight() + 0.5f);
}

// A window's name: its id after the last "###", its title before it (and
// before a "##" in it).
TEST(WindowNames, TitleAndId)
{
    struct Case {
        const char* name;
        const char* title;
        const char* id;
    };
    const Case cases[] = {
        {"Routing###routing", "Routing", "routing"},
        {"Bass##2 - Modifiers###modifier_editor_7", "Bass", "modifier_editor_7"},
        {"A###b###c", "A", "c"},
        {"Plain", "Plain", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WindowTitleOf(c.name), c.title) << c.name;
        EXPECT_EQ(WindowIdOf(c.name), c.id) << c.name;
    }
}

// The layout's memory: chosen tabs follow opening and closing, a window
// placed by hand leaves its home, and ui.ini gives the order and chosen tabs
// back while the windows reopen.
TEST(HomeLayoutState, ChosenTabsOrderAndUiIniRoundTrip)
{
    HomeLayoutState layout;
    StartLayoutFrame(layout, 1, false);
    for (uint32_t id : {1u, 2u, 3u}) {
        OpenHomeWindow(layout, id, WindowHome::Left, {}, false);
        layout.shown.push_back(id);
    }
    OpenHomeWindow(layout, 9, WindowHome::Bottom, {}, false);
    layout.shown.push_back(9);
    EXPECT_EQ(layout.chosen[HomeSlot(WindowHome::Left)], 3u) << "the newest window is chosen";
    EXPECT_TRUE(ChooseTab(layout, 2, WindowHome::Left));
    EXPECT_FALSE(ChooseTab(layout, 2, WindowHome::Left));
    // Window 2 is not drawn in the next frame: it closes, the next one of its
    // home is chosen.
    layout.shown = {1, 3, 9};
    EXPECT_TRUE(StartLayoutFrame(layout, 2, false));
    EXPECT_EQ(layout.chosen[HomeSlot(WindowHome::Left)], 3u);
    layout.shown = {1, 3, 9};
    LeaveHome(layout, 3);
    EXPECT_TRUE(PlacedByHand(layout, 3));
    EXPECT_EQ(layout.chosen[HomeSlot(WindowHome::Left)], 1u) << "the one before, with none after";
    ASSERT_EQ(layout.open.size(), 2u);

    const std::string ini = WriteLayoutIni(layout, "TarnwickRegions");
    EXPECT_EQ(ini, "[TarnwickRegions][Placed]\n0x00000003\n\n[TarnwickRegions][Order]\n0x00000001\n0x00000009\n\n"
                   "[TarnwickRegions][Chosen]\n0=0x00000001\n2=0x00000009\n\n");
    HomeLayoutState again;
    LayoutIniSection section = LayoutIniSection::None;
    size_t start = 0;
    while (start < ini.size()) {
        const size_t end = ini.find('\n', start);
        const std::string line = ini.substr(start, end - start);
        start = end + 1;
        if (line.rfind("[TarnwickRegions][", 0) == 0)
            section = LayoutIniSectionNamed(line.substr(18, line.size() - 19));
        else if (!line.empty())
            ReadLayoutIniLine(again, section, line.c_str());
    }
    EXPECT_TRUE(PlacedByHand(again, 3));
    // Reopening in another order, the old order and chosen tab come back.
    StartLayoutFrame(again, 1, true);
    OpenHomeWindow(again, 9, WindowHome::Bottom, {}, true);
    OpenHomeWindow(again, 4, WindowHome::Left, {}, true);
    OpenHomeWindow(again, 1, WindowHome::Left, {}, true);
    ASSERT_EQ(again.open.size(), 3u);
    EXPECT_EQ(again.open[0].id, 1u);
    EXPECT_EQ(again.open[1].id, 9u);
    EXPECT_EQ(again.open[2].id, 4u) << "a window ui.ini does not name comes last";
    EXPECT_EQ(again.chosen[HomeSlot(WindowHome::Left)], 1u);

    // The keyboard chosen where its home had joined the left one (a small
    // program window) is chosen there again, whichever window reopens first.
    HomeLayoutState joined;
    joined.restoredChosen[HomeSlot(WindowHome::Left)] = 9;
    joined.restoredChosen[HomeSlot(WindowHome::Bottom)] = 9;
    StartLayoutFrame(joined, 1, true);
    OpenHomeWindow(joined, 1, WindowHome::Left, {}, true);
    OpenHomeWindow(joined, 9, WindowHome::Bottom, {}, true);
    OpenHomeWindow(joined, 4, WindowHome::Left, {}, true);
    EXPECT_EQ(joined.chosen[HomeSlot(WindowHome::Left)], 9u);
    EXPECT_EQ(joined.chosen[HomeSlot(WindowHome::Bottom)], 9u);
}

} // namespace
