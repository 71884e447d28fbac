// Every window of the Windows menu open at once, with a route's editors, in a
// real window at 1024x700, 1280x800 and 1920x1080, in English, German and
// Japanese, opened in menu order and again in reverse: each window is a tile
// at least its minimum or a tab of its home, all inside the program window,
// no two bodies overlapping; the keyboard shows its keys, each route row its
// switch and edit button, every settings control can be scrolled to, and no
// title runs under its buttons. Every home's tabs are chosen in turn. The
// screenshots are kept in <build>/screenshots/EveryWindow_*.png.
#include <imgui.h>

#include <algorithm>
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
#include "ui/ui_ini.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_window.h"

#include "layout_scene.h"

namespace {

constexpr float kMinKeyHeight = 60.0f;

// Every window in the Windows menu's order, then the route's editors.
struct Opened {
    const char* id;
    bool EditorState::*flag = nullptr;
    bool RouteEditorUiState::*routeFlag = nullptr;
};
const Opened kEvery[] = {
    {"###midi_ports", &EditorState::portsVisible},
    {"###routing", &EditorState::routingVisible},
    {"###onscreen_keyboard", &EditorState::keyboardVisible},
    {"###global_scale", &EditorState::globalScaleVisible},
    {"###visualizer", &EditorState::visualizerVisible},
    {"###vst_plugins", &EditorState::vstVisible},
    {"###remote_control", &EditorState::remoteControlVisible},
    {"###log", &EditorState::logVisible},
    {"###settings", &EditorState::settingsVisible},
    {"###route_config_11", nullptr, &RouteEditorUiState::configurationVisible},
    {"###modifier_editor_11", nullptr, &RouteEditorUiState::editorVisible},
    {"###modifier_preview_11", nullptr, &RouteEditorUiState::modifierPreviewVisible},
};

void SetOpen(const Opened& w, bool open)
{
    if (w.flag)
        GetEditorState().*w.flag = open;
    else
        GetRouteUiState(11).*w.routeFlag = open;
}

void SetUpRoutes()
{
    Route strings;
    strings.uniqueId = 11;
    strings.name = "Strings Layer Left Hand Split1";
    strings.modifiers = {CurveModifier(CurveType::Power, 0.4)};
    Route bass = strings;
    bass.uniqueId = 12;
    bass.name = "Bass";
    ShowRoutesBetweenTwoPorts({strings, bass});
}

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

void ExpectEveryWindowKeepsItsPurpose(ImVec2 size, const std::string& when)
{
    ImVec2 workMin, workMax;
    CurrentWorkRect(workMin, workMax);
    const Rect work{workMin, ImVec2(size.x, size.y - ImGui::GetFrameHeight())};
    const float scale = ImGui::GetFontSize() / 16.0f;
    const std::vector<HomeTabStrip> strips = CurrentHomeTabStrips();
    std::vector<std::pair<std::string, Rect>> bodies;
    for (const HomeTabStrip& strip : strips) {
        bodies.push_back({"a tab strip", {strip.min, strip.max}});
        EXPECT_TRUE(work.Contains(strip.min, strip.max)) << "a tab strip " << when;
    }
    for (const Opened& w : kEvery) {
        Rect r;
        ASSERT_TRUE(FindWindowRect(w.id, r.min, r.max)) << w.id << " " << when;
        const HomeTabStrip* strip = StripOf(strips, w.id);
        const bool chosen = strip && std::any_of(strip->tabs.begin(), strip->tabs.end(), [&](const HomeTab& t) {
                                return t.windowId == strip->chosen && EndsWith(t.windowName, w.id);
                            });
        if (!WindowShown(w.id)) {
            EXPECT_TRUE(strip && !chosen) << w.id << " is hidden but no tab waiting to be chosen " << when;
            continue;
        }
        EXPECT_TRUE(!strip || chosen) << w.id << " shows while another tab is chosen " << when;
        EXPECT_TRUE(work.Contains(r.min, r.max)) << w.id << " outside the program window " << when;
        if (strip) {
            EXPECT_NEAR(r.min.y, strip->max.y, 1.0f) << w.id << " right below its tab strip " << when;
            EXPECT_NEAR(r.max.x - r.min.x, strip->max.x - strip->min.x, 1.0f) << w.id << " fills its home " << when;
        } else {
            const LayoutSize minimum = WindowMinimumSize(w.id + 3);
            EXPECT_GE(r.max.x - r.min.x + 0.5f, minimum.width * scale) << w.id << " too narrow " << when;
            EXPECT_GE(r.max.y - r.min.y + 0.5f, minimum.height * scale) << w.id << " too low " << when;
        }
        for (const auto& [other, body] : bodies)
            EXPECT_FALSE(r.Overlaps(body)) << w.id << " overlaps " << other << " " << when;
        bodies.push_back({w.id, r});
    }

    // What each shown window is for, from what its widgets reported.
    Rect keyboard, routing, settings;
    const bool keyboardShown = WindowShown("###onscreen_keyboard");
    const bool routingShown = WindowShown("###routing");
    const bool settingsShown = WindowShown("###settings");
    FindWindowRect("###onscreen_keyboard", keyboard.min, keyboard.max);
    FindWindowRect("###routing", routing.min, routing.max);
    FindWindowRect("###settings", settings.min, settings.max);
    const float settingsReach = WindowReachableRight("###settings");
    int keyboards = 0, switches = 0, editButtons = 0, settingsItems = 0;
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
            ++keyboards;
            EXPECT_GE(item.max.y - item.min.y + 0.5f, kMinKeyHeight * scale)
                << "the keys are too low " << when << " " << keyboard.min.y << " " << keyboard.max.y << " " << item.min.y;
            EXPECT_LE(item.max.y, keyboard.max.y + 0.5f) << "the keys are below the window " << when;
        }
        if (routingShown && window == "###routing") {
            switches += item.id == "##enabled" ? 1 : 0;
            editButtons += item.id == "##edit_route" ? 1 : 0;
        }
        if (settingsShown && window == "###settings") {
            ++settingsItems;
            EXPECT_GE(item.min.x, settings.min.x - 0.5f) << item.id << " left of Settings " << when;
            EXPECT_LE(item.max.x, settingsReach + 0.5f) << item.id << " out of Settings' reach " << when;
        }
    }
    if (keyboardShown) {
        EXPECT_EQ(keyboards, 1) << "the keyboard shows its keys " << when;
    }
    if (routingShown) {
        EXPECT_EQ(switches, 2) << "each route's switch " << when;
        EXPECT_EQ(editButtons, 2) << "each route's edit button " << when;
    }
    if (settingsShown) {
        EXPECT_GT(settingsItems, 3) << when;
    }
}

