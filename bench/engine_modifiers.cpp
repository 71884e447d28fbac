// The modifier chain alone, without queue or worker: what one message costs
// for the common chains, a point curve, and a Lua modifier.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/modifier_chain.h"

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

void BM_ChainCurveScaleTranspose(benchmark::State& state) { RunNotes(state, CurveScaleTranspose()); }
void BM_ChainCalibratedCurveAkima(benchmark::State& state) { RunNotes(state, CalibratedCurve()); }
void BM_ChainLuaDefaultScript(benchmark::State& state) { RunNotes(state, LuaDefault()); }

} // namespace

BENCHMARK(BM_ChainCurveScaleTranspose);
BENCHMARK(BM_ChainCalibratedCurveAkima);
BENCHMARK(BM_ChainLuaDefaultScript);

BENCHMARK_MAIN();
