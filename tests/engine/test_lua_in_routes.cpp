// Lua modifiers as routes run them: a state per place in each chain, shared
// time budgets, switching off a script that keeps running over its limits,
// and the memory cap of all states together.
#include "engine_fixture.h"

#include <chrono>
#include <thread>

#include "engine/lua_script.h"
#include "engine/route_processing.h"
#include "midi/log_capture.h"

using namespace EngineTest;

namespace {

constexpr uint64_t kIn = 100;
constexpr uint64_t kInHash = 0xC10C;
constexpr uint64_t kOut = 201;
constexpr uint64_t kAll = ~uint64_t{0};

std::vector<Port> Ports()
{
    Port in = InputPort(kIn, kInHash);
    in.name = "Keys";
    Port out = OutputPort(kOut);
    out.name = "Synth";
    return {in, out};
}

Modifier Script(const std::string& text, uint32_t number = 1)
{
    Modifier m;
    m.type = ModifierType::Lua;
    m.luaScript = text;
    m.number = number;
    return m;
}

// Sends a note-on and returns the notes that left, route by route in order.
std::vector<std::pair<uint64_t, int>> PlayNote(uint8_t note)
{
    Midi::ProcessMidiEvent(
        {kInHash, {Midi1Words(MidiStatus_NoteOn, 0, note, 100), 0, 1}, kAll, true, {0, 0, &RecordingCallback}});
    std::vector<std::pair<uint64_t, int>> notes;
    for (const Sent& s : TakeSent())
        notes.emplace_back(s.routeId, UmpData1(s.Word0()));
    return notes;
}

const std::string kEndless = "function onNoteOn(n, v, c) while true do end end";

struct LuaInRoutesTest : EngineFixture {
    void SetUp() override
    {
        EngineFixture::SetUp();
        ClearLuaScriptCache();
        log.Clear();
    }
    void TearDown() override
    {
        ClearLuaScriptCache();
        EngineFixture::TearDown();
    }
    LogCapture log;
};

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TEST_F(LuaInRoutesTest, EachPlaceInEachChainKeepsItsOwnState)
{
    // One modifier id in two lists of a route (a modifiers preset applied to
    // both), with different texts; and the same text on a second route.
    const std::string addCount = "count = 0\nfunction onNoteOn(n, v, c) count = count + 1 return n + count, v, c end";
    const std::string addTenCounts =
        "count = 0\nfunction onNoteOn(n, v, c) count = count + 1 return n + 10 * count, v, c end";
    Modifier onInput = Script(addCount);
    Modifier onRoute = Script(addTenCounts);
    onRoute.uniqueId = onInput.uniqueId;
    Route first = MakeRoute(1, {kIn}, {kOut});
    first.inputModifiers[kIn] = {onInput};
    first.modifiers = {onRoute};
    Route second = MakeRoute(2, {kIn}, {kOut});
    second.modifiers = {onInput};
    Publish(Ports(), {first, second});

    using Notes = std::vector<std::pair<uint64_t, int>>;
    // Each script counts its own calls: 1 + 10, 2 + 20, 3 + 30 on the first route.
    EXPECT_EQ(PlayNote(40), (Notes{{1, 51}, {2, 41}}));
    EXPECT_EQ(PlayNote(40), (Notes{{1, 62}, {2, 42}}));
    EXPECT_EQ(PlayNote(40), (Notes{{1, 73}, {2, 43}}));
}

TEST_F(LuaInRoutesTest, AScriptThatKeepsRunningOverItsLimitsIsSwitchedOffWithOneError)
{
    struct Case {
        LuaScriptList list;
        std::string message;
    };
    const std::string rest = ": the Lua script of modifier 4 kept running over its time or memory limit and is "
                             "switched off until its text changes or Tarnwick restarts.";
    const Case cases[] = {
        {LuaScriptList::Route, "Route \"Lead\"" + rest},
        {LuaScriptList::InputPort, "Route \"Lead\", modifiers of input \"Keys\"" + rest},
        {LuaScriptList::OutputPort, "Route \"Lead\", modifiers of output \"Synth\"" + rest},
    };
    for (const Case& c : cases) {
        ClearLuaScriptCache();
        log.Clear();
        Modifier transpose;
        transpose.type = ModifierType::Transpose;
        transpose.transpose = 12;
        std::vector<Modifier> list = {transpose, Script(kEndless, 4)};
        Route lead = MakeRoute(1, {kIn}, {kOut});
        lead.name = "Lead";
        if (c.list == LuaScriptList::Route)
            lead.modifiers = list;
        else if (c.list == LuaScriptList::InputPort)
            lead.inputModifiers[kIn] = list;
        else
            lead.outputModifiers[kOut] = list;
        Route plain = MakeRoute(2, {kIn}, {kOut});
        plain.modifiers = {transpose};
        Publish(Ports(), {lead, plain});

        for (int i = 0; i < 8; ++i) {
            // The stuck script leaves the message as the transpose made it.
            EXPECT_EQ(PlayNote(60), (std::vector<std::pair<uint64_t, int>>{{1, 72}, {2, 72}}));
            EXPECT_EQ(log.CountPrefix(ERROR, "Route"), i < kLuaStrikesToSwitchOff - 1 ? 0 : 1) << i;
        }
        EXPECT_EQ(log.Count(ERROR, c.message), 1) << c.message;

        const uint64_t port = c.list == LuaScriptList::InputPort ? kIn : c.list == LuaScriptList::OutputPort ? kOut : 0;
        const LuaScriptState& state = *ThreadLuaScriptCache().at(LuaScriptPlace{1, port, c.list, 1});
        EXPECT_TRUE(state.switchedOff);
        EXPECT_EQ(state.state, nullptr); // its memory is given back

        // A new text is a new script: it runs.
        list[1].luaScript = "function onNoteOn(n, v, c) return n + 1, v, c end";
        if (c.list == LuaScriptList::Route)
            lead.modifiers = list;
        else if (c.list == LuaScriptList::InputPort)
            lead.inputModifiers[kIn] = list;
        else
            lead.outputModifiers[kOut] = list;
        Publish(Ports(), {lead, plain});
        EXPECT_EQ(PlayNote(60), (std::vector<std::pair<uint64_t, int>>{{1, 73}, {2, 72}}));
    }
}

TEST_F(LuaInRoutesTest, ScriptsWaitWhenTheMessageOrTheRouteHasNoTimeLeft)
{
    const std::string addOne = "function onNoteOn(n, v, c) return n + 1, v, c end";
    const uint64_t id = Modifier().uniqueId;
    auto run = [&](LuaMessageBudget& budget) {
        const LuaCallSite site{{7, 0, LuaScriptList::Route, 0}, "Route", 1, &budget};
        uint8_t note = 60;
        uint8_t channel = 0;
        double velocity = 100;
        ApplyLuaModifier(&site, id, addOne, 1, true, nullptr, nullptr, velocity, note, channel, nullptr);
        return note;
    };
    const int64_t messageBudget = std::chrono::nanoseconds(kLuaMessageTimeBudget).count();
    const int64_t routeBudget = std::chrono::nanoseconds(kLuaRouteTimeBudgetPerSecond).count();

    LuaMessageBudget spent{messageBudget, nullptr};
    EXPECT_EQ(run(spent), 60);

    LuaRouteBudget route{NowNs() - 500'000'000, routeBudget};
    LuaMessageBudget fresh{0, &route};
    EXPECT_EQ(run(fresh), 60);
    EXPECT_EQ(fresh.spentNs, 0);

    // The route's next second starts with the whole budget again.
    route.windowStartNs = NowNs() - 1'500'000'000;
    EXPECT_EQ(run(fresh), 61);
    EXPECT_GT(route.spentNs, 0);
    EXPECT_LT(route.spentNs, routeBudget);
    EXPECT_EQ(route.spentNs, fresh.spentNs);
}

TEST_F(LuaInRoutesTest, ACallStoppedBecauseOthersSpentTheTimeIsNoStrike)
{
    // Each call would run far past 200 us; the message has only that left.
    // The hook looks every hundred instructions, and a look that finds both
    // budgets spent counts as the script's own trip, so those hundred must
    // stay far below the call's own 10 ms on a loaded machine under a
    // sanitizer too: a search through a long string allocates nothing.
    const std::string slow = "local s = string.rep('x', 50000)\n"
                             "function onNoteOn(n, v, c) while true do s:find('y', 1, true) end end";
    const uint64_t id = Modifier().uniqueId;
    const LuaScriptPlace place{9, 0, LuaScriptList::Route, 0};
    for (int i = 0; i < 2 * kLuaStrikesToSwitchOff; ++i) {
        LuaMessageBudget budget{std::chrono::nanoseconds(kLuaMessageTimeBudget).count() - 200'000, nullptr};
        const LuaCallSite site{place, "Route", 1, &budget};
        uint8_t note = 60;
        uint8_t channel = 0;
        double velocity = 100;
        ApplyLuaModifier(&site, id, slow, 1, true, nullptr, nullptr, velocity, note, channel, nullptr);
        EXPECT_EQ(note, 60);
    }
    const LuaScriptState& state = *ThreadLuaScriptCache().at(place);
    EXPECT_FALSE(state.switchedOff);
    EXPECT_EQ(state.strikes, 0);
    EXPECT_EQ(log.CountPrefix(ERROR, "Route"), 0);
}

TEST_F(LuaInRoutesTest, AllStatesTogetherStayUnderTheirCap)
{
    const uint64_t before = LuaTotalBytesInUse();
    // Building the string takes twice its size for a moment: 450 kB fit under one state's cap.
    const std::string holdsMemory =
        "big = string.rep('x', 450000)\nfunction onNoteOn(n, v, c) return n + 1, v, c end";
    const int scripts = static_cast<int>(kLuaTotalMemoryLimit / 450000) + 10;
    int ran = 0;
    uint64_t most = 0;
    std::thread([&] {
        for (int i = 0; i < scripts; ++i) {
            uint8_t note = 60;
            uint8_t channel = 0;
            double velocity = 100;
            ApplyLuaModifier(nullptr, Modifier().uniqueId, holdsMemory, 1, true, nullptr, nullptr, velocity, note,
                             channel, nullptr);
            ran += note == 61;
            most = std::max(most, LuaTotalBytesInUse());
        }
    }).join();
    EXPECT_LE(most, kLuaTotalMemoryLimit);
    EXPECT_LT(ran, scripts);
    EXPECT_GT(ran, scripts / 2);
    // The thread's states are closed when it ends, and their bytes counted off.
    EXPECT_EQ(LuaTotalBytesInUse(), before);
}