class EveryWindowLayout : public TempHome {};

TEST_F(EveryWindowLayout, EachWindowIsATileOrATabAndKeepsWhatItIsFor)
{
    const ImVec2 sizes[] = {ImVec2(1920, 1080), ImVec2(1280, 800), ImVec2(1024, 700)};
    for (const char* language : {"en-US", "de-DE", "ja-JP"}) {
        const LanguageScope texts(language);
        RealWindow window;
        if (!window.Open(1920, 1080))
            GTEST_SKIP() << window.skipReason;
        KeepLoadedLibrariesLoaded();
        SetUpRoutes();
        Probe().enabled = true;
        for (const ImVec2& size : sizes) {
            window.Resize(int(size.x), int(size.y));
            for (const bool reverse : {false, true}) {
                for (const Opened& w : kEvery)
                    SetOpen(w, false);
                for (int i = 0; i < 2; ++i)
                    window.Frame(DrawUi);
                std::vector<Opened> order(std::begin(kEvery), std::end(kEvery));
                if (reverse)
                    std::reverse(order.begin(), order.end());
                for (const Opened& w : order) { // one a frame, as a musician would
                    SetOpen(w, true);
                    window.Frame(DrawUi);
                }
                for (int i = 0; i < 6; ++i) // fonts, places and toolbar rows settle
                    window.Frame(DrawUi);
                const std::string name = std::string("EveryWindow_") + language + "_" + std::to_string(int(size.x)) +
                                         "x" + std::to_string(int(size.y)) + (reverse ? "_reverse" : "_menu_order");
                Probe().items.clear();
                const ScreenshotInfo shot = window.Screenshot(name, DrawUi);
                EXPECT_TRUE(shot.written) << shot.path;
                ExpectEveryWindowKeepsItsPurpose(size, name);

                // Each tab of each home chosen in turn.
                for (const HomeTabStrip& strip : CurrentHomeTabStrips()) {
                    for (const HomeTab& tab : strip.tabs) {
                        ShowHomeTab(window, tab.windowId);
                        const std::string_view id = std::string_view(tab.windowName).substr(tab.windowName.rfind("###"));
                        EXPECT_TRUE(WindowShown(std::string(id).c_str())) << id << " chosen " << name;
                        ExpectEveryWindowKeepsItsPurpose(size, name + " with " + std::string(id) + " chosen");
                        if (id == "###settings" && size.x == 1024) {
                            Probe().items.clear();
                            EXPECT_TRUE(window.Screenshot(name + "_settings_tab", DrawUi).written);
                        }
                    }
                }
            }
        }
        Probe().enabled = false;
        MainWindow() = MainWindowState{};
    }
}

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

// The window is drawn in front of every other window of kEvery.
void ExpectInFront(const char* id, const std::string& when)
{
    const int order = WindowDisplayOrder(id);
    for (const Opened& w : kEvery)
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
        SetUpRoutes();
        for (const Opened& w : kEvery) {
            SetOpen(w, true);
            window.Frame(DrawUi);
        }
        for (int i = 0; i < 4; ++i)
            window.Frame(DrawUi);
        for (const HomeTabStrip& strip : CurrentHomeTabStrips())
            for (const HomeTab& tab : strip.tabs)
                if (tab.windowName.ends_with("###settings"))
                    ChooseHomeTab(tab.windowId);
        for (int i = 0; i < 3; ++i)
            window.Frame(DrawUi);
        EXPECT_TRUE(WindowShown("###settings"));
        window.Frame([&] {
            DrawUi();
            ImGui::SetWindowPos(dragged, ImVec2(200, 150)); // dragged by its title bar
        });
        for (int i = 0; i < 3; ++i)
            window.Frame(DrawUi);
        ExpectInFront(dragged, "after the drag");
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
