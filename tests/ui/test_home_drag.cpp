// The homes are the musician's to change and to put back, as with docking.
// The rules: a split chosen by dragging holds as far as the homes' minimums
// allow; only the edges between homes move a split; each home's drop target
// lies in its middle and marks where the window would go; ui.ini keeps the
// split and the homes windows were dropped on. Then in headless frames of the program's UI with the default layout (Routing,
// MIDI Ports and the keyboard) at 1920x1080: the edge between two homes
// dragged moves their split, the windows staying in their homes, and a
// restart keeps it; a window dragged out by its title bar and let go on a
// home's drop target joins that home, also after a restart; a window out of
// its home comes back where it was when it is closed and reopened, into view
// when the program window has become smaller; an old ui.ini's windows taken
// out keep their places and move at the first drag.
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/editor_state.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui/rules/home_drag.h"
#include "ui/rules/home_layout.h"
#include "ui/rules/home_layout_state.h"
#include "ui_harness/ui_harness.h"

#include "layout_scene.h"
#include "main_window_reset.h"

namespace {

constexpr const char* kRouting = "###routing";
constexpr const char* kPorts = "###midi_ports";
constexpr const char* kKeyboard = "###onscreen_keyboard";

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
    ImVec2 Centre() const { return ImVec2((x0 + x1) / 2.0f, (y0 + y1) / 2.0f); }
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << "(" << r.x0 << "," << r.y0 << ")-(" << r.x1 << "," << r.y1 << ")";
}

Rect RectOf(const char* name)
{
    ImVec2 min;
    ImVec2 max;
    EXPECT_TRUE(FindWindowRect(name, min, max)) << name;
    return {min.x, min.y, max.x, max.y};
}

void ExpectSameRect(const Rect& a, const Rect& b, const std::string& what)
{
    EXPECT_NEAR(a.x0, b.x0, 1.0f) << what << ": " << a << " and " << b;
    EXPECT_NEAR(a.y0, b.y0, 1.0f) << what << ": " << a << " and " << b;
    EXPECT_NEAR(a.x1, b.x1, 1.0f) << what << ": " << a << " and " << b;
    EXPECT_NEAR(a.y1, b.y1, 1.0f) << what << ": " << a << " and " << b;
}

bool Overlap(const Rect& a, const Rect& b)
{
    return a.x0 < b.x1 - 0.5f && b.x0 < a.x1 - 0.5f && a.y0 < b.y1 - 0.5f && b.y0 < a.y1 - 0.5f;
}

// A point on the window's title bar, away from its buttons.
ImVec2 TitleOf(const char* name)
{
    const Rect r = RectOf(name);
    return ImVec2(r.x0 + r.Width() / 3.0f, r.y0 + ImGui::GetFrameHeight() / 2.0f);
}

// Routing and MIDI Ports side by side above the keyboard, each in its home,
// none over another.
void ExpectDefaultHomes(const std::string& when)
{
    const Rect routing = RectOf(kRouting), ports = RectOf(kPorts), keyboard = RectOf(kKeyboard);
    for (const char* w : {kRouting, kPorts, kKeyboard})
        EXPECT_FALSE(WindowPlacedByHand(w)) << w << " left its home " << when;
    EXPECT_NEAR(routing.x1, ports.x0, 1.0f) << when;
    EXPECT_NEAR(routing.y1, keyboard.y0, 1.0f) << when;
    EXPECT_NEAR(ports.y1, keyboard.y0, 1.0f) << when;
    EXPECT_NEAR(routing.x0, keyboard.x0, 1.0f) << when;
    EXPECT_NEAR(ports.x1, keyboard.x1, 1.0f) << when;
    EXPECT_FALSE(Overlap(routing, ports) || Overlap(routing, keyboard) || Overlap(ports, keyboard)) << when;
}

class HomeDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMainWindowState();
        ShowRoutesBetweenTwoPorts({});
        Start("");
    }
    void TearDown() override
    {
        ui.reset();
        ResetMainWindowState();
    }

    // The program starts with this ui.ini, at this size; the windows open
    // are those of the editor state.
    void Start(const std::string& ini, ImVec2 size = ImVec2(1920.0f, 1080.0f))
    {
        ui.reset();
        ui = std::make_unique<UiHarness>(UiHarnessOptions{size});
        // Edges resize as in the program, whose back end shows the resize
        // cursors.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_HasMouseCursors;
        ImGui::GetIO().ConfigWindowsResizeFromEdges = true;
        RegisterHomeLayoutSettings();
        if (!ini.empty())
            ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
        ui->draw = [] { DrawUi(); };
        ui->Step(8);
    }

    // Quits, keeping ui.ini, and starts again.
    void Restart(ImVec2 size = ImVec2(1920.0f, 1080.0f))
    {
        const std::string ini = ImGui::SaveIniSettingsToMemory();
        Start(ini, size);
    }

    // The left button pressed at `from` (the pointer there a frame before)
    // and the pointer moved to `to` in steps, still held.
    void Hold(ImVec2 from, ImVec2 to, int steps = 6)
    {
        ImGuiIO& io = ImGui::GetIO();
        ui->MoveMouse(from);
        io.MouseDown[0] = true;
        ui->Step();
        MoveHeld(to, steps);
    }
    void MoveHeld(ImVec2 to, int steps = 6)
    {
        ImGuiIO& io = ImGui::GetIO();
        const ImVec2 from = io.MousePos;
        for (int i = 1; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            io.MousePos = ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
            ui->Step();
        }
    }
    void Release()
    {
        ImGui::GetIO().MouseDown[0] = false;
        ui->Step(3);
    }

    // The drop target of a home while a window is dragged: its rectangle.
    static bool TargetOf(const char* probeId, Rect& r)
    {
        const ProbeItem* item = FindProbeItem(probeId);
        if (!item)
            return false;
        r = {item->min.x, item->min.y, item->max.x, item->max.y};
        return true;
    }

    std::unique_ptr<UiHarness> ui;
};

TEST_F(HomeDrag, TheEdgeBetweenTwoHomesMovesTheirSplitAndARestartKeepsIt)
{
    enum Edge { LeftEdge, RightEdge, TopEdge, BottomEdge };
    struct Case {
        const char* window;
        Edge edge;
        float by;             // to the right or down
        bool movesX, movesY; // the edge between the homes that follows
    };
    const Case cases[] = {
        {kPorts, LeftEdge, -160.0f, true, false},    // MIDI Ports widened, Routing narrower
        {kRouting, RightEdge, 90.0f, true, false},   // Routing widened, MIDI Ports narrower
        {kKeyboard, TopEdge, -90.0f, false, true},   // the keyboard taller
        {kPorts, BottomEdge, 60.0f, false, true},    // the homes above taller, the keyboard lower
        {kPorts, RightEdge, -120.0f, false, false},  // the program window's edge: nothing moves
        {kKeyboard, BottomEdge, -60.0f, false, false}, // above the status bar: nothing moves
    };
    for (const Case& c : cases) {
        const std::string when = std::string(c.window) + " by its edge " + std::to_string(int(c.edge)) + ", " +
                                 std::to_string(int(c.by)) + " px";
        SCOPED_TRACE(when);
        GetEditorState() = EditorState{};
        Start("");
        ExpectDefaultHomes("before");
        const Rect before = RectOf(c.window);
        const float splitX = RectOf(kPorts).x0, splitY = RectOf(kKeyboard).y0;
        const ImVec2 mid = before.Centre();
        const ImVec2 grab = c.edge == LeftEdge    ? ImVec2(before.x0 + 1.0f, mid.y)
                            : c.edge == RightEdge ? ImVec2(before.x1 - 2.0f, mid.y)
                            : c.edge == TopEdge   ? ImVec2(mid.x, before.y0 + 1.0f)
                                                  : ImVec2(mid.x, before.y1 - 2.0f);
        const bool alongX = c.edge == LeftEdge || c.edge == RightEdge;
        Hold(grab, ImVec2(grab.x + (alongX ? c.by : 0.0f), grab.y + (alongX ? 0.0f : c.by)));
        Release();
        ExpectDefaultHomes("after the drag");
        EXPECT_NEAR(RectOf(kPorts).x0, splitX + (c.movesX ? c.by : 0.0f), 2.0f);
        EXPECT_NEAR(RectOf(kKeyboard).y0, splitY + (c.movesY ? c.by : 0.0f), 2.0f);
        const std::string ini = ImGui::SaveIniSettingsToMemory();
        EXPECT_EQ(ini.find("[TarnwickRegions][Placed]"), std::string::npos) << ini;
        EXPECT_EQ(ini.find("[TarnwickRegions][Split]") != std::string::npos, c.movesX || c.movesY) << ini;

        const Rect routing = RectOf(kRouting), ports = RectOf(kPorts), keyboard = RectOf(kKeyboard);
        Restart();
        ExpectDefaultHomes("after a restart");
        ExpectSameRect(RectOf(kRouting), routing, "Routing after a restart");
        ExpectSameRect(RectOf(kPorts), ports, "MIDI Ports after a restart");
        ExpectSameRect(RectOf(kKeyboard), keyboard, "the keyboard after a restart");
    }
}

