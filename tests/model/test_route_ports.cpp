// The route configuration's port and processor edits and its picker lists.
#include <gtest/gtest.h>

#include "core/localisation.h"
#include "model/port.h"
#include "model/route_ports.h"
#include "support/english_texts.h"
#include "support/test_ports.h"

namespace {

// Keeps the items in order, so the comparisons below also check the order of each picker list.
std::vector<uint64_t> Ids(const std::vector<FilteredPopupItem>& items)
{
    std::vector<uint64_t> ids;
    for (const FilteredPopupItem& item : items)
        ids.push_back(item.id);
    return ids;
}

struct RoutePortsTest : ::testing::Test {
    KeyTexts keys; // texts are compared as their keys
    void SetUp() override
    {
        // The picker and look tests below rely on exactly this set: sources 1 and 6, destinations
        // 2 and 7, and port 3 going both ways.
        MasterPortList = {
            MakeTestPort(1, PortDirection_Source),
            MakeTestPort(2, PortDirection_Destination),
            MakeTestPort(3, PortDirection_Both),
            MakeTestPort(4, PortDirection_Source, true, false),      // disabled
            MakeTestPort(5, PortDirection_Destination, false, true), // unavailable
            MakeTestPort(6, PortDirection_Source),
            MakeTestPort(7, PortDirection_Destination),
        };
    }
    void TearDown() override { MasterPortList.clear(); }
};

} // namespace

TEST_F(RoutePortsTest, NewOutputsGetTheFirstFreeVoiceIndex)
{
    struct Case {
        const char* what;
        std::vector<uint64_t> outputs;
        OutputVoiceIndexMap explicitIndices;
        uint8_t expected;
    };
    // A port's index is its explicit entry when that entry is non-zero, otherwise its 1-based
    // place in outputs, and the new output takes the smallest index none of them holds. Explicit 2
    // and 2 leave 1 free. Explicit 1 for port 10 and place 2 for port 11 leave 3. A zero entry for
    // 10 falls back to place 1, and with 11 at 3, index 2 is free.
    const Case cases[] = {
        {"first output", {}, {}, 1},
        {"positions 1 and 2 give 3", {10, 11}, {}, 3},
        {"explicit 2 and 2 give 1", {10, 11}, {{10, 2}, {11, 2}}, 1},
        {"explicit 1 and position 2 give 3", {10, 11}, {{10, 1}}, 3},
        {"a zero entry counts as the position", {10, 11}, {{10, 0}, {11, 3}}, 2},
    };
    for (const Case& c : cases) {
        Route route;
        route.outputs = c.outputs;
        route.outputVoiceIndices = c.explicitIndices;
        AddRouteOutput(route, 99);
        EXPECT_EQ(route.outputs.back(), 99u) << c.what;
        ASSERT_TRUE(route.outputVoiceIndices.count(99)) << c.what;
        EXPECT_EQ(route.outputVoiceIndices[99], c.expected) << c.what;
    }
}

TEST_F(RoutePortsTest, ReplacingAndRemovingPorts)
{
    Route route;
    route.inputs = {1, 6};
    route.outputs = {2, 7, 3};
    route.outputVoiceIndices[7] = 3;
    route.mutedOutputs = {7};
    // Output 7 gets an explicit index, a mute and a modifier list, so the replace and remove steps
    // below show which of these follow the port.
    route.outputModifiers[7].emplace_back();

    // Explicit index 3 moves to the new port at the same place.
    EXPECT_TRUE(ReplaceRoutePort(route, 7, 50, false));
    EXPECT_EQ(route.outputs, (std::vector<uint64_t>{2, 50, 3}));
    EXPECT_EQ(route.outputVoiceIndices.count(7), 0u);
    EXPECT_EQ(route.outputVoiceIndices.at(50), 3);
    // Without an explicit index the position (3) becomes explicit.
    EXPECT_TRUE(ReplaceRoutePort(route, 3, 51, false));
    EXPECT_EQ(route.outputVoiceIndices.at(51), 3);
    EXPECT_TRUE(ReplaceRoutePort(route, 6, 52, true));
    EXPECT_EQ(route.inputs, (std::vector<uint64_t>{1, 52}));
    EXPECT_FALSE(ReplaceRoutePort(route, 1, 1, true)) << "its own port changes nothing";
    EXPECT_FALSE(ReplaceRoutePort(route, 404, 9, true)) << "a key no longer there";
    EXPECT_EQ(route.inputs, (std::vector<uint64_t>{1, 52}));

    // Removing output 50 also drops its voice index, leaving outputs 2 and 51; a second removal of
    // 50 finds nothing and returns false.
    EXPECT_TRUE(RemoveRoutePort(route, 50, false));
    EXPECT_EQ(route.outputs, (std::vector<uint64_t>{2, 51}));
    EXPECT_EQ(route.outputVoiceIndices.count(50), 0u);
    EXPECT_FALSE(RemoveRoutePort(route, 50, false));
    route.inputModifiers[1].emplace_back();
    // Removing an input leaves its modifier map entry behind, and the earlier replacement of
    // output 7 left its mute entry in place too.
    EXPECT_TRUE(RemoveRoutePort(route, 1, true));
    EXPECT_EQ(route.inputModifiers.count(1), 1u) << "the modifier list stays";
    EXPECT_EQ(route.mutedOutputs, (std::vector<uint64_t>{7})) << "muting stays";
}

