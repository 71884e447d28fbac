// The default layout in a real window: at 1000x640, 1280x800 and 1920x1080,
// and after the program window grows from the first size to the last, the
// default windows fill their regions without covering each other. A route
// being edited (routing, route, modifiers, MIDI ports and keyboard windows)
// in English, German and Japanese, with and without the keyboard, and after a
// restart. Routing and Global Scale alone, where they once moved at every
// frame. And the Open Routes dialog with a name too long for it. The
// screenshots are kept in <build>/screenshots/.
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

#include "core/settings.h"
#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/preset_library.h"
#include "model/routes_document.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/labels.h"
#include "ui/main_menu.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/rules/home_layout.h"
#include "ui/ui_ini.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_window.h"

#include "layout_scene.h"

namespace {

// The windows a musician has open after building a first route.
const char* const kWindows[] = {"###routing", "###route_config_11", "###midi_ports", "###onscreen_keyboard"};

// Builds one route with uniqueId 11, which is the number in the "###route_config_11" id above,
// shows it between the two test ports, and opens its configuration window so that the four
// kWindows entries exist.
void OpenFirstRoute()
{
    Route route;
    route.uniqueId = 11;
    route.name = "Keys to Synth";
    ShowRoutesBetweenTwoPorts({route});
    GetRouteUiState(11).configurationVisible = true;
}

// Corners of a window in display pixels, min at the top left and max at the bottom right.
struct Rect {
    ImVec2 min;
    ImVec2 max;
};

// One Rect per kWindows entry, in the same order, so that index i here and kWindows[i] always name
// the same window in ExpectTiled and in the resize comparison.
std::vector<Rect> WindowRects()
{
    std::vector<Rect> rects;
    for (const char* name : kWindows) {
        Rect r;
        EXPECT_TRUE(FindWindowRect(name, r.min, r.max)) << name;
        rects.push_back(r);
    }
    return rects;
}

// No two shown windows overlap (so no title bar is covered), and each lies
// inside the work area above the status bar.
void ExpectTiled(const std::vector<Rect>& rects, ImVec2 size, const std::string& when)
{
    ImVec2 workMin;
    ImVec2 workMax;
    CurrentWorkRect(workMin, workMax);
    // The status bar is taken to be one frame height tall: at 640 px high with a 19 px frame
    // height, every window must end at 621 or above.
    const float bottom = size.y - ImGui::GetFrameHeight();
    for (size_t i = 0; i < rects.size(); ++i) {
        EXPECT_GE(rects[i].min.x, 0.0f) << kWindows[i] << " " << when;
        // The half pixel of slack absorbs float rounding of window edges.
        EXPECT_GE(rects[i].min.y, workMin.y - 0.5f) << kWindows[i] << " " << when;
        EXPECT_LE(rects[i].max.x, size.x + 0.5f) << kWindows[i] << " " << when;
        EXPECT_LE(rects[i].max.y, bottom + 0.5f) << kWindows[i] << " " << when;
        for (size_t j = 0; j < i; ++j) {
            // The bounds above are checked for every window, but overlap only between pairs that
            // are both shown, since tabs of one home share the same rectangle.
            if (!WindowShown(kWindows[i]) || !WindowShown(kWindows[j]))
                continue; // a tab not chosen
            // Two rectangles are apart when one lies wholly to the left, right, above or below the
            // other; edges touching within half a pixel count as apart, so a window starting at
            // x=500 beside one ending at 500.3 passes.
            const bool apart = rects[i].min.x >= rects[j].max.x - 0.5f || rects[j].min.x >= rects[i].max.x - 0.5f ||
                               rects[i].min.y >= rects[j].max.y - 0.5f || rects[j].min.y >= rects[i].max.y - 0.5f;
            EXPECT_TRUE(apart) << kWindows[i] << " overlaps " << kWindows[j] << " " << when;
        }
    }
}

TEST(LayoutScreenshots, DefaultWindowsFillTheirRegionsAtEverySizeAndFollowAResize)
{
    // Each size gets its own RealWindow, so every layout starts fresh; after the loop, fresh holds
    // the rects from the last size, 1920x1080, for the comparison after the resize.
    const ImVec2 sizes[] = {ImVec2(1000, 640), ImVec2(1280, 800), ImVec2(1920, 1080)};
    std::vector<Rect> fresh;
    for (const ImVec2& size : sizes) {
        RealWindow window;
        // Without a display to open a real window on, the test is skipped rather than failed.
        if (!window.Open(int(size.x), int(size.y)))
            GTEST_SKIP() << window.skipReason;
        KeepLoadedLibrariesLoaded();
        // The English texts stay in force for this iteration only, ending with the loop body.
        const EnglishTexts english;
        OpenFirstRoute();
        for (int i = 0; i < 4; ++i) // fonts, textures and tiles settle
            window.Frame(DrawUi);
        const std::string name = "Layout_" + std::to_string(int(size.x)) + "x" + std::to_string(int(size.y));
        const ScreenshotInfo shot = window.Screenshot(name, DrawUi);
        EXPECT_TRUE(shot.written) << shot.path;
        // A screenshot with twenty colours or fewer is taken to be nearly blank, for example a
        // frame drawn before fonts loaded.
        EXPECT_GT(shot.distinctColours, 20);
        fresh = WindowRects();
        ExpectTiled(fresh, size, name);
    }

    // One run that starts small and is maximised: the same layout as a fresh
    // start at the large size.
    RealWindow window;
    // Opened at the large size and shrunk before any frame, so the layout is first built at
    // 1000x640 and then must grow, not start large.
    if (!window.Open(1920, 1080))
        GTEST_SKIP() << window.skipReason;
    const EnglishTexts english;
    OpenFirstRoute();
    window.Resize(1000, 640);
    for (int i = 0; i < 4; ++i)
        window.Frame(DrawUi);
    // Stops here if the display did not follow the shrink, since the grow that follows would then
    // test nothing.
    ASSERT_EQ(ImGui::GetIO().DisplaySize.x, 1000.0f);
    window.Resize(1920, 1080);
    for (int i = 0; i < 4; ++i)
        window.Frame(DrawUi);
    const ScreenshotInfo shot = window.Screenshot("Layout_1000x640_resized_to_1920x1080", DrawUi);
    EXPECT_TRUE(shot.written) << shot.path;
    const std::vector<Rect> resized = WindowRects();
    ExpectTiled(resized, ImVec2(1920, 1080), "after the resize");
    // After growing, each window must lie within one pixel of where a fresh start at 1920x1080 put
    // it.
    for (size_t i = 0; i < resized.size(); ++i) {
        EXPECT_NEAR(resized[i].min.x, fresh[i].min.x, 1.0f) << kWindows[i];
        EXPECT_NEAR(resized[i].min.y, fresh[i].min.y, 1.0f) << kWindows[i];
        EXPECT_NEAR(resized[i].max.x, fresh[i].max.x, 1.0f) << kWindows[i];
        EXPECT_NEAR(resized[i].max.y, fresh[i].max.y, 1.0f) << kWindows[i];
    }
}

// The windows of a musician shaping a route's velocities.
const char* const kEditing[] = {"###routing", "###route_config_11", "###modifier_editor_11", "###midi_ports",
                                "###onscreen_keyboard"};

// Adds the velocity editing windows to the first route: one Power curve modifier on routes[0],
// taken as the route just shown, and its modifier editor, "###modifier_editor_11".
void OpenEditingWindows()
{
    OpenFirstRoute();
    GetRoutesDocument().routes[0].modifiers = {CurveModifier(CurveType::Power, 0.4)};
    GetRouteUiState(11).editorVisible = true;
}

// Each window's toolbar, by its index in kEditing.
struct ToolbarOf {
    std::string_view toolbar;
    size_t window;
};
// The keyboard's toolbar maps to index 4, so when only four windows are checked its buttons are
// skipped by the windowCount test below.
constexpr ToolbarOf kToolbars[] = {{"routing_toolbar", 0}, {"route_toolbar", 1}, {"modifier_toolbar", 2},
                                   {"ports_toolbar", 3},   {"keyboard_toolbar", 4}};

// True when min and max lie inside outer, with half a pixel of slack on every side.
bool Contains(const Rect& outer, ImVec2 min, ImVec2 max)
{
    return min.x >= outer.min.x - 0.5f && min.y >= outer.min.y - 0.5f && max.x <= outer.max.x + 0.5f &&
           max.y <= outer.max.y + 0.5f;
}

// Matches by suffix, so a tab whose window name carries a visible title before the id, such as one
// ending in "###routing", counts for "###routing".
bool IsHomeTab(std::string_view windowId)
{
    for (const HomeTabStrip& strip : CurrentHomeTabStrips())
        for (const HomeTab& tab : strip.tabs)
            if (tab.windowName.size() >= windowId.size() &&
                tab.windowName.compare(tab.windowName.size() - windowId.size(), windowId.size(), windowId) == 0)
                return true;
    return false;
}

// What the musician must be able to see: every open window inside the
// program window and no smaller than its minimum, or a tab of its home
// (hidden while another tab is chosen); in the windows shown, the route's
// and the ports' names whole, and every toolbar button inside its window
// (the keyboard's on one row, which scrolls sideways).
void ExpectUsable(ImVec2 size, size_t windowCount, const std::string& when)
{
    ImVec2 workMin;
    ImVec2 workMax;
    CurrentWorkRect(workMin, workMax);
    // The area windows must stay in: the top and left from the work rect, the right at the display
    // width and the bottom above the one-frame-high status bar.
    const Rect work{workMin, ImVec2(size.x, size.y - ImGui::GetFrameHeight())};
    // Minimum sizes are given for a 16 px font; with a 20 px font the scale is 1.25, so a 300 px
    // minimum width needs 375 px.
    const float scale = ImGui::GetFontSize() / 16.0f;
    std::vector<Rect> windows;
    std::vector<bool> shown;
    for (size_t i = 0; i < windowCount; ++i) {
        Rect r;
        // An ASSERT failing inside this void helper ends only this call, not the test.
        ASSERT_TRUE(FindWindowRect(kEditing[i], r.min, r.max)) << kEditing[i] << " " << when;
        windows.push_back(r);
        shown.push_back(WindowShown(kEditing[i]));
        // A hidden window keeps its slot in windows and shown so indices still match kEditing, but
        // is held only to being a tab of some home.
        if (!shown.back()) {
            EXPECT_TRUE(IsHomeTab(kEditing[i])) << kEditing[i] << " is hidden but no tab " << when;
            continue;
        }
        EXPECT_TRUE(Contains(work, r.min, r.max)) << kEditing[i] << " outside the program window " << when;
        // Adding 3 skips the "###" prefix of the id.
        const LayoutSize minimum = WindowMinimumSize(kEditing[i] + 3);
        EXPECT_GE(r.max.x - r.min.x + 0.5f, minimum.width * scale) << kEditing[i] << " too narrow " << when;
        EXPECT_GE(r.max.y - r.min.y + 0.5f, minimum.height * scale) << kEditing[i] << " too low " << when;
    }
    // A label counts as whole when its item is at least as wide as its text and lies inside its
    // window.
    auto whole = [&](const ProbeItem& item, const Rect& window, const char* what) {
        EXPECT_GE(item.max.x - item.min.x + 0.5f, ImGui::CalcTextSize(item.label.c_str()).x)
            << what << " \"" << item.label << "\" is cut " << when;
        EXPECT_TRUE(Contains(window, item.min, item.max)) << what << " \"" << item.label << "\" outside " << when;
    };
    int routeNames = 0;
    int listedPorts = 0;
    std::vector<std::string> portPickers;
    std::string lastHeader;
    std::vector<int> toolbarItems(windowCount, 0);
    float keyboardRow = -1;
    // Items are walked in drawing order, which the pickers rely on: each "##route_port_look" is
    // credited to the most recent "##filtered_popup_header" label.
    for (const ProbeItem& item : Probe().items) {
        if (item.id == "##route_display_name") {
            // Route names belong to the routing window (index 0) and port names to the ports
            // window (index 3).
            whole(item, windows[0], "the route name");
            ++routeNames;
        } else if (item.id == "##port_name") {
            whole(item, windows[3], "the port");
            ++listedPorts;
        } else if (item.id == "##filtered_popup_header") {
            lastHeader = item.label;
        } else if (item.id == "##route_port_look") {
            portPickers.push_back(lastHeader);
        } else if (item.id == "##toolbar_item") {
            const auto owner = std::find_if(std::begin(kToolbars), std::end(kToolbars),
                                            [&](const ToolbarOf& t) { return item.label == t.toolbar; });
            // Every toolbar item must carry one of the labels in kToolbars; an unknown one stops
            // this call.
            ASSERT_NE(owner, std::end(kToolbars)) << item.label;
            if (owner->window >= windowCount)
                continue;
            ++toolbarItems[owner->window];
            const Rect& window = windows[owner->window];
            // The keyboard's toolbar scrolls sideways, so only its vertical position is checked,
            // and every button must start at the same y as the first one seen.
            if (owner->toolbar == "keyboard_toolbar") {
                EXPECT_TRUE(item.min.y >= window.min.y && item.max.y <= window.max.y)
                    << "a button of the keyboard is out of view " << when;
                if (keyboardRow < 0)
                    keyboardRow = item.min.y;
                EXPECT_NEAR(item.min.y, keyboardRow, 0.5f) << "the keyboard's controls keep one row " << when;
            } else {
                EXPECT_TRUE(Contains(window, item.min, item.max)) << "a button of " << item.label
                                                                  << " is out of view " << when;
            }
        }
    }
    // One route exists, so exactly one route name is drawn; the ports window lists the two test
    // ports.
    EXPECT_EQ(routeNames, shown[0] ? 1 : 0) << when;
    EXPECT_EQ(listedPorts, shown[3] ? 2 : 0) << when;
    for (size_t i = 0; i < windowCount; ++i) {
        // A window has toolbar items exactly when it is shown.
        EXPECT_EQ(toolbarItems[i] > 0, bool(shown[i])) << kEditing[i] << "'s toolbar " << when;
    }
    const std::vector<std::string> names = {"Virtual Raw MIDI 1-0", "Midi Through Port-0"};
    // The route's configuration must show its input and its output pickers, in that order, under
    // exactly these two port names.
    EXPECT_EQ(portPickers, shown[1] ? names : std::vector<std::string>{})
        << "the route's input and output are named whole " << when;
}

// ExpectUsable as the layout is, then with each tab of each home chosen.
void ExpectUsableWithEachTab(RealWindow& window, ImVec2 size, size_t windowCount, const std::string& when)
{
    // Checks the layout as it is, then once more for every tab of every home after choosing it
    // through the real window.
    ExpectUsable(size, windowCount, when);
    for (const HomeTabStrip& strip : CurrentHomeTabStrips())
        for (const HomeTab& tab : strip.tabs) {
            ShowHomeTab(window, tab.windowId);
            ExpectUsable(size, windowCount, when + " with " + tab.windowName + " chosen");
        }
}

class LayoutInLanguages : public TempHome {};

TEST_F(LayoutInLanguages, EditingARouteLeavesEveryWindowUsableWithAndWithoutTheKeyboard)
{
    const ImVec2 sizes[] = {ImVec2(1280, 800), ImVec2(1920, 1080)};
    // Every language and size combination gets a fresh window under its own LanguageScope.
    for (const char* language : {"en-US", "de-DE", "ja-JP"}) {
        for (const ImVec2& size : sizes) {
            const LanguageScope texts(language);
            RealWindow window;
            if (!window.Open(int(size.x), int(size.y)))
                GTEST_SKIP() << window.skipReason;
            KeepLoadedLibrariesLoaded();
            OpenEditingWindows();
            // The probe is on before the settling frames so that the items the checks read are
            // recorded.
            Probe().enabled = true;
            for (int i = 0; i < 6; ++i) // fonts, places and toolbar rows settle
                window.Frame(DrawUi);
            const std::string name = std::string("Editing_") + language + "_" + std::to_string(int(size.x)) + "x" +
                                     std::to_string(int(size.y));
            // Cleared so that the checks see only the items of the screenshot frame.
            Probe().items.clear();
            const ScreenshotInfo shot = window.Screenshot(name, DrawUi);
            EXPECT_TRUE(shot.written) << shot.path;
            ExpectUsableWithEachTab(window, size, 5, name);

            // Closing the keyboard drops the last kEditing entry, so the checks below use four
            // windows.
            GetEditorState().keyboardVisible = false;
            for (int i = 0; i < 4; ++i)
                window.Frame(DrawUi);
            Probe().items.clear();
            const ScreenshotInfo closed = window.Screenshot(name + "_keyboard_closed", DrawUi);
            EXPECT_TRUE(closed.written) << closed.path;
            ExpectUsableWithEachTab(window, size, 4, name + " with the keyboard closed");
            Probe().enabled = false;
            // Switching the probe off and resetting the main window state keeps this iteration's
            // layout from carrying into the next one.
            MainWindow() = MainWindowState{};
        }
    }
}

TEST_F(LayoutInLanguages, AfterARestartWithTheModifierEditorOpenEveryWindowIsInside)
{
    // The first run, at a larger size, leaves a ui.ini behind in which the
    // user had dragged the modifier editor half off the left edge.
    {
        RealWindow window;
        if (!window.Open(1920, 1080))
            GTEST_SKIP() << window.skipReason;
        KeepLoadedLibrariesLoaded();
        const EnglishTexts english;
        OpenEditingWindows();
        for (int i = 0; i < 6; ++i)
            window.Frame(DrawUi);
        // The move is made after DrawUi within the same frame, and one more frame follows so the
        // moved position is in place before saving.
        window.Frame([] {
            DrawUi();
            ImGui::SetWindowPos("###modifier_editor_11", ImVec2(-300, 100));
        });
        window.Frame(DrawUi);
        ASSERT_TRUE(SaveUiIniFile());
    }
    std::string ini = ReadFile(DataDir() / "ui.ini");
    // The saved file must hold a "[TarnwickRegions][Placed]" section as well as the modifier
    // editor's own section.
    ASSERT_NE(ini.find("[TarnwickRegions][Placed]"), std::string::npos) << ini;
    const size_t section = ini.find("###modifier_editor_11]");
    ASSERT_NE(section, std::string::npos) << ini;
    const size_t pos = ini.find("Pos=", section);
    // Rewrites the modifier editor's Pos line up to its newline, so the restart reads -300,100
    // whatever position the layout saved after the move.
    ini.replace(pos, ini.find('\n', pos) - pos, "Pos=-300,100");
    WriteFile(DataDir() / "ui.ini", ini);

    // The editing windows are not reopened here, so the five checked windows must come back from
    // the saved state, now at a smaller size.
    RealWindow window;
    if (!window.Open(1280, 800))
        GTEST_SKIP() << window.skipReason;
    const EnglishTexts english;
    Probe().enabled = true;
    for (int i = 0; i < 6; ++i)
        window.Frame(DrawUi);
    Probe().items.clear();
    const ScreenshotInfo shot = window.Screenshot("Editing_after_restart_1280x800", DrawUi);
    EXPECT_TRUE(shot.written) << shot.path;
    ExpectUsableWithEachTab(window, ImVec2(1280, 800), 5, "after the restart");
    Probe().enabled = false;
    MainWindow() = MainWindowState{};
}

// Routing and Global Scale alone, at a size where the two once went from
// one above the other to side by side at every frame (Global Scale's keys
// are a tenth of its width tall): they keep their places, and the whole
// keyboard is in view.
TEST_F(LayoutInLanguages, RoutingAndGlobalScaleKeepTheirPlacesWithTheWholeKeyboardInView)
{
    RealWindow window;
    if (!window.Open(700, 800))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    const EnglishTexts english;
    OpenFirstRoute();
    // Leaves routing and Global Scale as the only windows open.
    GetRouteUiState(11).configurationVisible = false;
    GetEditorState().portsVisible = false;
    GetEditorState().keyboardVisible = false;
    GetEditorState().globalScaleVisible = true;
    // Eight frames, more than elsewhere, before the places are taken as settled.
    for (int i = 0; i < 8; ++i)
        window.Frame(DrawUi);
    const char* const names[] = {"###routing", "###global_scale"};
    // Reads both windows' rectangles, and fails for either one that is not shown.
    const auto places = [&] {
        std::vector<Rect> rects;
        for (const char* name : names) {
            Rect r;
            EXPECT_TRUE(WindowShown(name) && FindWindowRect(name, r.min, r.max)) << name;
            rects.push_back(r);
        }
        return rects;
    };
    const std::vector<Rect> settled = places();
    Probe().enabled = true;
    Probe().items.clear();
    const ScreenshotInfo shot = window.Screenshot("Layout_routing_and_global_scale_700x800", DrawUi);
    EXPECT_TRUE(shot.written) << shot.path;
    const ProbeItem* keys = FindProbeItem("##PianoKeyboard");
    EXPECT_NE(keys, nullptr) << "no keys drawn";
    if (keys) {
        // The keys must lie within Global Scale as it settled, and their clip rectangle must reach
        // at least their bottom edge.
        EXPECT_TRUE(Contains(settled[1], keys->min, keys->max))
            << "the keys end at " << keys->max.y << ", the window at " << settled[1].max.y;
        EXPECT_GE(keys->clipMax.y + 0.5f, keys->max.y) << "the keys are cut";
    }
    Probe().enabled = false;
    // Over four more frames the two windows must keep exactly the same edges, with no tolerance,
    // since any movement was the fault once seen.
    for (int frame = 0; frame < 4; ++frame) {
        window.Frame(DrawUi);
        const std::vector<Rect> now = places();
        for (size_t i = 0; i < now.size(); ++i)
            EXPECT_TRUE(now[i].min.x == settled[i].min.x && now[i].min.y == settled[i].min.y &&
                        now[i].max.x == settled[i].max.x && now[i].max.y == settled[i].max.y)
                << names[i] << " moved at frame " << frame;
    }
    MainWindow() = MainWindowState{};
}

class OpenRoutesScreenshot : public TempHome {};

TEST_F(OpenRoutesScreenshot, ALongNameEndsInAnEllipsis)
{
    const std::string longName = "Sunday service with the brass section, the choir and the organ, second half";
    const std::filesystem::path presets = DataDir() / "presets";
    std::filesystem::create_directories(presets);
    // Two presets with the same metadata, so both rows show in the dialog and differ only in name.
    for (const std::string& name : {longName, std::string("Rehearsal")})
        WriteFile(presets / (name + ".routes.json"),
                  R"({"metadata":{"group":"Church","icon":"moon","color":[0.4,0.7,1]},"routes":[]})");
    RealWindow window;
    if (!window.Open(1280, 800))
        GTEST_SKIP() << window.skipReason;
    KeepLoadedLibrariesLoaded();
    const EnglishTexts english;
    OpenFirstRoute();
    // A fresh PresetLibrary replaces any state left by earlier tests.
    GetPresetLibrary() = PresetLibrary{};
    Probe().enabled = true;
    ASSERT_TRUE(RunMainMenuItem(0, 2)); // File > Open Routes
    for (int i = 0; i < 4; ++i)
        window.Frame(DrawUi);
    Probe().items.clear();
    const ScreenshotInfo shot = window.Screenshot("OpenRoutes_LongNameCut", DrawUi);
    EXPECT_TRUE(shot.written) << shot.path;
    std::string shown;
    // The last row text that is not "Rehearsal" is taken as the long name's row.
    for (const ProbeItem& item : Probe().items)
        if (item.id.rfind("##preset_row_text_", 0) == 0 && item.label != "Rehearsal")
            shown = item.label;
    const std::string ellipsis = kEllipsis;
    // The shown text must be longer than the ellipsis, which also keeps the substr below in range,
    // and must end with it.
    ASSERT_GT(shown.size(), ellipsis.size());
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
    Probe().enabled = false;
    MainWindow() = MainWindowState{};
}

} // namespace
