// What persistence costs the UI thread: the per-frame document hash and undo
// check, writing and reading a large routes file, and numbering the modifiers
// of a list read from a file.
#include <benchmark/benchmark.h>

#include "bench/heavy_routes.h"
#include "model/routes_document.h"
#include "model/routes_file.h"
#include "model/undo.h"

namespace {

void FillDocument(RoutesDocument& document, int count)
{
    document.routes = HeavyRoutes(count);
}

void BM_FrameHashAndUndoCheck(benchmark::State& state)
{
    FillDocument(GetRoutesDocument(), static_cast<int>(state.range(0)));
    GetRoutesUndoHistory() = RoutesUndoHistory{};
    int64_t now = 1000;
    for (auto _ : state) {
        uint64_t hash = HashRoutesDocument();
        RecordRoutesUndoStep(hash, now += 16);
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_FrameHashAndUndoCheck)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// What the frame loop does while nothing changes: the content is compared
// with what was hashed last, and the last hash is reused.
void BM_FrameHashUnchangedDocument(benchmark::State& state)
{
    FillDocument(GetRoutesDocument(), static_cast<int>(state.range(0)));
    GetRoutesUndoHistory() = RoutesUndoHistory{};
    int64_t now = 1000;
    for (auto _ : state) {
        uint64_t hash = FrameHashRoutesDocument(GetRoutesDocument());
        RecordRoutesUndoStep(hash, now += 16);
        benchmark::DoNotOptimize(hash);
    }
}
BENCHMARK(BM_FrameHashUnchangedDocument)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_WriteRoutesFileText(benchmark::State& state)
{
    RoutesDocument document;
    FillDocument(document, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string text = RoutesFileText(document);
        benchmark::DoNotOptimize(text.data());
        state.counters["bytes"] = static_cast<double>(text.size());
    }
}
BENCHMARK(BM_WriteRoutesFileText)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ReadRoutesFileText(benchmark::State& state)
{
    RoutesDocument document;
    FillDocument(document, static_cast<int>(state.range(0)));
    std::string text = RoutesFileText(document);
    for (auto _ : state) {
        RoutesFileContent content;
        std::string error;
        bool ok = ReadRoutesFileText(text, false, false, content, error);
        benchmark::DoNotOptimize(ok);
    }
}
BENCHMARK(BM_ReadRoutesFileText)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// A list read from a file whose modifiers carry no numbers (every one needs
// the smallest free number) or all the same number.
void BM_AssignUniqueModifierNumbers(benchmark::State& state)
{
    std::vector<Modifier> list(static_cast<size_t>(state.range(0)));
    const uint32_t start = static_cast<uint32_t>(state.range(1));
    for (auto _ : state) {
        for (Modifier& modifier : list)
            modifier.number = start;
        AssignUniqueModifierNumbers(list);
        benchmark::DoNotOptimize(list.back().number);
    }
}
BENCHMARK(BM_AssignUniqueModifierNumbers)
    ->ArgsProduct({{500, 1000, 2000, 4000}, {0, 1}})
    ->ArgNames({"modifiers", "number"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
