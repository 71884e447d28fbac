// The modifier chain alone, without queue or worker: what one message costs
// for the common chains, a point curve, and a Lua modifier; and how long one
// note can be held up by stuck scripts.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/modifier_chain.h"
#include "model/route.h"

namespace {

Modifier Make(ModifierType type)
{
    Modifier m;
    m.type = type;
    return m;
}

std::vector<Modifier> CurveScaleTranspose()
{
    Modifier velocity = Make(ModifierType::VelocityCurve);
    velocity.curveType = CurveType::Sigmoid;
    velocity.curveStrength = 10;
    Modifier scale = Make(ModifierType::Scale);
    scale.scaleType = 1;
    scale.scaleRoot = 2;
    Modifier transpose = Make(ModifierType::Transpose);
    transpose.transpose = -5;
    return {velocity, scale, transpose};
}

std::vector<Modifier> CalibratedCurve()
{
    Modifier m = Make(ModifierType::VelocityCurve);
    m.curveType = CurveType::CalibrationAdvanced;
    m.curvePoints = {{5, 9}, {30, 28}, {45, 50}, {60, 66}, {75, 80}, {90, 96}, {108, 115}, {127, 127}};
    return {m};
}

std::vector<Modifier> LuaDefault()
{
    Modifier m = Make(ModifierType::Lua);
    m.luaScript = DefaultLuaScript;
    return {m};
}

void RunNotes(benchmark::State& state, const std::vector<Modifier>& chain)
{
    uint64_t i = 0;
    for (auto _ : state) {
        double velocity = 1 + static_cast<double>(i % 127);
        uint8_t note = static_cast<uint8_t>(36 + i % 48);
        uint8_t channel = 0;
        ApplyModifierChain(chain, true, velocity, note, channel, 1, nullptr, nullptr, nullptr, 0xFFF, 0);
        benchmark::DoNotOptimize(velocity);
        benchmark::DoNotOptimize(note);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// The default script as a route runs it: its place, the message's and the
// route's time budgets.
void BM_ChainLuaDefaultScriptInARoute(benchmark::State& state)
{
    Route route;
    route.modifiers = LuaDefault();
    uint64_t i = 0;
    for (auto _ : state) {
        // A new second for every message: the route's budget would otherwise
        // (rightly) stop the scripts of a route this busy.
        LuaRouteBudget routeBudget;
        LuaMessageBudget budget{0, &routeBudget};
        const LuaChainSite site{&route, LuaScriptList::Route, 0, &budget};
        double velocity = 1 + static_cast<double>(i % 127);
        uint8_t note = static_cast<uint8_t>(36 + i % 48);
        uint8_t channel = 0;
        ApplyModifierChain(route.modifiers, true, velocity, note, channel, 1, nullptr, nullptr, nullptr, 0xFFF, 0,
                           &site);
        benchmark::DoNotOptimize(velocity);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// One note through 100 script modifiers that each burn all the time a call
// may take. Arg 1: as a route runs them (a fresh route each time, so no
// script has been switched off yet); arg 0: with the per-call limits alone.
void BM_OneNoteThroughHundredStuckScripts(benchmark::State& state)
{
    const bool inRoute = state.range(0) != 0;
    Modifier stuck = Make(ModifierType::Lua);
    stuck.luaScript = "local s = string.rep('x', 20000)\nfunction onNoteOn(n, v, c) while true do s:upper() end end";
    std::vector<Modifier> chain(100, stuck);
    for (Modifier& m : chain)
        m.uniqueId = Modifier().uniqueId;
    for (auto _ : state) {
        Route route;
        LuaMessageBudget budget;
        const LuaChainSite site{&route, LuaScriptList::Route, 0, &budget};
        double velocity = 100;
        uint8_t note = 60;
        uint8_t channel = 0;
        ApplyModifierChain(chain, true, velocity, note, channel, 1, nullptr, nullptr, nullptr, 0xFFF, 0,
                           inRoute ? &site : nullptr);
        benchmark::DoNotOptimize(note);
    }
}

void BM_ChainCurveScaleTranspose(benchmark::State& state) { RunNotes(state, CurveScaleTranspose()); }
void BM_ChainCalibratedCurveAkima(benchmark::State& state) { RunNotes(state, CalibratedCurve()); }
void BM_ChainLuaDefaultScript(benchmark::State& state) { RunNotes(state, LuaDefault()); }

} // namespace

BENCHMARK(BM_ChainCurveScaleTranspose);
BENCHMARK(BM_ChainCalibratedCurveAkima);
BENCHMARK(BM_ChainLuaDefaultScript);
BENCHMARK(BM_ChainLuaDefaultScriptInARoute);
BENCHMARK(BM_OneNoteThroughHundredStuckScripts)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
