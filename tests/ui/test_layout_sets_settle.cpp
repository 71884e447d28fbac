// The layout settles whatever windows are open, not only with all of them:
// every pair of windows alone, the default three, and the default three with
// each other window, at program window sizes from 560x600 to 1400x1100. A
// size flips when the eight frames after settling do not all match.
//
// Every size in 8 x 10 px steps is too many real frames for every run, so
// the sweep looks at a coarse grid (56 x 50 px) and, wherever two
// neighbouring sizes arrange the windows differently (a window moves from
// beside another to below it, or becomes a tab) or one of them flips, at
// every 8 x 10 px size between them: a layout that went back and forth did
// so between two arrangements near each other. The disabled test looks at
// every 8 x 10 px size (some minutes); the sanitizers' build only at a
// coarser grid. The sets are swept with the texts a musician reads: in
// English, and in French, whose texts are the widest (its labels a fifth
// wider than English's, wider than German's). Each language and group of
// sets keeps its table (window set, sizes looked at, sizes that flip) in
// <build>/layout_flips_<language>_<group>.txt.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/english_texts.h"
#include "support/temp_home.h"

#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/main_window.h"
#include "ui_harness/ui_harness.h"
#include "ui_harness/ui_window.h"

#include "layout_scene.h"
#include "main_window_reset.h"

namespace {

struct WindowSet {
    std::vector<const SceneWindow*> windows;
    std::string name;
};

bool Contains(const WindowSet& set, const SceneWindow& w)
{
    return std::find(set.windows.begin(), set.windows.end(), &w) != set.windows.end();
}

WindowSet MakeSet(std::vector<const SceneWindow*> windows)
{
    WindowSet set{std::move(windows), {}};
    for (const SceneWindow* w : set.windows)
        set.name += (set.name.empty() ? "" : " + ") + std::string(w->id + 3);
    return set;
}

// Every pair of windows, then the windows open at a first start alone and
// with each other window.
std::vector<WindowSet> WindowSets()
{
    std::vector<WindowSet> sets;
    for (size_t a = 0; a < std::size(kSceneWindows); ++a)
        for (size_t b = a + 1; b < std::size(kSceneWindows); ++b)
            sets.push_back(MakeSet({&kSceneWindows[a], &kSceneWindows[b]}));
    const EditorState firstStart;
    std::vector<const SceneWindow*> defaults;
    for (const SceneWindow& w : kSceneWindows)
        if (w.flag && firstStart.*w.flag)
            defaults.push_back(&w);
    sets.push_back(MakeSet(defaults));
    for (const SceneWindow& w : kSceneWindows)
        if (std::find(defaults.begin(), defaults.end(), &w) == defaults.end()) {
            std::vector<const SceneWindow*> four = defaults;
            four.push_back(&w);
            sets.push_back(MakeSet(four));
        }
    return sets;
}

// How the set's windows lie in this frame: for each, whether it shows and
// which edges of the windows' area it reaches, and the homes shown as tabs.
// Between two sizes alike in this, the windows only grow or shrink.
std::string Arrangement(const WindowSet& set)
{
    struct Shown {
        ImVec2 min, max;
    };
    std::vector<Shown> shown;
    std::string out;
    for (const SceneWindow* w : set.windows) {
        Shown s{};
        if (!WindowShown(w->id) || !FindWindowRect(w->id, s.min, s.max)) {
            out += "-";
            continue;
        }
        shown.push_back(s);
    }
    for (const HomeTabStrip& strip : CurrentHomeTabStrips()) {
        shown.push_back({strip.min, strip.max});
        out += "t" + std::to_string(strip.home);
    }
    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    for (const Shown& s : shown) {
        lo = ImVec2(std::min(lo.x, s.min.x), std::min(lo.y, s.min.y));
        hi = ImVec2(std::max(hi.x, s.max.x), std::max(hi.y, s.max.y));
    }
    const auto at = [](float a, float b) { return std::fabs(a - b) < 1.0f ? '1' : '0'; };
    for (const Shown& s : shown)
        out += std::string(" ") + at(s.min.x, lo.x) + at(s.min.y, lo.y) + at(s.max.x, hi.x) + at(s.max.y, hi.y);
    return out;
}

struct SetSweep {
    int looked = 0;
    std::vector<std::pair<int, int>> flips; // width, height
    std::string firstFlip;                  // the windows settled and then moved, at the first
};

std::vector<int> Steps(int first, int last, int step)
{
    std::vector<int> values;
    for (int v = first; v <= last; v += step)
        values.push_back(v);
    return values;
}

constexpr int kFirstWidth = 560, kLastWidth = 1400, kFirstHeight = 600, kLastHeight = 1100;
constexpr int kFineWidth = 8, kFineHeight = 10;

// The sanitizers' build runs frames about eight times slower and looks for
// memory faults, not for settling: a few sizes of each set do there.
#ifdef TARNWICK_ASAN
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The set's windows alone in a new session, at the sizes of a grid of the
// given steps and (refine) at the fine sizes between two of them that
// differ.
SetSweep SweepSet(const WindowSet& set, int widthStep, int heightStep, bool refine)
{
    UiHarness ui(UiHarnessOptions{ImVec2(float(kFirstWidth), float(kFirstHeight))});
    ui.draw = [] { DrawUi(); };
    SetUpSixRoutes();
    // The keyboard shows the route with the long name: its controls are
    // wider than its keys at their narrowest.
    GetEditorState().onscreenKeyboardVisualizationRouteUniqueId = 11;
    for (const SceneWindow& w : kSceneWindows)
        SetSceneWindowShown(w, Contains(set, w));
    SetSweep sweep;
    std::map<std::pair<int, int>, std::string> seen;
    const auto look = [&](int width, int height) -> const std::string& {
        auto [it, fresh] = seen.try_emplace({width, height});
        if (fresh) {
            const SizeResult r = LookAtSize(ui, width, height);
            ++sweep.looked;
            if (r.changedFrames > 0) {
                if (sweep.flips.empty())
                    sweep.firstFlip = "settled:\n" + r.first + "then:\n" + r.changed;
                sweep.flips.emplace_back(width, height);
            }
            it->second = r.changedFrames > 0 ? "flips" : Arrangement(set);
        }
        return it->second;
    };
    const std::vector<int> widths = Steps(kFirstWidth, kLastWidth, widthStep);
    const std::vector<int> heights = Steps(kFirstHeight, kLastHeight, heightStep);
    for (const int height : heights)
        for (const int width : widths)
            look(width, height);
    const auto differ = [&](const std::string& a, const std::string& b) {
        return refine && (a != b || a == "flips");
    };
    for (const int height : heights)
        for (size_t i = 1; i < widths.size(); ++i)
            if (differ(look(widths[i - 1], height), look(widths[i], height)))
                for (int w = widths[i - 1] + kFineWidth; w < widths[i]; w += kFineWidth)
                    look(w, height);
    for (const int width : widths)
        for (size_t i = 1; i < heights.size(); ++i)
            if (differ(look(width, heights[i - 1]), look(width, heights[i])))
                for (int h = heights[i - 1] + kFineHeight; h < heights[i]; h += kFineHeight)
                    look(width, h);
    std::sort(sweep.flips.begin(), sweep.flips.end());
    return sweep;
}

std::string TableLine(const WindowSet& set, const SetSweep& sweep)
{
    char line[160];
    std::snprintf(line, sizeof line, "%-58s %5d sizes, %4zu flip", set.name.c_str(), sweep.looked,
                  sweep.flips.size());
    std::string out = line;
    if (!sweep.flips.empty()) {
        int w0 = 1 << 30, w1 = 0, h0 = 1 << 30, h1 = 0;
        for (const auto& [w, h] : sweep.flips) {
            w0 = std::min(w0, w);
            w1 = std::max(w1, w);
            h0 = std::min(h0, h);
            h1 = std::max(h1, h);
        }
        std::snprintf(line, sizeof line, "  within %d-%d x %d-%d", w0, w1, h0, h1);
        out += line;
    }
    return out + "\n";
}

// The sets are shared out among a few tests a language, so that ctest runs
// them side by side.
constexpr int kGroups = 4;
const char* const kSetLanguages[] = {"en-US", "fr-FR"};

using LanguageAndGroup = std::tuple<const char*, int>;

std::string LanguageAndGroupName(const testing::TestParamInfo<LanguageAndGroup>& info)
{
    const auto& [language, group] = info.param;
    return LanguageTestName({language, 0}) + "_" + std::to_string(group);
}

class LayoutSetsSettle : public TempHome, public ::testing::WithParamInterface<LanguageAndGroup> {
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        ResetMainWindowState();
    }
    void TearDown() override
    {
        ResetMainWindowState();
        RouteRuntimeStates().clear();
        TempHome::TearDown();
    }