TEST_F(HomeDrag, AWindowLetGoOnAHomesTargetJoinsIt)
{
    struct Case {
        const char* window;
        const char* target; // the home's drop target
        const char* otherHome; // a home whose target is elsewhere
    };
    const Case cases[] = {
        {kKeyboard, "##home_drop_bottom", "##home_drop_left"}, // back to its own home
        {kPorts, "##home_drop_left", "##home_drop_bottom"},    // to Routing's home
        {kRouting, "##home_drop_right", "##home_drop_bottom"}, // to MIDI Ports' home
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.window) + " let go on " + c.target);
        GetEditorState() = EditorState{};
        Start("");
        const Rect home = RectOf(c.window);
        // Out by its title bar: it leaves its home, and the homes show where
        // it can go while it is dragged.
        const ImVec2 title = TitleOf(c.window);
        Hold(title, ImVec2(title.x + 150.0f, title.y + 120.0f));
        EXPECT_TRUE(WindowPlacedByHand(c.window)) << "it left its home";
        Rect target;
        Rect other;
        ASSERT_TRUE(TargetOf(c.target, target));
        ASSERT_TRUE(TargetOf(c.otherHome, other));
        EXPECT_FALSE(Overlap(target, other));
        EXPECT_EQ(FindProbeItem("##home_drop_mark"), nullptr) << "marked off every target";
        // Over the target the home is marked where the window would go.
        MoveHeld(target.Centre());
        const ProbeItem* mark = FindProbeItem("##home_drop_mark");
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->label, c.target);
        const Rect marked{mark->min.x, mark->min.y, mark->max.x, mark->max.y};
        Release();
        EXPECT_EQ(FindProbeItem("##home_drop_mark"), nullptr) << "no mark once let go";
        EXPECT_EQ(FindProbeItem(c.target), nullptr) << "no target once let go";
        EXPECT_FALSE(WindowPlacedByHand(c.window)) << "it joined the home";
        const Rect joined = RectOf(c.window);
        ExpectSameRect(joined, marked, "where the mark showed");
        if (std::string(c.window) == kKeyboard)
            ExpectSameRect(joined, home, "back in its place");
        // No window over another.
        const char* const all[] = {kRouting, kPorts, kKeyboard};
        for (const char* a : all)
            for (const char* b : all)
                if (a < b && WindowShown(a) && WindowShown(b)) {
                    EXPECT_FALSE(Overlap(RectOf(a), RectOf(b))) << a << " over " << b;
                }
        // It lives there after a restart.
        Restart();
        EXPECT_FALSE(WindowPlacedByHand(c.window));
        ExpectSameRect(RectOf(c.window), joined, "after a restart");
    }
}