TEST_F(RoutePortsTest, MutingTogglesTheFirstOccurrence)
{
    Route route;
    ToggleMutedRoutePort(route, 2, false);
    EXPECT_EQ(route.mutedOutputs, (std::vector<uint64_t>{2}));
    ToggleMutedRoutePort(route, 2, false);
    EXPECT_TRUE(route.mutedOutputs.empty());
    // With port 1 listed twice, one toggle removes only a single copy.
    route.mutedInputs = {1, 1};
    ToggleMutedRoutePort(route, 1, true);
    EXPECT_EQ(route.mutedInputs, (std::vector<uint64_t>{1}));
}

TEST_F(RoutePortsTest, ProcessorsTakeTheirSourceAndMove)
{
    // The source is the first input when there is one, else the first output, else kNoPort, so the
    // three processors get kNoPort, 2 and 6.
    Route route;
    EXPECT_EQ(AddRouteProcessor(route).sourcePortId, kNoPort) << "no ports";
    route.outputs = {2, 7};
    EXPECT_EQ(AddRouteProcessor(route).sourcePortId, 2u) << "only outputs: the first output";
    route.inputs = {6};
    Processor& third = AddRouteProcessor(route);
    EXPECT_EQ(third.sourcePortId, 6u);
    EXPECT_TRUE(third.active);
    EXPECT_EQ(third.settings, ArpeggiatorSettings{});

    // a and b are the first two processors. After the swap, the record at index 1 is the old first
    // one, still with kNoPort, so removing index 1 returns a; an index past the end returns
    // nullopt.
    const uint64_t a = route.processors[0].uniqueId, b = route.processors[1].uniqueId;
    EXPECT_NE(a, b);
    EXPECT_FALSE(MoveRouteProcessor(route, 0, -1));
    EXPECT_FALSE(MoveRouteProcessor(route, 2, +1));
    EXPECT_TRUE(MoveRouteProcessor(route, 0, +1));
    EXPECT_EQ(route.processors[0].uniqueId, b);
    EXPECT_EQ(route.processors[1].uniqueId, a);
    EXPECT_EQ(route.processors[1].sourcePortId, kNoPort) << "the whole record moves";

    EXPECT_EQ(RemoveRouteProcessor(route, 1), a);
    EXPECT_EQ(route.processors.size(), 2u);
    EXPECT_EQ(RemoveRouteProcessor(route, 5), std::nullopt);
}

TEST_F(RoutePortsTest, PickerListsOfferFreeUsablePorts)
{
    Route route;
    route.inputs = {1, 4, 99};
    route.outputs = {2, 5};
    // Add lists offer usable ports of the right direction that the route does not already hold on
    // that side. Inputs 1 and 4 are taken, so 3 and 6 remain; outputs 2 and 5 are taken, leaving 3
    // and 7. Port 3 goes both ways, so it is offered on both sides.
    EXPECT_EQ(Ids(AddRoutePortItems(route, true)), (std::vector<uint64_t>{3, 6}));
    EXPECT_EQ(Ids(AddRoutePortItems(route, false)), (std::vector<uint64_t>{3, 7}));
    // The row's own port even though disabled; never another input.
    EXPECT_EQ(Ids(ReplaceRoutePortItems(route, 4, true)), (std::vector<uint64_t>{3, 4, 6}));
    // A missing port's row offers every free port of its side.
    EXPECT_EQ(Ids(ReplaceRoutePortItems(route, 99, true)), (std::vector<uint64_t>{3, 6}));
    // Output row 5 offers its own unavailable port among the free ones, in master-list order.
    EXPECT_EQ(Ids(ReplaceRoutePortItems(route, 5, false)), (std::vector<uint64_t>{3, 5, 7}));
    // The clock list starts with kNoPort, then lists each usable port that can send, whatever the
    // route holds; disabled port 4 is left out.
    EXPECT_EQ(Ids(ClockInputItems()), (std::vector<uint64_t>{kNoPort, 1, 3, 6}));
    route.outputs = {7, 3, 5, 2};
    // Outputs follow route order. Port 3, which goes both ways, and port 5, an unavailable
    // destination, both drop out.
    EXPECT_EQ(Ids(TriggerOutputItems(route)), (std::vector<uint64_t>{kNoPort, 7, 2})) << "destinations only";
    // Source items list kNoPort, then every input and every output in route order with no
    // usability check. So port 99, which is missing, shows the missing label at index 3, and
    // output 7 at index 4 carries the output prefix.
    const std::vector<FilteredPopupItem> sources = ProcessorSourceItems(route, "I", {0, 1, 0, 1}, "O", {0, 0, 1, 1});
    EXPECT_EQ(Ids(sources), (std::vector<uint64_t>{kNoPort, 1, 4, 99, 7, 3, 5, 2}));
    EXPECT_EQ(sources[3].label, "ports.missing");
    EXPECT_EQ(sources[4].prefix, "O");
}

