// What a plug-in command costs the UI thread, one change per 16 ms frame as
// while a knob is dragged in a plug-in's modifier editor: written and synced
// to disk on the spot, or handed to the command writer. The files go to
// $TARNWICK_BENCH_DIR (default: ./vst-command-bench, so the disk under the
// build folder is measured, not a tmpfs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/app_info.h"
#include "model/modifier_json.h"
#include "model/vst_bridge_files.h"
#include "model/vst_command_writer.h"

namespace {

const std::string kInstance = "ab-12";

void PrepareBridge()
{
    const char* dir = std::getenv("TARNWICK_BENCH_DIR");
    std::filesystem::path base = std::filesystem::absolute(dir ? dir : "vst-command-bench");
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    std::filesystem::path instances = GetVst3DataDirectory() / "instances";
    std::filesystem::create_directories(instances);
    nlohmann::json file{{"instanceId", kInstance}, {"version", kAppVersion},          {"name", "Router"},
                        {"revision", 1},           {"modifiers", nlohmann::json::array()},
                        {"processors", nlohmann::json::array()}, {"heartbeatMs", 0}};
    std::ofstream(instances / (kInstance + ".json")) << file.dump();
}

// Eight modifiers, the knob's value in the first.
nlohmann::json Modifiers(int value)
{
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < 8; ++i) {
        Modifier modifier;
        modifier.transpose = static_cast<int8_t>(i == 0 ? value % 48 : i);
        nlohmann::json j;
        to_json(j, modifier);
        list.push_back(std::move(j));
    }
    return list;
}

template <typename Send> void FramesWithAChangeEach(benchmark::State& state, Send send)
{
    PrepareBridge();
    std::vector<double> costs;
    uint64_t revision = 1;
    for (auto _ : state) {
        nlohmann::json modifiers = Modifiers(static_cast<int>(revision));
        auto start = std::chrono::steady_clock::now();
        bool sent = send(++revision, std::move(modifiers));
        std::chrono::duration<double> cost = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(cost.count());
        costs.push_back(cost.count() * 1e3);
        benchmark::DoNotOptimize(sent);
        std::this_thread::sleep_until(start + std::chrono::milliseconds(16));
    }
    FlushVstInstanceCommands();
    std::sort(costs.begin(), costs.end());
    auto at = [&](double q) { return costs[std::min(costs.size() - 1, static_cast<size_t>(q * costs.size()))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = costs.back();
}

void BM_CommandWrittenOnTheUiThread(benchmark::State& state)
{
    FramesWithAChangeEach(state, [](uint64_t revision, nlohmann::json modifiers) {
        return SendVstInstanceCommand(kInstance, revision, modifiers, nlohmann::json::array());
    });
}
BENCHMARK(BM_CommandWrittenOnTheUiThread)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_CommandQueuedForTheWriter(benchmark::State& state)
{
    FramesWithAChangeEach(state, [](uint64_t revision, nlohmann::json modifiers) {
        return QueueVstInstanceCommand(kInstance, revision, std::move(modifiers), nlohmann::json::array());
    });
    StopVstCommandWriter();
}
BENCHMARK(BM_CommandQueuedForTheWriter)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
