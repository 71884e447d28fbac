#include "ui/ui_probe.h"

#include "ui/imgui_compat.h"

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
    // A tooltip given before the report still belongs to the item.
    if (item.imguiId != 0)
        for (auto it = probe.tooltips.rbegin(); it != probe.tooltips.rend(); ++it)
            if (it->imguiId == item.imguiId) {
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
    if (tooltip) {
        item.tooltip = tooltip;
        probe.tooltips.push_back({0, tooltip});
    }
    probe.items.push_back(std::move(item));
}

void ProbeReportTooltip(const char* text)
{
    UiProbe& probe = Probe();
    if (!probe.enabled)
        return;
    uint32_t itemId = LastItemId();
    probe.tooltips.push_back({itemId, text ? text : ""});
    // Attach it to the newest reported item that is the last item.
    if (itemId != 0)
        for (auto it = probe.items.rbegin(); it != probe.items.rend(); ++it)
            if (it->imguiId == itemId) {
                it->tooltip = text ? text : "";
                break;
            }
}

const ProbeItem* FindProbeItem(const std::string& id)
{
    const UiProbe& probe = Probe();
    for (auto it = probe.items.rbegin(); it != probe.items.rend(); ++it)
        if (it->id == id)
            return &*it;
    return nullptr;
}
