/*
 * Keeps one probe object for the process and, while it is enabled, appends reported items and
 * tooltips to it. An item and a tooltip are paired by the library's item id and the exact
 * rectangle, whichever of the two is reported first, so a tooltip ends up on its item either way.
 */
#include "ui/ui_probe.h"

#include "ui/imgui_compat.h"

namespace {

bool SameItem(uint32_t imguiId, ImVec2 min, ImVec2 max, const ProbeItem& item)
{
    // Exact float comparison works because both sides copy rectangles from the same frame.
    return imguiId == item.imguiId && min.x == item.min.x && min.y == item.min.y && max.x == item.max.x &&
           max.y == item.max.y;
}

// What of the window the item could be seen in.
void SetClip(ProbeItem& item)
{
    // Reads the clip rectangle of the current window, so this must run while the item's window is
    // still current.
    const ImDrawList* draw = ImGui::GetWindowDrawList();
    item.clipMin = draw->GetClipRectMin();
    item.clipMax = draw->GetClipRectMax();
}

} // namespace

UiProbe& Probe()
{
    static UiProbe probe;
    return probe;
}

void ProbeReport(const char* id, const char* label)
{
    UiProbe& probe = Probe();
    if (!probe.enabled)
        return;
    ProbeItem item;
    item.id = id ? id : "";
    item.label = label ? label : "";
    item.imguiId = LastItemId();
    item.min = ImGui::GetItemRectMin();
    item.max = ImGui::GetItemRectMax();
    SetClip(item);
    // A tooltip given before the report still belongs to the item.
    for (auto it = probe.tooltips.rbegin(); it != probe.tooltips.rend(); ++it)
        if (SameItem(it->imguiId, it->min, it->max, item)) {
            item.tooltip = it->text;
            break;
        }
    probe.items.push_back(std::move(item));
}

void ProbeReportRect(const char* id, const char* label, ImVec2 min, ImVec2 max, const char* tooltip)
{
    UiProbe& probe = Probe();
    if (!probe.enabled)
        return;
    ProbeItem item;
    item.id = id ? id : "";
    item.label = label ? label : "";
    item.min = min;
    item.max = max;
    SetClip(item);
    if (tooltip) {
        item.tooltip = tooltip;
        probe.tooltips.push_back({0, min, max, tooltip});
    }
    probe.items.push_back(std::move(item));
}

void ProbeReportTooltip(const char* text)
{
    UiProbe& probe = Probe();
    if (!probe.enabled)
        return;
    ProbeTooltip tooltip{LastItemId(), ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), text ? text : ""};
    // Attach it to the newest reported item that is the last item.
    for (auto it = probe.items.rbegin(); it != probe.items.rend(); ++it)
        if (SameItem(tooltip.imguiId, tooltip.min, tooltip.max, *it)) {
            it->tooltip = tooltip.text;
            break;
        }
    // The tooltip is also kept in the list, so a ProbeReport that comes later for the same item
    // still picks it up.
    probe.tooltips.push_back(std::move(tooltip));
}

const ProbeItem* FindProbeItem(const std::string& id)
{
    const UiProbe& probe = Probe();
    // Searches newest first, so an id reported twice in a frame gives the later item. The pointer
    // lasts only until the next report, because push_back may reallocate the vector.
    for (auto it = probe.items.rbegin(); it != probe.items.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}
