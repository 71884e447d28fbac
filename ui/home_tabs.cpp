#include "ui/home_tabs.h"

#include <imgui.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "ui/frame_requests.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/rules/window_names.h"
#include "ui/ui_probe.h"

namespace {

// The tab's label: the window's title, and an id of its own.
std::string TabLabel(const HomeTab& tab)
{
    char id[24];
    std::snprintf(id, sizeof id, "###tab_%08X", tab.windowId);
    return std::string(WindowTitleOf(tab.windowName)) + id;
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
}