TEST_F(RoutePortsTest, PortLooksAndLabels)
{
    Route route;
    route.inputModifiers[1].emplace_back();
    route.inputModifiers[1][0].active = false; // a disabled modifier still counts as "has modifiers"
    route.inputModifiers[6] = {};
    // A modifier list with at least one entry marks a usable port as modified. Disabled port 4 and
    // unavailable port 5 look unusable, and 99, absent from the port list, looks missing.
    EXPECT_EQ(GetRoutePortLook(route, 1, true), RoutePortLook::UsableModified);
    EXPECT_EQ(GetRoutePortLook(route, 6, true), RoutePortLook::Usable) << "an empty list";
    EXPECT_EQ(GetRoutePortLook(route, 4, true), RoutePortLook::Unusable);
    EXPECT_EQ(GetRoutePortLook(route, 5, false), RoutePortLook::Unusable);
    EXPECT_EQ(GetRoutePortLook(route, 99, true), RoutePortLook::Missing);
    EXPECT_EQ(RoutePortLabel(99), "ports.missing");
    EXPECT_EQ(RoutePortLabel(6), "Port 6");
}

TEST_F(RoutePortsTest, ClockLabelAndTempo)
{
    // While keys is alive, texts come back as their keys. A clock is flagged when it is missing,
    // disabled or cannot send; port 2 is flagged because it is a destination.
    EXPECT_EQ(GetClockInputLabel(kNoPort).text, "routing.internal_clock");
    EXPECT_FALSE(GetClockInputLabel(kNoPort).flagged);
    EXPECT_TRUE(GetClockInputLabel(404).flagged);
    EXPECT_EQ(GetClockInputLabel(404).text, "ports.missing");
    EXPECT_FALSE(GetClockInputLabel(1).flagged);
    EXPECT_TRUE(GetClockInputLabel(4).flagged) << "disabled";
    EXPECT_TRUE(GetClockInputLabel(2).flagged) << "an output";

    struct Case {
        uint64_t clock;
        uint16_t internal;
        bool measured;
        uint64_t quarterMs;
        const char* text;
    };
    // The measured tempo is 60000 divided by the quarter length in ms, rounded and held between 1
    // and 999. So 333 gives 180.2, shown as 180; 61 gives 983.6, shown as 984; 60 gives 1000, held
    // at 999, and 0 shows 999 too; 120000 gives 0.5, shown as 1. The internal tempo is shown at 20
    // and 120 but not at 19 or 301, and a port clock without a measurement shows dashes.
    const Case cases[] = {
        {kNoPort, 120, false, 500, "120 bpm."},   {kNoPort, 20, false, 500, "20 bpm."},
        {kNoPort, 301, false, 500, "-- bpm."},    {kNoPort, 19, false, 500, "-- bpm."},
        {1, 120, false, 500, "-- bpm."},          {1, 120, true, 333, "180 bpm."},
        {1, 120, true, 0, "999 bpm."},            {1, 120, true, 120001, "1 bpm."},
        {1, 120, true, 120000, "1 bpm."},         {1, 120, true, 60, "999 bpm."},
        {1, 120, true, 61, "984 bpm."},           {1, 120, true, 400, "150 bpm."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RouteTempoText(c.clock, c.internal, c.measured, c.quarterMs), c.text) << c.quarterMs;

    // The line beside the picker: the internal clock with its tempo, a port by its name.
    EnglishTexts english;
    // With english created after keys, the same calls that returned keys above now return English
    // text.
    EXPECT_EQ(ClockLineText(kNoPort, 96), "Internal clock, 96 bpm");
    EXPECT_EQ(GetClockInputLabel(kNoPort).text, "Internal clock");
    EXPECT_EQ(ClockInputItems()[0].label, "Internal clock");
    EXPECT_EQ(ClockLineText(1, 96), "Port 1");
    EXPECT_EQ(ClockLineText(404, 96), "Missing port");
}

TEST_F(RoutePortsTest, TriggerOutputFaceAndLabel)
{
    Route route;
    route.outputs = {7, 2};
    const std::vector<FilteredPopupItem> items = TriggerOutputItems(route);
    // For kNoPort the face is the all-outputs text. A present port shows its id as the face and
    // its name as the label, and once port 2 leaves the route's outputs it shows ? with the
    // missing label.
    EXPECT_EQ(GetTriggerOutputText(items, kNoPort).face, "trigger.output.all");
    EXPECT_EQ(GetTriggerOutputText(items, 2).face, "2");
    EXPECT_EQ(GetTriggerOutputText(items, 2).label, "Port 2");
    route.outputs = {7};
    const TriggerOutputText gone = GetTriggerOutputText(TriggerOutputItems(route), 2);
    EXPECT_EQ(gone.face, "?");
    EXPECT_EQ(gone.label, "ports.missing");
}
