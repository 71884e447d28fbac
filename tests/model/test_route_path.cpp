// The path diagram's geometry, flow and flash, apart from drawing.
#include <gtest/gtest.h>

#include "model/port.h"
#include "model/route_path.h"
#include "support/test_ports.h"

namespace {

// Ports 1 and 2 are sources and 3 is a destination; port 4 is a destination created unavailable,
// which is why it never lights below. Each anchor holds a port id, then an x and a y.
struct RoutePathTest : ::testing::Test {
    void SetUp() override
    {
        MasterPortList = {MakeTestPort(1, PortDirection_Source), MakeTestPort(2, PortDirection_Source),
                          MakeTestPort(3, PortDirection_Destination), MakeTestPort(4, PortDirection_Destination, false)};
        route.inputs = {1, 2};
        route.outputs = {3, 4};
    }
    // The port list is global, so it is emptied after each test.
    void TearDown() override { MasterPortList.clear(); }
    Route route;
    std::vector<RoutePathAnchor> in{{1, 10, 0}, {2, 10, 100}};
    std::vector<RoutePathAnchor> out{{3, 200, 20}, {4, 200, 60}};
};

} // namespace

TEST_F(RoutePathTest, HubBetweenTheCentroids)
{
    // The input anchors average to x 10, y 50, and the single output sits at x 200, y 20; the hub
    // lies halfway between them, at x 105 and y 35.
    const RoutePathPoint hub = ComputeRoutePathHub(in, {{3, 200, 20}});
    EXPECT_FLOAT_EQ(hub.y, 35.0f);
    EXPECT_FLOAT_EQ(hub.x, 105.0f);
}

TEST_F(RoutePathTest, FlowAndLitPorts)
{
    struct Case {
        const char* what;
        bool enabled;
        std::vector<uint64_t> mutedIn, mutedOut;
        bool flowIn, flowOut;
        bool lit1, lit2, lit3, lit4;
    };
    // Port 4 is unavailable, which leaves 3 as the only usable output, so muting 3 stops flowOut
    // and no port lights. With input 1 muted, port 2 still carries the flow. With both inputs
    // muted, flowIn stops, and although flowOut stays true no port lights.
    const Case cases[] = {
        {"open route", true, {}, {}, true, true, true, true, true, false},
        {"disabled: nothing flows", false, {}, {}, false, false, false, false, false, false},
        {"the only usable output muted", true, {}, {3}, true, false, false, false, false, false},
        {"one input muted", true, {1}, {}, true, true, false, true, true, false},
        {"every input muted", true, {1, 2}, {}, false, true, false, false, false, false},
    };
    for (const Case& c : cases) {
        route.enabled = c.enabled;
        route.mutedInputs = c.mutedIn;
        route.mutedOutputs = c.mutedOut;
        const RoutePathFlow flow = ComputeRoutePathFlow(route, in, out);
        EXPECT_EQ(flow.flowIn, c.flowIn) << c.what;
        EXPECT_EQ(flow.flowOut, c.flowOut) << c.what;
        EXPECT_EQ(IsRoutePathPortLit(route, flow, 1, true), c.lit1) << c.what;
        EXPECT_EQ(IsRoutePathPortLit(route, flow, 2, true), c.lit2) << c.what;
        EXPECT_EQ(IsRoutePathPortLit(route, flow, 3, false), c.lit3) << c.what;
        EXPECT_EQ(IsRoutePathPortLit(route, flow, 4, false), c.lit4) << c.what << " (unavailable)";
    }
    EXPECT_FALSE(IsRoutePathPortLit(route, {true, true}, 99, true)) << "a missing port is never lit";
}

TEST_F(RoutePathTest, FlashFadesOver500Ms)
{
    struct Case {
        uint64_t activity, now;
        float expected;
    };
    // The flash is full at the activity time, half at 250 ms and gone from 500 ms on; an activity
    // of 0, or one later than now, gives no flash.
    const Case cases[] = {
        {1000, 1000, 1.0f}, {1000, 1250, 0.5f}, {1000, 1500, 0.0f}, {1000, 1100, 1.0f - (3 - 0.4f) * 0.04f},
        {1000, 1600, 0.0f}, {0, 100, 0.0f},     {2000, 1000, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RoutePathFlash(c.activity, c.now), c.expected, 1e-5f) << c.activity << " " << c.now;
}