TEST_F(HomeDrag, AWindowLetGoOffTheTargetsStaysOutWhereItWasLetGo)
{
    const ImVec2 title = TitleOf(kKeyboard);
    ui->Drag(title, ImVec2(700.0f, 300.0f));
    ui->Step(3);
    EXPECT_TRUE(WindowPlacedByHand(kKeyboard));
    const Rect out = RectOf(kKeyboard);
    EXPECT_TRUE(out.x0 < 700.0f && out.x1 > 700.0f && out.y0 < 300.0f && out.y0 + ImGui::GetFrameHeight() > 300.0f)
        << "held by its title bar: " << out;
    // Routing and MIDI Ports take the keyboard's home.
    EXPECT_GT(RectOf(kRouting).Height(), RectOf(kKeyboard).y0);
}

TEST_F(HomeDrag, AWindowOutOfItsHomeComesBackWhereItWasAndIntoView)
{
    const ImVec2 title = TitleOf(kPorts);
    ui->Drag(title, ImVec2(title.x - 600.0f, title.y + 500.0f));
    ui->Step(3);
    ASSERT_TRUE(WindowPlacedByHand(kPorts));
    const Rect out = RectOf(kPorts);

    // Closed and opened again from the Windows menu: as it is, after a
    // restart, and after a restart in a smaller program window that leaves
    // its place off the screen (then it is in view, whole).
    const ImVec2 large = ImGui::GetIO().DisplaySize;
    const ImVec2 small(out.x0 + 80.0f, out.y0 + 60.0f);
    struct Case {
        const char* when;
        bool restart;
        ImVec2 size;
    };
    for (const Case& c : {Case{"reopened", false, large}, Case{"reopened after a restart", true, large},
                          Case{"reopened off the screen", true, small}}) {
        SCOPED_TRACE(c.when);
        GetEditorState().portsVisible = false;
        ui->Step(3);
        EXPECT_FALSE(WindowShown(kPorts));
        if (c.restart)
            Restart(c.size);
        GetEditorState().portsVisible = true;
        ui->Step(3);
        ASSERT_TRUE(WindowShown(kPorts));
        EXPECT_TRUE(WindowPlacedByHand(kPorts));
        const Rect now = RectOf(kPorts);
        if (c.size.x == large.x) {
            ExpectSameRect(now, out, c.when);
            continue;
        }
        EXPECT_GE(now.x0, 0.0f) << now;
        EXPECT_GE(now.y0, 0.0f) << now;
        EXPECT_LE(now.x1, small.x + 0.5f) << now;
        EXPECT_LE(now.y1, small.y + 0.5f) << now;
    }
}

// ui.ini as the program wrote it before windows could go back to their
// homes: MIDI Ports taken out, here at the given place and size.
std::string OldUiIni(int x, int y, int width, int height)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "[Window][MIDI Ports###midi_ports]\nPos=%d,%d\nSize=%d,%d\nCollapsed=0\n\n"
                  "[TarnwickRegions][Placed]\n0x%08X\n\n"
                  "[TarnwickRegions][Order]\n0x%08X\n0x%08X\n\n"
                  "[TarnwickRegions][Chosen]\n0=0x%08X\n2=0x%08X\n\n",
                  x, y, width, height, WindowIdOfName(kPorts), WindowIdOfName(kRouting), WindowIdOfName(kKeyboard),
                  WindowIdOfName(kRouting), WindowIdOfName(kKeyboard));
    return text;
}

