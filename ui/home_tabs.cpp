#include "ui/home_tabs.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "ui/frame_requests.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/rules/home_layout_state.h"
#include "ui/rules/window_names.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

// The tab's label: the window's title, and an id of its own.
std::string TabLabel(const HomeTab& tab)
{
    char id[24];
    std::snprintf(id, sizeof id, "###tab_%08X", tab.windowId);
    return std::string(WindowTitleOf(tab.windowName)) + id;
}

ImVec2 Min(const LayoutRect& r)
{
    return ImVec2(r.x, r.y);
}

ImVec2 Max(const LayoutRect& r)
{
    return ImVec2(r.Right(), r.Bottom());
}

// In front of every window, the dragged one too (it lies over the targets
// it is dragged to): the home under the pointer outlined, each home's
// target, and with the pointer on a target the place the window would take
// filled, as docking marks it.
void DrawHomeDropTargets()
{
    static const char* const kTargetIds[] = {"##home_drop_left", "##home_drop_right", "##home_drop_bottom"};
    const HomeDropView view = CurrentHomeDropTargets();
    if (view.targets.empty())
        return;
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    // The accent, as docking marks where a window goes.
    const ImU32 accent = ImGui::GetColorU32(PaletteColor(ThemeColor_Accent));
    const ImU32 wash = ImGui::GetColorU32(PaletteColor(ThemeColor_Accent, 0.3f));
    const ImU32 ground = ImGui::GetColorU32(ImGuiCol_PopupBg, 0.9f);
    const float thick = std::max(2.0f, std::floor(ImGui::GetFontSize() / 8.0f));
    if (view.over >= 0) {
        const HomeDropTarget& over = view.targets[view.over];
        draw->AddRect(Min(over.zone), Max(over.zone), accent, 0.0f, 0, thick);
    }
    if (view.pointed >= 0) {
        const HomeDropTarget& pointed = view.targets[view.pointed];
        draw->AddRectFilled(Min(pointed.mark), Max(pointed.mark), wash);
        draw->AddRect(Min(pointed.mark), Max(pointed.mark), accent, 0.0f, 0, thick);
        ProbeReportRect("##home_drop_mark", kTargetIds[HomeSlot(pointed.home)], Min(pointed.mark), Max(pointed.mark));
    }
    for (size_t i = 0; i < view.targets.size(); ++i) {
        const HomeDropTarget& t = view.targets[i];
        if (t.target.width <= 0)
            continue;
        const ImVec2 min = Min(t.target), max = Max(t.target);
        const float rounding = t.target.width / 8.0f;
        draw->AddRectFilled(min, max, ground, rounding);
        // A window inside it: a title bar and a body.
        const float inset = t.target.width / 5.0f;
        const ImVec2 a(min.x + inset, min.y + inset), b(max.x - inset, max.y - inset);
        draw->AddRectFilled(a, ImVec2(b.x, a.y + (b.y - a.y) / 4.0f), accent);
        if (static_cast<int>(i) == view.pointed)
            draw->AddRectFilled(a, b, wash);
        draw->AddRect(a, b, accent, 0.0f, 0, thick / 2.0f);
        draw->AddRect(min, max, accent, rounding, 0, static_cast<int>(i) == view.pointed ? thick * 1.5f : thick / 2.0f);
        ProbeReportRect(kTargetIds[HomeSlot(t.home)], "", min, max);
    }
}

} // namespace

void DrawHomeTabStrips()
{
    static const char* const kStripIds[] = {"##home_tabs_left", "##home_tabs_right", "##home_tabs_bottom"};
    for (const HomeTabStrip& strip : CurrentHomeTabStrips()) {
        ImGui::SetNextWindowPos(strip.min, ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(strip.max.x - strip.min.x, strip.max.y - strip.min.y), ImGuiCond_Always);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3.0f, 3.0f));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1.0f, 1.0f));
        const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing;
        const char* stripId = kStripIds[strip.home];
        const bool open = ImGui::Begin(stripId, nullptr, flags);
        ImGui::PopStyleVar(2);
        KeepCurrentWindowBehindPlacedWindows();
        uint32_t selected = 0;
        if (open && ImGui::BeginTabBar("##tabs", ImGuiTabBarFlags_FittingPolicyResizeDown)) {
            // The tab the strip showed selected last frame (kept with the
            // strip, so a new GUI context starts afresh): a tab the library
            // selected after a click is told apart from one it has yet to
            // select after the layout chose another.
            ImGuiStorage* storage = ImGui::GetStateStorage();
            const ImGuiID shownKey = ImGui::GetID("##shown");
            uint32_t shown = static_cast<uint32_t>(storage->GetInt(shownKey, 0));
            bool shownStays = false;
            for (const HomeTab& tab : strip.tabs) {
                shownStays = shownStays || tab.windowId == shown;
                // The chosen window shows in this frame, and its tab with it.
                if (tab.windowId == strip.chosen)
                    SelectTabNow(TabLabel(tab).c_str());
            }
            for (const HomeTab& tab : strip.tabs) {
                const bool isSelected = ImGui::BeginTabItem(TabLabel(tab).c_str());
                NoteHomeTabRect(tab.windowId, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
                char probeId[40];
                std::snprintf(probeId, sizeof probeId, "##home_tab_%08X", tab.windowId);
                ProbeReport(probeId, std::string(WindowTitleOf(tab.windowName)).c_str());
                if (isSelected) {
                    selected = tab.windowId;
                    ImGui::EndTabItem();
                }
            }
            ImGui::EndTabBar();
            // A click selected another tab: its window is shown from now on.
            // (When the shown tab closed, the library's own pick is no click.)
            if (shownStays && selected != 0 && selected != shown && selected != strip.chosen)
                ChooseHomeTab(selected);
            storage->SetInt(shownKey, static_cast<int>(selected));
        }
        // A click the library takes itself (on a strip new this frame)
        // selects its tab in the next frame, which chooses it: draw them
        // without waiting for an event.
        if (open && ImGui::IsWindowHovered() && (ImGui::IsMouseClicked(0) || ImGui::IsMouseReleased(0)))
            RequestNextFrame();
        ProbeReportRect(stripId, "", strip.min, strip.max);
        ImGui::End();
    }
    KeepPlacedWindowsInFront();
    DrawHomeDropTargets();
}
