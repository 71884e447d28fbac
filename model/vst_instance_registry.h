#pragma once
// The live list of plug-in instances, refreshed from their files every 500 ms
// in drawn frames. An instance whose file vanishes or goes stale stays listed
// with its last data for up to 2 s, so a file caught mid-rewrite does not make
// its windows blink shut.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/vst_bridge_files.h"

struct VstInstanceRegistry {
    std::vector<VstInstance> instances; // scan order, then those in their grace period
    uint64_t lastPollMs = 0;            // steady clock; 0 before the first poll
    std::unordered_map<std::string, uint64_t> lastSeenMs;
};

VstInstanceRegistry& GetVstInstanceRegistry();

// Polls when more than 499 ms have passed since the last poll (the first call
// polls at once); logs instances that come and go at DEBUG level.
void PollVstInstances();
// The same with the clock and the scan given, for tests.
void PollVstInstances(VstInstanceRegistry& registry, uint64_t nowMs,
                      const std::function<std::vector<VstInstance>()>& scan);

// "<host> - <track>", the track being "<name> #<first 8 of the id>" when the
// host gave none; control characters removed, as the names are another
// program's.
std::string GetVstInstanceDisplayName(const VstInstance& instance);

// The instance's modifier or processor count, and how many are active ("active"
// missing counts as true).
struct VstListCounts {
    size_t count = 0;
    size_t active = 0;
};
VstListCounts CountActiveEntries(const nlohmann::json& list);
