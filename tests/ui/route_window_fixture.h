#pragma once
// Shared set-up of the route window tests: a clean document, editor state
// and port list, routes with small fixed ids, and finding one row's items
// among the probe's records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/localisation.h"
#include "engine/route_runtime_state.h"
#include "model/editor_state.h"
#include "model/port.h"
#include "model/routes_document.h"
#include "support/test_ports.h"
#include "ui/editors/routing_window.h"
#include "ui/ui_probe.h"
#include "widget_window.h"

inline Route MakeTestRoute(uint64_t id, std::string name)
{
    Route route;
    route.uniqueId = id;
    route.name = std::move(name);
    return route;
}

// Every probe record of the id in the last frame, in drawing order.
inline std::vector<const ProbeItem*> ProbeItems(const std::string& id)
{
    std::vector<const ProbeItem*> found;
    for (const ProbeItem& item : Probe().items)
        if (item.id == id)
            found.push_back(&item);
    return found;
}

inline std::vector<std::string> ProbeLabels(const std::string& id)
{
    std::vector<std::string> labels;
    for (const ProbeItem* item : ProbeItems(id))
        labels.push_back(item->label);
    return labels;
}

// The centre of the n-th record of the id (a knob's "<id>/face").
inline ImVec2 ProbeCentre(const std::string& id, size_t n = 0)
{
    const std::vector<const ProbeItem*> items = ProbeItems(id);
    EXPECT_LT(n, items.size()) << id;
    if (n >= items.size())
        return ImVec2(-100, -100);
    return Centre(items[n]->min, items[n]->max);
}

class RouteWindowTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ReplaceTranslations({}); // texts are compared as their keys
        GetEditorState() = EditorState{};
        RoutesDocument& document = GetRoutesDocument();
        document.routes.clear();
        document.savedRouteHashes.clear();
        document.savedHash = ~uint64_t{0};
        document.internalClockBpm = 120;
        MasterPortList.clear();
        RouteRuntimeStates().clear();
        Midi::PublishRouteUiState();
        RoutingWindow() = RoutingWindowState{}; // its filter is the whole program's
    }
};
