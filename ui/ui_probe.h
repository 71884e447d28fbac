#pragma once
// A record of what the program's own widgets drew in a frame (id, label,
// rectangle, tooltip), always compiled and switched on only by tests, which
// find items and read their tooltips in it instead of scanning pixels.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

struct ProbeItem {
    std::string id;        // the widget's own stable id, e.g. "##route_enabled"
    std::string label;     // the text shown (a locale key when no locale is loaded)
    uint32_t imguiId = 0;  // the GUI library's id of the item (0 for plain text)
    ImVec2 min;
    ImVec2 max;
    ImVec2 clipMin;        // the part of its window it could be seen in
    ImVec2 clipMax;        // (the clip rectangle it was drawn with)
    std::string tooltip;   // the last tooltip shown for it in the frame
};

struct ProbeTooltip {
    uint32_t imguiId = 0;  // the item it belongs to (0 when it has no id)
    ImVec2 min;            // and that item's rectangle, which tells items
    ImVec2 max;            // without an id apart
    std::string text;
};

struct UiProbe {
    bool enabled = false;
    std::vector<ProbeItem> items;        // in drawing order
    std::vector<ProbeTooltip> tooltips;  // every tooltip shown, in order
};

// UI thread only. Tests clear it before each frame they inspect.
UiProbe& Probe();

// Records the last submitted item under id and label; nothing while the
// probe is off.
void ProbeReport(const char* id, const char* label);
// Records a drawn area that is not an item (a title-bar icon, a toast).
void ProbeReportRect(const char* id, const char* label, ImVec2 min, ImVec2 max, const char* tooltip = nullptr);
// Records a tooltip shown for the last item; ItemTooltip calls it.
void ProbeReportTooltip(const char* text);

// The last item reported under id in the frame, or null.
const ProbeItem* FindProbeItem(const std::string& id);
