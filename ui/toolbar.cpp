#include "ui/toolbar.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/frame_requests.h"
#include "ui/home_layout.h"
#include "ui/imgui_compat.h"
#include "ui/theme.h"
#include "ui/ui_probe.h"

namespace {

struct OpenToolbar {
    std::string id;
    uint32_t window = 0;  // the window it is drawn in
    float left = 0;       // where the items start
    float rightEdge = 0;  // the last x an item may reach
    bool wraps = true;
    std::vector<float> widths; // of the items drawn
    float rowHeight = 0;
    float lastRight = 0;  // where the item before ends
    int index = 0;        // of the next item
    bool itemOpen = false;
};

// A popup of one toolbar's item may hold another toolbar.
std::vector<OpenToolbar>& Open()
{
    static std::vector<OpenToolbar> open;
    return open;
}

// Where an item's width is kept: the window's storage, in the toolbar's id
// scope.
ImGuiID WidthKey(int index)
{
    return ImGui::GetID(reinterpret_cast<const void*>(static_cast<intptr_t>(index) + 1));
}

// Ends the open item and keeps its width for the next frame's wrapping.
void CloseItem(OpenToolbar& toolbar)
{
    if (!toolbar.itemOpen)
        return;
    ImGui::EndGroup();
    toolbar.itemOpen = false;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float width = max.x - min.x;
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID key = WidthKey(toolbar.index);
    if (storage->GetFloat(key, -1.0f) != width) {
        storage->SetFloat(key, width);
        RequestNextFrame(); // the wrapping may change with it
    }
    toolbar.widths.push_back(width);
    toolbar.rowHeight = std::max(toolbar.rowHeight, max.y - min.y);
    ProbeReportRect("##toolbar_item", toolbar.id.c_str(), min, max);
    toolbar.lastRight = max.x;
    ++toolbar.index;
}

} // namespace

void BeginToolbar(const char* id)
{
    OpenToolbar& toolbar = Open().emplace_back();
    toolbar.id = id;
    toolbar.window = CurrentWindowId();
    toolbar.left = ImGui::GetCursorScreenPos().x;
    toolbar.rightEdge = toolbar.left + ImGui::GetContentRegionAvail().x;
    ImGui::PushID(id);
    ImGui::BeginGroup();
}

void BeginToolbarRow(const char* id)
{
    BeginToolbar(id);
    Open().back().rightEdge = FLT_MAX;
    Open().back().wraps = false;
}

void ToolbarItem()
{
    OpenToolbar& toolbar = Open().back();
    CloseItem(toolbar);
    if (toolbar.index > 0) {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const float width = ImGui::GetStateStorage()->GetFloat(WidthKey(toolbar.index), 0.0f);
        if (toolbar.lastRight + spacing + width <= toolbar.rightEdge + 0.5f)
            ImGui::SameLine(0.0f, spacing);
    }
    ImGui::BeginGroup();
    toolbar.itemOpen = true;
}

void EndToolbar()
{
    OpenToolbar& toolbar = Open().back();
    CloseItem(toolbar);
    // Where the window is narrower the items wrap into more rows: the
    // layout needs to know, whatever the width now.
    if (toolbar.wraps)
        NoteCurrentWindowWrappingRow({std::move(toolbar.widths), ImGui::GetStyle().ItemSpacing.x,
                                      CurrentRootWindowWidth() - (toolbar.rightEdge - toolbar.left),
                                      toolbar.rowHeight + ImGui::GetStyle().ItemSpacing.y});
    Open().pop_back();
    ImGui::EndGroup();
    ImGui::PopID();
}

bool ToolbarCaptionsDropped()
{
    // Below this height (at a 16 px font) Routing, MIDI Ports and the
    // keyboard fit side by side only without their toolbars' captions.
    constexpr float kCaptionsHeight = 760.0f;
    return !Open().empty() && Open().back().window == CurrentWindowId() &&
           ImGui::GetIO().DisplaySize.y < kCaptionsHeight * UiScaleFactor();
}