TEST_F(HomeDrag, AnOldUiIniKeepsItsWindowTakenOutWhichMovesAtTheFirstDrag)
{
    struct Case {
        int x, y, width, height;
    };
    // A small window, and one that covers most of the program window (as
    // MIDI Ports was left after it was widened by its edge).
    for (const Case c : {Case{700, 300, 500, 380}, Case{300, 60, 1600, 960}}) {
        SCOPED_TRACE("MIDI Ports at " + std::to_string(c.x) + "," + std::to_string(c.y) + " " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        GetEditorState() = EditorState{};
        Start(OldUiIni(c.x, c.y, c.width, c.height));
        EXPECT_TRUE(WindowPlacedByHand(kPorts));
        ExpectSameRect(RectOf(kPorts), {float(c.x), float(c.y), float(c.x + c.width), float(c.y + c.height)},
                       "where the old file has it");
        EXPECT_FALSE(WindowPlacedByHand(kRouting));
        EXPECT_FALSE(WindowPlacedByHand(kKeyboard));
        // Dragged by its title bar once: it follows the pointer.
        const ImVec2 from = TitleOf(kPorts);
        const ImVec2 to(from.x - 200.0f, from.y + 40.0f);
        ui->Drag(from, to);
        ui->Step(2);
        const Rect moved = RectOf(kPorts);
        EXPECT_TRUE(to.x > moved.x0 && to.x < moved.x1 && to.y > moved.y0 &&
                    to.y < moved.y0 + ImGui::GetFrameHeight())
            << "the pointer at " << to.x << "," << to.y << " is off the title bar of " << moved;
        EXPECT_GT(std::fabs(moved.x0 - float(c.x)) + std::fabs(moved.y0 - float(c.y)), 30.0f) << moved;
    }
}

// The rules, in a 1280x800 program window less its menu and status bars.
constexpr LayoutRect kWork{0, 20, 1280, 744};
const HomeWindow kRoutingWindow{1, WindowHome::Left, {300, 300}};
const HomeWindow kPortsWindow{2, WindowHome::Right, {280, 300}};
const HomeWindow kKeyboardWindow{3, WindowHome::Bottom, {640, 160}};

TEST(HomeDragRules, AChosenSplitHoldsAsFarAsTheHomesMinimumsAllow)
{
    struct Case {
        HomeSplit split;
        float rightWidth, bottomHeight;
    };
    const Case cases[] = {
        {{}, 512.0f, 0.4f * 744.0f},           // the default
        {{0.5f, 0.3f}, 640.0f, 0.3f * 744.0f}, // as dragged
        {{0.9f, 0.9f}, 980.0f, 444.0f},         // Routing keeps its minimums
        {{0.1f, 0.1f}, 280.0f, 160.0f},         // MIDI Ports and the keyboard keep theirs
        {{0.0f, 0.5f}, 512.0f, 372.0f},         // one split dragged, the other the default
    };
    HomeWindow wanting = kRoutingWindow;
    wanting.wantedHeight = 560; // more rows than fit above the keyboard's 40 %
    wanting.wantedStep = 40;
    for (const Case& c : cases) {
        const std::vector<HomeWindow> windows = {wanting, kPortsWindow, kKeyboardWindow};
        const HomeRects homes = ComputeHomeRects(kWork, windows, {}, c.split);
        const std::string when = std::to_string(c.split.right) + "/" + std::to_string(c.split.bottom);
        EXPECT_FLOAT_EQ(homes.right.width, c.rightWidth) << when;
        if (c.split.bottom > 0) {
            EXPECT_FLOAT_EQ(homes.bottom.height, c.bottomHeight) << when << ": a dragged split gives no rows";
        } else {
            EXPECT_LT(homes.bottom.height, c.bottomHeight) << when << ": the default gives Routing rows";
        }
        EXPECT_FLOAT_EQ(homes.left.Right(), homes.right.x) << when;
        EXPECT_FLOAT_EQ(homes.left.Bottom(), homes.bottom.y) << when;
    }
}

TEST(HomeDragRules, OnlyAnEdgeBetweenHomesMovesTheirSplit)
{
    const std::vector<HomeWindow> windows = {kRoutingWindow, kPortsWindow, kKeyboardWindow};
    const std::vector<WindowPlace> places = LayOutHomes(kWork, windows, 36);
    const HomeEdges edges = EdgesBetweenHomes(places, 36);
    ASSERT_FLOAT_EQ(edges.x, 768.0f);
    ASSERT_FLOAT_EQ(edges.y, places[2].rect.y);
    const LayoutRect routing = places[0].rect, ports = places[1].rect, keyboard = places[2].rect;
    const auto moved = [](LayoutRect r, float left, float top, float right, float bottom) {
        r.x += left;
        r.y += top;
        r.width += right - left;
        r.height += bottom - top;
        return r;
    };
    struct Case {
        const char* what;
        LayoutRect was, now;
        bool moves;
        HomeSplit split;
    };
    const Case cases[] = {
        {"MIDI Ports' left edge", ports, moved(ports, -168, 0, 0, 0), true, {680.0f / 1280.0f, 0}},
        {"Routing's right edge", routing, moved(routing, 0, 0, 132, 0), true, {380.0f / 1280.0f, 0}},
        {"the keyboard's top edge", keyboard, moved(keyboard, 0, -100, 0, 0), true,
         {0, (keyboard.height + 100) / 744.0f}},
        {"MIDI Ports' bottom edge", ports, moved(ports, 0, 0, 0, 50), true, {0, (keyboard.height - 50) / 744.0f}},
        {"MIDI Ports' right edge (the program window's)", ports, moved(ports, 0, 0, -80, 0), false, {}},
        {"Routing's left and top edges", routing, moved(routing, 40, 30, 0, 0), false, {}},
        {"less than a pixel", ports, moved(ports, -0.5f, 0, 0, 0), false, {}},
        {"far past the program window", ports, moved(ports, -1270, 0, 0, 0), true, {0.95f, 0}},
    };
    for (const Case& c : cases) {
        HomeSplit split;
        EXPECT_EQ(MoveSplitWithEdges(split, edges, kWork, c.was, c.now), c.moves) << c.what;
        EXPECT_NEAR(split.right, c.split.right, 1e-4f) << c.what;
        EXPECT_NEAR(split.bottom, c.split.bottom, 1e-4f) << c.what;
    }
    // Without a window at the right, or at the bottom, there is no such edge;
    // a tabbed bottom home starts at its tab strip.
    const HomeEdges none = EdgesBetweenHomes(LayOutHomes(kWork, std::vector{kRoutingWindow}, 36), 36);
    EXPECT_LT(none.x, 0.0f);
    EXPECT_LT(none.y, 0.0f);
    std::vector<WindowPlace> tabbed = places;
    tabbed[2].tab = true;
    EXPECT_FLOAT_EQ(EdgesBetweenHomes(tabbed, 36).y, keyboard.y - 36);
}

TEST(HomeDragRules, EachHomesDropTargetLiesInItsMiddleAndMarksWhereTheWindowWouldGo)
{
    struct Case {
        const char* what;
        LayoutRect work;
        std::vector<HomeWindow> open;
        HomeWindow dragged;
    };
    const LayoutRect small{0, 20, 600, 420};
    const Case cases[] = {
        {"the keyboard out", kWork, {kRoutingWindow, kPortsWindow}, kKeyboardWindow},
        {"MIDI Ports out", kWork, {kRoutingWindow, kKeyboardWindow}, kPortsWindow},
        {"Routing out, its home empty", kWork, {kPortsWindow, kKeyboardWindow}, kRoutingWindow},
        {"homes joined as tabs", small, {kRoutingWindow, kPortsWindow}, kKeyboardWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<HomeDropTarget> targets = HomeDropTargets(c.work, c.open, c.dragged, 36, {}, 72);
        ASSERT_EQ(targets.size(), 3u);
        for (size_t i = 0; i < targets.size(); ++i) {
            const HomeDropTarget& t = targets[i];
            EXPECT_EQ(static_cast<int>(t.home), static_cast<int>(i));
            EXPECT_FLOAT_EQ(t.target.width, 72.0f);
            EXPECT_NEAR(t.target.x + 36.0f, t.zone.x + t.zone.width / 2.0f, 1.0f);
            EXPECT_NEAR(t.target.y + 36.0f, t.zone.y + t.zone.height / 2.0f, 1.0f);
            EXPECT_EQ(DropTargetAt(targets, t.target.x + 36.0f, t.target.y + 36.0f), static_cast<int>(i));
            EXPECT_EQ(DropZoneAt(targets, t.zone.x + 4.0f, t.zone.y + 4.0f), static_cast<int>(i));
            // The mark is where the layout puts the window in that home.
            std::vector<HomeWindow> joined = c.open;
            joined.push_back(c.dragged);
            joined.back().home = t.home;
            const WindowPlace place = LayOutHomes(c.work, joined, 36).back();
            LayoutRect expected = place.rect;
            if (place.tab) {
                expected.y -= 36;
                expected.height += 36;
            }
            EXPECT_FLOAT_EQ(t.mark.x, expected.x);
            EXPECT_FLOAT_EQ(t.mark.y, expected.y);
            EXPECT_FLOAT_EQ(t.mark.width, expected.width);
            EXPECT_FLOAT_EQ(t.mark.height, expected.height);
            for (size_t j = 0; j < i; ++j) {
                const LayoutRect &a = t.zone, &b = targets[j].zone;
                EXPECT_TRUE(a.x >= b.Right() || b.x >= a.Right() || a.y >= b.Bottom() || b.y >= a.Bottom())
                    << "the zones of homes " << i << " and " << j << " overlap";
            }
        }
        EXPECT_EQ(DropTargetAt(targets, c.work.x + 2.0f, c.work.y + 2.0f), -1) << "a corner is no target";
    }
}

TEST(HomeDragRules, AWindowDroppedOnAHomeLivesThereAndUiIniKeepsItWithTheSplit)
{
    HomeLayoutState layout;
    StartLayoutFrame(layout, 1, false);
    OpenHomeWindow(layout, 1, WindowHome::Left, {}, false);
    OpenHomeWindow(layout, 2, WindowHome::Right, {}, false);
    LeaveHome(layout, 2);
    ASSERT_TRUE(PlacedByHand(layout, 2));
    // Dropped on the left home: it lives there, its chosen tab.
    JoinHome(layout, {2, WindowHome::Right, {280, 300}}, WindowHome::Left);
    EXPECT_FALSE(PlacedByHand(layout, 2));
    ASSERT_EQ(layout.open.size(), 2u);
    EXPECT_EQ(layout.open[1].id, 2u);
    EXPECT_EQ(static_cast<int>(layout.open[1].home), static_cast<int>(WindowHome::Left));
    EXPECT_EQ(layout.chosen[HomeSlot(WindowHome::Left)], 2u);
    EXPECT_EQ(static_cast<int>(HomeOf(layout, 2, WindowHome::Right)), static_cast<int>(WindowHome::Left));
    EXPECT_EQ(static_cast<int>(HomeOf(layout, 1, WindowHome::Left)), static_cast<int>(WindowHome::Left));
    layout.split = {0.45f, 0.3f};

    const std::string ini = WriteLayoutIni(layout, "TarnwickRegions");
    EXPECT_EQ(ini, "[TarnwickRegions][Order]\n0x00000001\n0x00000002\n\n"
                   "[TarnwickRegions][Chosen]\n0=0x00000002\n\n"
                   "[TarnwickRegions][Homes]\n0x00000002=0\n\n"
                   "[TarnwickRegions][Split]\nright=0.4500\nbottom=0.3000\n\n");
    HomeLayoutState again;
    for (const auto& [section, line] : std::vector<std::pair<const char*, const char*>>{
             {"Homes", "0x00000002=0"}, {"Homes", "0x00000003=7"}, {"Homes", "0x00000000=1"},
             {"Split", "right=0.4500"}, {"Split", "bottom=0.3000"}, {"Split", "bottom=1.5"}, {"Split", "right=0"}})
        ReadLayoutIniLine(again, LayoutIniSectionNamed(section), line);
    EXPECT_FLOAT_EQ(again.split.right, 0.45f);
    EXPECT_FLOAT_EQ(again.split.bottom, 0.3f) << "a share outside (0, 1) is not read";
    ASSERT_EQ(again.movedTo.size(), 1u) << "no home 7, no window 0";
    EXPECT_EQ(static_cast<int>(HomeOf(again, 2, WindowHome::Right)), static_cast<int>(WindowHome::Left));

    // Dropped back on its own home, it lives there again.
    LeaveHome(layout, 2);
    JoinHome(layout, {2, WindowHome::Right, {280, 300}}, WindowHome::Right);
    EXPECT_TRUE(layout.movedTo.empty());
    EXPECT_EQ(WriteLayoutIni(layout, "TarnwickRegions").find("[Homes]"), std::string::npos);
}

} // namespace
