#pragma once
// Grouped preset load popups: a knob button that rescans its kind and opens a
// filtered list grouped by the presets' groups, each row with the preset's
// icon in its colour. Choosing a row loads the preset into the target and
// copies its name and metadata into the kind's save form (preset_save_form.h).
// UI thread only; nothing is shown to the user on a failed load (it is logged
// and the target stays as it was).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/filtered_popup_item.h"
#include "model/route.h"

// The rule every grouped load popup follows, for a kind of one's own (the
// arpeggiator preset bar uses it with its own lists):
//   DrawGroupedPresetPopup({"arpeggiator_presets", "processor.load_preset", "processor.no_presets_available",
//                           Tr("routing.load_preset_label"), {}},
//                          filter, rescan, items, [&](const std::string& name) { ... });
// `rescan` runs on the button's click before the popup opens and must refill
// `items` (the same vector object); `choose` runs with the chosen name.
struct GroupedPresetPopupArgs {
    const char* idScope = "";
    const char* tooltipKey = "";      // also the caption when `caption` is empty
    const char* emptyKey = "";        // shown when the kind has no preset
    std::string_view caption;
    std::string_view selectedName;    // the row shown as selected (empty: none)
};
void DrawGroupedPresetPopup(const GroupedPresetPopupArgs& args, char* filter, const std::function<void()>& rescan,
                            const std::vector<FilteredPopupItem>& items,
                            const std::function<void(const std::string&)>& choose);

// The modifier editor's load popup (id scope "modifier_presets"): the chosen
// modifiers preset replaces `target`, numbered uniquely; a missing or
// unreadable file leaves `target` as it was.
void DrawModifierPresetsPopup(const char* tooltipKey, const char* emptyKey, std::string_view caption,
                              std::string_view selectedName, std::vector<Modifier>& target);

// The route configuration window's load popup (id scope "route_presets"):
// the chosen route preset replaces `target`, which keeps its unique id; its
// modifiers get new ids, its processors keep the file's. A missing or
// unreadable file leaves `target` as it was. The save form's name becomes
// the route's name as it now is.
void DrawRoutePresetPopup(const char* tooltipKey, const char* emptyKey, std::string_view caption,
                          std::string_view selectedName, Route& target);
