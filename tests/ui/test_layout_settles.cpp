// The layout settles: with every window and a route's editors open, at sizes
// from 800x600 to 2560x1440 in every language, once the windows have found
// their places, eight more frames leave every window where it was. Headless
// frames of the real UI, one GUI context per language for all its sizes.
// Sizes come in coarse steps, and in 4 px steps across the widths where a
// toolbar's wrapping changes, where a window's minimum height changes with
// its width. Each language is a test of its own; its figures are kept in
// <build>/layout_settles_<language>.txt.
#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/english_texts.h"
#include "support/temp_home.h"

#include "model/editor_state.h"
#include "model/modifier.h"
#include "model/routes_document.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui/main_window_state.h"
#include "ui/ui_probe.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"

#include "layout_scene.h"

namespace {

const char* const kLanguages[] = {"en-US", "de-DE", "es-419", "fr-FR", "ja-JP", "ko-KR", "pt-BR", "zh-CN"};

class LayoutSettles : public TempHome {};

// One language a test, so that they run side by side.
class LayoutSettlesIn : public TempHome, public testing::WithParamInterface<const char*> {};

TEST_P(LayoutSettlesIn, EveryWindowKeepsItsPlaceOnceSettledAtEverySize)
{
    const char* const language = GetParam();
    std::vector<int> widths, heights;
    for (int w = 800; w <= 2560; w += 64)
        widths.push_back(w);
    for (int h = 600; h <= 1440; h += 80)
        heights.push_back(h);
    const LanguageScope texts(language);
    UiHarness ui(UiHarnessOptions{ImVec2(1280, 800)});
    ui.draw = [] { DrawUi(); };
    SetUpSixRoutes();
    for (const SceneWindow& w : kSceneWindows)
        SetSceneWindowShown(w, true);
    Probe().enabled = true;
    int checked = 0, unsettled = 0;
    const auto look = [&](int width, int height) {
        const SizeResult r = LookAtSize(ui, width, height);
        ++checked;
        if (r.changedFrames > 0) {
            ++unsettled;
            ADD_FAILURE() << language << " " << width << "x" << height << ": " << r.changedFrames
                          << " of 8 frames moved a window\nsettled:\n"
                          << r.first << "then:\n"
                          << r.changed;
        }
        return r;
    };
    // Where the modifier editor's toolbar once made the layout flip
    // every frame, in 4 px steps.
    if (std::string_view(language) == "de-DE")
        for (int height = 1360; height <= 1440; height += 4)
            for (int width = 1932; width <= 1996; width += 4)
                look(width, height);
    for (int height : heights) {
        std::string before;
        for (size_t i = 0; i < widths.size(); ++i) {
            const SizeResult r = look(widths[i], height);
            // A toolbar wraps differently than at the last width: the
            // widths between, in fine steps.
            if (i > 0 && r.toolbars != before)
                for (int w = widths[i - 1] + 4; w < widths[i]; w += 4)
                    look(w, height);
            before = r.toolbars;
        }
    }
    Probe().enabled = false;
    MainWindow() = MainWindowState{};
    char line[96];
    std::snprintf(line, sizeof line, "%-6s %4d sizes, %d moved after settling\n", language, checked,
                  unsettled);
    std::printf("%s", line);
    std::ofstream(std::filesystem::path(ScreenshotDirectory()).parent_path() /
                  ("layout_settles_" + std::string(language) + ".txt"))
        << line;
}

INSTANTIATE_TEST_SUITE_P(Languages, LayoutSettlesIn, testing::ValuesIn(kLanguages), LanguageTestName);

// What is wrong with this frame's windows: two shown windows (or tab
// strips) over each other, or an open window that neither shows nor waits
// as a tab of a strip (but the one opened this frame, which waits out of
// sight for a frame while the others make room). Empty when nothing is.
std::string FrameFaults(std::string_view opening)
{
    struct Body {
        std::string name;
        ImVec2 min, max;
    };
    std::vector<Body> bodies;
    const std::vector<HomeTabStrip> strips = CurrentHomeTabStrips();
    for (const HomeTabStrip& strip : strips)
        bodies.push_back({"strip " + std::to_string(strip.home), strip.min, strip.max});
    std::string faults;
    for (const SceneWindow& w : kSceneWindows) {
        const bool open = w.flag ? GetEditorState().*w.flag : GetRouteUiState(11).*w.routeFlag;
        if (!open)
            continue;
        if (!WindowShown(w.id)) {
            bool waiting = w.id == opening;
            for (const HomeTabStrip& strip : strips)
                for (const HomeTab& tab : strip.tabs)
                    waiting = waiting || tab.windowName.ends_with(w.id);
            if (!waiting)
                faults += std::string(w.id) + " is open but neither shown nor a tab\n";
            continue;
        }
        Body body{w.id, {}, {}};
        FindWindowRect(w.id, body.min, body.max);
        for (const Body& other : bodies)
            if (body.min.x < other.max.x - 0.5f && other.min.x < body.max.x - 0.5f &&
                body.min.y < other.max.y - 0.5f && other.min.y < body.max.y - 0.5f)
                faults += body.name + " overlaps " + other.name + "\n";
        bodies.push_back(body);
    }
    return faults;
}

TEST_F(LayoutSettles, NoFrameShowsWindowsOverEachOtherWhileOneOpensOrCloses)
{
    const ImVec2 sizes[] = {ImVec2(1014, 645), ImVec2(1280, 713), ImVec2(1920, 1080), ImVec2(1952, 1400)};
    for (const char* language : {"en-US", "de-DE"}) {
        const LanguageScope texts(language);
        UiHarness ui(UiHarnessOptions{ImVec2(1280, 800)});
        ui.draw = [] { DrawUi(); };
        for (const ImVec2& size : sizes) {
            SetUpSixRoutes();
            for (const SceneWindow& w : kSceneWindows)
                SetSceneWindowShown(w, true);
            ImGui::GetIO().DisplaySize = size;
            ui.Step(8);
            const auto everyFrame = [&](const std::string& what, const std::function<void()>& change,
                                        std::string_view opening = {}) {
                change();
                for (int frame = 0; frame < 8; ++frame) {
                    ui.Step();
                    const std::string faults = FrameFaults(frame == 0 ? opening : std::string_view());
                    EXPECT_EQ(faults, "") << language << " " << size.x << "x" << size.y << ", " << what
                                          << ", frame " << frame << "\n" << Places();
                }
            };
            everyFrame("MIDI Ports closed", [] { GetEditorState().portsVisible = false; });
            everyFrame("MIDI Ports opened", [] { GetEditorState().portsVisible = true; }, "###midi_ports");
            everyFrame("the modifier editor closed", [] { GetRouteUiState(11).editorVisible = false; });
            everyFrame(
                "the modifier editor opened", [] { GetRouteUiState(11).editorVisible = true; },
                "###modifier_editor_11");
            everyFrame("a Transpose modifier added", [] {
                Modifier transpose;
                transpose.type = ModifierType::Transpose;
                GetRoutesDocument().routes[0].modifiers.push_back(transpose);
            });
        }
        MainWindow() = MainWindowState{};
    }
}

TEST_F(LayoutSettles, AWindowOpenedForTheFirstTimeWaitsWhileTheOthersMakeRoom)
{
    for (const ImVec2 size : {ImVec2(1280, 713), ImVec2(1920, 1080)}) {
        // A new session: no window has been drawn before.
        UiHarness ui(UiHarnessOptions{size});
        ui.draw = [] { DrawUi(); };
        SetUpSixRoutes();
        ui.Step(8);
        for (const SceneWindow& w : kSceneWindows) {
            const bool open = w.flag ? GetEditorState().*w.flag : GetRouteUiState(11).*w.routeFlag;
            if (open)
                continue;
            SetSceneWindowShown(w, true);
            for (int frame = 0; frame < 8; ++frame) {
                ui.Step();
                EXPECT_EQ(FrameFaults(frame == 0 ? std::string_view(w.id) : std::string_view()), "")
                    << size.x << "x" << size.y << ", " << w.id << " opened, frame " << frame << "\n" << Places();
            }
        }
        MainWindow() = MainWindowState{};
    }
}

} // namespace
