// The window layout rule: homes, space taken from the largest place, space
// given back on closing, minimum sizes, stacking when the room runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/rules/window_regions.h"

namespace {

constexpr RegionRect kWork{0, 20, 1280, 744}; // 1280x800 less menu and status bars

RegionWindow Window(uint32_t id, WindowHome home, const char* windowId)
{
    return {id, home, WindowMinimumSize(windowId)};
}

// The windows of a musician editing a route, with their own minimums.
const RegionWindow kRouting = Window(1, WindowHome::Left, "routing");
const RegionWindow kConfig = Window(2, WindowHome::Left, "route_config_11");
const RegionWindow kModifiers = Window(3, WindowHome::Left, "modifier_editor_11");
const RegionWindow kPorts = Window(4, WindowHome::Right, "midi_ports");
const RegionWindow kKeyboard = Window(5, WindowHome::Bottom, "onscreen_keyboard");
const RegionWindow kLog = Window(6, WindowHome::Left, "log");
const RegionWindow kSettings = Window(7, WindowHome::Left, "settings");

// Every window of the Windows menu with a route's editors, in menu order.
const std::vector<RegionWindow> kEveryWindow = {
    kPorts, kRouting, kKeyboard, Window(8, WindowHome::Left, "global_scale"), Window(9, WindowHome::Left, "visualizer"),
    Window(10, WindowHome::Left, "vst_plugins"), Window(11, WindowHome::Left, "remote_control"), kLog, kSettings,
    kConfig, kModifiers, Window(12, WindowHome::Right, "modifier_preview_11")};

bool Apart(const RegionRect& a, const RegionRect& b)
{
    return a.x >= b.Right() - 0.01f || b.x >= a.Right() - 0.01f || a.y >= b.Bottom() - 0.01f ||
           b.y >= a.Bottom() - 0.01f;
}

bool Inside(const RegionRect& r, const RegionRect& area)
{
    return r.x >= area.x - 0.01f && r.y >= area.y - 0.01f && r.Right() <= area.Right() + 0.01f &&
           r.Bottom() <= area.Bottom() + 0.01f;
}

// Every window inside and at least its minimum, or a tab of its home; the
// tiles, and each tabbed home with its strip, never overlap and, with
// nothing stacked, cover the whole area.
void ExpectSoundLayout(const RegionRect& work, const std::vector<RegionWindow>& windows,
                       const std::vector<RegionPlace>& places, const std::string& when)
{
    ASSERT_EQ(places.size(), windows.size()) << when;
    std::vector<RegionRect> bodies; // tiles and tabbed homes, each once
    bool anyStacked = false;
    for (size_t i = 0; i < places.size(); ++i) {
        const RegionRect& r = places[i].rect;
        EXPECT_TRUE(Inside(r, work)) << when << ": window " << i;
        anyStacked = anyStacked || places[i].stacked;
        if (places[i].stacked)
            continue;
        RegionRect body = r;
        if (places[i].tab) {
            body = TabStripRect(r, 36);
            body.height += r.height;
            EXPECT_TRUE(Inside(body, work)) << when << ": the tab strip of window " << i;
            bool seen = false;
            for (size_t j = 0; j < i; ++j)
                seen = seen || (places[j].tab && windows[j].home == windows[i].home);
            if (seen)
                continue;
        } else {
            EXPECT_GE(r.width + 0.01f, std::min(windows[i].minimum.width, work.width)) << when << ": window " << i;
            EXPECT_GE(r.height + 0.01f, std::min(windows[i].minimum.height, work.height)) << when << ": window " << i;
        }
        for (const RegionRect& other : bodies)
            EXPECT_TRUE(Apart(body, other)) << when << ": window " << i << " overlaps another";
        bodies.push_back(body);
    }
    float area = 0;
    for (const RegionRect& b : bodies)
        area += b.width * b.height;
    if (!anyStacked) {
        EXPECT_NEAR(area, work.width * work.height, 2.0f) << when << ": no space is left empty";
    }
}

TEST(WindowRegions, HomesFollowTheDefaultSplitsAndAnEmptyHomeLeavesItsSpace)
{
    const std::vector<RegionWindow> all = {{1, WindowHome::Left, {}}, {2, WindowHome::Right, {}},
                                           {3, WindowHome::Bottom, {}}};
    const HomeRects homes = ComputeHomeRects(kWork, all);
    EXPECT_FLOAT_EQ(homes.left.width, 768.0f);
    EXPECT_FLOAT_EQ(homes.right.x, 768.0f);
    EXPECT_FLOAT_EQ(homes.right.width, 512.0f);
    EXPECT_NEAR(homes.bottom.height, 0.4f * 744.0f, 0.01f);
    EXPECT_FLOAT_EQ(homes.bottom.Bottom(), kWork.Bottom());

    const HomeRects noKeyboard = ComputeHomeRects(kWork, std::vector<RegionWindow>(all.begin(), all.begin() + 2));
    EXPECT_FLOAT_EQ(noKeyboard.left.height, 744.0f) << "the bottom's space goes to the windows above";
    EXPECT_FLOAT_EQ(noKeyboard.bottom.height, 0.0f);
    const HomeRects leftOnly = ComputeHomeRects(kWork, std::vector<RegionWindow>(all.begin(), all.begin() + 1));
    EXPECT_FLOAT_EQ(leftOnly.left.width, 1280.0f);
    EXPECT_FLOAT_EQ(leftOnly.left.height, 744.0f);

    // A home whose window needs more than its share gets it from the others.
    const std::vector<RegionWindow> wideRight = {{1, WindowHome::Left, {300, 100}},
                                                 {2, WindowHome::Right, {700, 100}}};
    EXPECT_FLOAT_EQ(ComputeHomeRects(kWork, wideRight).right.width, 700.0f);

    // A window that asks for more height (its toolbar wrapped above its
    // list) gets it from the bottom, as far as the bottom's minimum allows.
    std::vector<RegionWindow> tall = {{1, WindowHome::Left, {300, 300}, 500}, {2, WindowHome::Bottom, {400, 160}}};
    EXPECT_FLOAT_EQ(ComputeHomeRects(kWork, tall).left.height, 500.0f);
    tall[0].wantedHeight = 700;
    EXPECT_FLOAT_EQ(ComputeHomeRects(kWork, tall).bottom.height, 160.0f);
}

TEST(WindowRegions, LayoutsAreSoundAtEverySizeAndEveryMixOfWindows)
{
    const RegionWindow log = kLog;
    struct Case {
        RegionRect work;
        std::vector<RegionWindow> windows;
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
        {{0, 20, 1024, 644}, std::vector<RegionWindow>(kEveryWindow.rbegin(), kEveryWindow.rend())},
        {{0, 20, 300, 150}, {kRouting, kKeyboard}},
    };
    for (const Case& c : cases) {
        const std::string when = std::to_string(int(c.work.width)) + "x" + std::to_string(int(c.work.height)) +
                                 " with " + std::to_string(c.windows.size()) + " windows";
        ExpectSoundLayout(c.work, c.windows, LayOutWindowRegions(c.work, c.windows, 36), when);
    }
}

TEST(WindowRegions, OpeningTakesFromTheLargestPlaceAndClosingGivesItBack)
{
    const std::vector<RegionPlace> two = LayOutWindowRegions(kWork, std::vector{kRouting, kPorts, kKeyboard}, 36);
    const std::vector<RegionPlace> three =
        LayOutWindowRegions(kWork, std::vector{kRouting, kPorts, kKeyboard, kConfig}, 36);
    // The route's window halves the kRouting window's place, its own home.
    EXPECT_FLOAT_EQ(three[0].rect.x, two[0].rect.x);
    EXPECT_FLOAT_EQ(three[0].rect.width + three[3].rect.width, two[0].rect.width);
    EXPECT_FLOAT_EQ(three[3].rect.height, two[0].rect.height);
    EXPECT_FLOAT_EQ(three[1].rect.width, two[1].rect.width) << "the other homes keep their places";

    // No room left at the left: the modifier editor takes half the largest
    // place, the kKeyboard's, rather than squeezing the kRouting windows.
    const std::vector<RegionPlace> four =
        LayOutWindowRegions(kWork, std::vector{kRouting, kPorts, kKeyboard, kConfig, kModifiers}, 36);
    EXPECT_FALSE(four[4].stacked);
    EXPECT_FLOAT_EQ(four[4].rect.y, four[2].rect.y);
    EXPECT_FLOAT_EQ(four[0].rect.height, three[0].rect.height);
    EXPECT_FLOAT_EQ(four[2].rect.width + four[4].rect.width, kWork.width);

    // Closing the kKeyboard gives its space to the windows around it.
    const std::vector<RegionPlace> closed =
        LayOutWindowRegions(kWork, std::vector{kRouting, kPorts, kConfig, kModifiers}, 36);
    for (const RegionPlace& p : closed)
        EXPECT_FALSE(p.stacked);
    EXPECT_FLOAT_EQ(closed[1].rect.height, kWork.height) << "the kPorts list grows to the bottom";
}

TEST(WindowRegions, AWindowThatFitsNowhereTurnsItsHomeIntoTabs)
{
    const RegionRect small{0, 20, 500, 420};
    const std::vector<RegionWindow> windows = {kRouting, kConfig, kModifiers};
    const std::vector<RegionPlace> places = LayOutWindowRegions(small, windows, 36);
    ASSERT_EQ(places.size(), 3u);
    for (const RegionPlace& p : places) {
        EXPECT_TRUE(p.tab);
        EXPECT_FALSE(p.stacked);
        EXPECT_FLOAT_EQ(p.rect.y, small.y + 36) << "below the tab strip";
        EXPECT_FLOAT_EQ(p.rect.width, small.width) << "at the home's full size";
        EXPECT_FLOAT_EQ(p.rect.Bottom(), small.Bottom());
    }
    ExpectSoundLayout(small, windows, places, "500x420");

    // The other homes keep their tiles; closing a tab gives back the tiles.
    const std::vector<RegionWindow> mixed = {kRouting, kPorts, kKeyboard, kConfig, kModifiers, kLog, kSettings};
    const RegionRect work{0, 20, 1024, 644};
    const std::vector<RegionPlace> tabbed = LayOutWindowRegions(work, mixed, 36);
    EXPECT_TRUE(tabbed[0].tab);
    EXPECT_FALSE(tabbed[1].tab) << "MIDI Ports keeps its home";
    EXPECT_FALSE(tabbed[2].tab) << "the keyboard keeps its home";
    ExpectSoundLayout(work, mixed, tabbed, "1024x644 with tabs");
    const std::vector<RegionPlace> tiled = LayOutWindowRegions(work, std::vector{kRouting, kPorts, kKeyboard, kConfig}, 36);
    for (const RegionPlace& p : tiled)
        EXPECT_FALSE(p.tab);
}

TEST(WindowRegions, KeepInsideMovesAndShrinks)
{
    const RegionRect area{0, 20, 1280, 744};
    struct Case {
        RegionRect in, out;
    } cases[] = {
        {{-300, 100, 760, 600}, {0, 100, 760, 600}},    // off the left edge (a title read "odifiers")
        {{1000, 500, 760, 600}, {520, 164, 760, 600}},  // off the bottom right
        {{100, 0, 2000, 900}, {0, 20, 1280, 744}},      // larger than the area
        {{10, 30, 100, 100}, {10, 30, 100, 100}},       // inside already
    };
    for (const Case& c : cases) {
        const RegionRect r = KeepInside(c.in, area);
        EXPECT_FLOAT_EQ(r.x, c.out.x);
        EXPECT_FLOAT_EQ(r.y, c.out.y);
        EXPECT_FLOAT_EQ(r.width, c.out.width);
        EXPECT_FLOAT_EQ(r.height, c.out.height);
    }
}

TEST(WindowRegions, MinimumSizesByWindowId)
{
    // Windows of one kind share a size whatever their route or port.
    EXPECT_EQ(WindowMinimumSize("route_config_42").height, WindowMinimumSize("route_config_7").height);
    EXPECT_EQ(WindowMinimumSize("modifier_editor_input_modifiers_1_2").width,
              WindowMinimumSize("modifier_editor_7").width);
    EXPECT_NE(WindowMinimumSize("midi_ports").height, WindowMinimumSize("no_such_window").height);
    EXPECT_GT(WindowMinimumSize("no_such_window").width, 0.0f);
}

} // namespace
