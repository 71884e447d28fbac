/*
 * Each poll replaces the instance list with a fresh scan, then re-appends previously listed
 * instances the scan missed if a scan found them within the last 2000 ms, keeping their old data.
 * lastSeenMs holds, per id, when a scan last found it, and comparing the old and new lists drives
 * the connect and disconnect logs.
 */
#include "model/vst_instance_registry.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "core/localisation.h"
#include "core/log.h"

namespace {

bool ContainsId(const std::vector<VstInstance>& list, const std::string& id, size_t count = SIZE_MAX)
{
    // count limits the search to the first count entries; the default SIZE_MAX searches them all.
    auto end = list.begin() + static_cast<std::ptrdiff_t>(std::min(count, list.size()));
    return std::any_of(list.begin(), end, [&](const VstInstance& i) { return i.instanceId == id; });
}

std::string WithoutControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Drops bytes below 0x20 and 0x7F; bytes from 0x80 up stay, so multi-byte UTF-8 text
        // survives.
        if (byte >= 0x20 && byte != 0x7F)
            out += c;
    }
    return out;
}

uint64_t SteadyNowMs()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

} // namespace

VstInstanceRegistry& GetVstInstanceRegistry()
{
    static VstInstanceRegistry registry;
    return registry;
}

void PollVstInstances(VstInstanceRegistry& registry, uint64_t nowMs,
                      const std::function<std::vector<VstInstance>()>& scan)
{
    // 0 means never polled. With the last poll at 1000, a call at 1499 returns and one at 1500
    // polls.
    if (registry.lastPollMs != 0 && nowMs - registry.lastPollMs <= 499)
        return;
    std::vector<VstInstance> previous = std::move(registry.instances);
    registry.instances = scan();
    std::vector<VstInstance>& current = registry.instances;
    for (const VstInstance& instance : current)
        registry.lastSeenMs[instance.instanceId] = nowMs;
    size_t scanned = current.size();
    for (const VstInstance& old : previous) {
        if (ContainsId(current, old.instanceId, scanned))
            continue;
        auto seen = registry.lastSeenMs.find(old.instanceId);
        // Entries are refreshed only for scanned ids, so this is when a scan last found the
        // instance: seen at 10000, it is kept at 11900 and dropped at 12100.
        if (seen != registry.lastSeenMs.end() && nowMs - seen->second <= 2000)
            current.push_back(old);
    }
    std::erase_if(registry.lastSeenMs, [&](const auto& entry) { return nowMs - entry.second > 2000; });
    // Held-over instances are still in current, so they are logged as disconnected only once their
    // 2000 ms have run out.
    for (const VstInstance& instance : current)
        if (!ContainsId(previous, instance.instanceId))
            LogDebug(fmt::format("VST instance connected: {} ({})", GetVstInstanceDisplayName(instance),
                                 instance.instanceId));
    for (const VstInstance& old : previous)
        if (!ContainsId(current, old.instanceId))
            LogDebug(fmt::format("VST instance disconnected: {} ({})", GetVstInstanceDisplayName(old),
                                 old.instanceId));
    registry.lastPollMs = nowMs;
}

void PollVstInstances()
{
    VstInstanceRegistry& registry = GetVstInstanceRegistry();
    PollVstInstances(registry, SteadyNowMs(), [] { return ScanVstInstances(); });
    registry.lastPollMs = SteadyNowMs();
}

std::string GetVstInstanceDisplayName(const VstInstance& instance)
{
    std::string host = instance.hostName.empty() ? std::string(Tr("vst.unknown_host")) : instance.hostName;
    std::string track = instance.trackName;
    if (track.empty())
        track = instance.name + " #" + instance.instanceId.substr(0, 8);
    return WithoutControlCharacters(host + " - " + track);
}

VstListCounts CountActiveEntries(const nlohmann::json& list)
{
    VstListCounts counts;
    if (!list.is_array())
        return counts;
    // count covers every element, objects or not; only objects can add to active.
    counts.count = list.size();
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object())
            continue;
        auto active = entry.find("active");
        // A missing key counts as active; a present but non-boolean value does not.
        if (active == entry.end() || (active->is_boolean() && active->get<bool>()))
            ++counts.active;
    }
    return counts;
}