    void SweepGroup(int widthStep, int heightStep, bool refine, const char* table)
    {
        const auto [language, group] = GetParam();
        const LanguageScope texts(language);
        const std::vector<WindowSet> sets = WindowSets();
        std::string report;
        int looked = 0;
        size_t flips = 0;
        for (size_t i = size_t(group); i < sets.size(); i += kGroups) {
            const SetSweep sweep = SweepSet(sets[i], widthStep, heightStep, refine);
            report += TableLine(sets[i], sweep);
            looked += sweep.looked;
            flips += sweep.flips.size();
            std::string where;
            for (size_t f = 0; f < sweep.flips.size() && f < 12; ++f)
                where += " " + std::to_string(sweep.flips[f].first) + "x" + std::to_string(sweep.flips[f].second);
            EXPECT_EQ(sweep.flips.size(), 0u) << language << ": " << sets[i].name << " flips at" << where << "\n"
                                              << sweep.firstFlip;
        }
        char total[96];
        std::snprintf(total, sizeof total, "%s group %d: %d sizes, %zu flip\n", language, group, looked, flips);
        report += total;
        std::printf("%s", report.c_str());
        const std::filesystem::path build = std::filesystem::path(ScreenshotDirectory()).parent_path();
        std::ofstream(build / (std::string(table) + "_" + language + "_" + std::to_string(group) + ".txt"))
            << report;
    }
};

TEST_P(LayoutSetsSettle, NoSizeFlips)
{
    if (kSanitized)
        SweepGroup(168, 100, false, "layout_flips");
    else
        SweepGroup(56, 50, true, "layout_flips");
}

TEST_P(LayoutSetsSettle, DISABLED_NoSizeFlipsInFineSteps)
{
    SweepGroup(kFineWidth, kFineHeight, false, "layout_flips_fine");
}

INSTANTIATE_TEST_SUITE_P(Groups, LayoutSetsSettle,
                         ::testing::Combine(::testing::ValuesIn(kSetLanguages), ::testing::Range(0, kGroups)),
                         LanguageAndGroupName);

} // namespace
