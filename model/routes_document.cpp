#include "model/routes_document.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "model/fnv_hash.h"

namespace {

void FeedKeyMask(FnvHash& h, const KeyMask& mask)
{
    h.Int(mask.m0);
    h.Int(mask.m1);
    h.Int(mask.min);
    h.Int(mask.max);
    for (int i = 0; i < 6; ++i)
        h.Byte(0);
}

template <typename T> void FeedElements(FnvHash& h, const std::vector<T>& list)
{
    for (T v : list)
        h.Int(v);
}

// A sorted copy on the stack for the usual short lists, so hashing an
// unchanged document each frame allocates nothing; longer lists spill.
template <typename T, size_t N = 64> struct SortedCopy {
    T inline_[N];
    std::vector<T> spill;
    T* first = inline_;
    size_t count = 0;

    template <typename It> SortedCopy(It begin, It end, size_t size)
    {
        if (size > N) {
            spill.assign(begin, end);
            first = spill.data();
        } else {
            std::copy(begin, end, inline_);
        }
        count = size;
        std::sort(first, first + count);
    }
    const T* begin() const { return first; }
    const T* end() const { return first + count; }
};

void FeedSortedKeys(FnvHash& h, const std::vector<uint64_t>& list)
{
    SortedCopy<uint64_t> keys(list.begin(), list.end(), list.size());
    h.Count(keys.count);
    for (uint64_t k : keys)
        h.Int(k);
}

void FeedProcessor(FnvHash& h, const Processor& p)
{
    const ArpeggiatorSettings& s = p.settings;
    h.Int(p.uniqueId);
    h.Int(p.sourcePortId);
    h.Bool(p.active);
    h.Byte(0);
    FeedKeyMask(h, s.keyMask);
    h.Int(s.channelMask);
    h.Enum(s.mode);
    h.Int(s.octaveRepeats);
    h.Int(s.stepCount);
    h.Int(s.stepRateIndex);
    h.Int(s.swingPercent);
    h.Int(s.velocityHumanizeMinOffset);
    h.Int(s.velocityHumanizeMaxOffset);
    h.Int(s.timingHumanizeMinMs);
    h.Int(s.timingHumanizeMaxMs);
    h.Int(s.globalDelayMs);
    h.Bool(s.scaleMode);
    h.Bool(s.scaleUsesGlobal);
    h.Int(s.scaleRoot);
    h.Int(s.scaleType);
    h.Enum(s.scaleSnappingMode);
    h.Count(s.stepOffsets.size());
    FeedElements(h, s.stepOffsets);
    FeedElements(h, s.stepMuted);
    FeedElements(h, s.stepTies);
    FeedElements(h, s.stepVelocityOffsets);
    FeedElements(h, s.stepPitchRandomnessMin);
    FeedElements(h, s.stepPitchRandomnessMax);
    FeedElements(h, s.stepVelocityRandomnessMin);
    FeedElements(h, s.stepVelocityRandomnessMax);
    FeedElements(h, s.stepGateLength);
    FeedElements(h, s.stepGateRandomnessMin);
    FeedElements(h, s.stepGateRandomnessMax);
    FeedElements(h, s.stepTimingOffsetsMs);
    FeedElements(h, s.stepTimingRandomnessMinMs);
    FeedElements(h, s.stepTimingRandomnessMaxMs);
}

uint64_t HashDocument(const RoutesDocument& document, std::unordered_map<uint64_t, uint64_t>* routeHashes)
{
    FnvHash h;
    h.Count(document.routes.size());
    h.Int(document.globalScaleMask.load());
    h.Int(document.internalClockBpm.load());
    for (const Route& route : document.routes) {
        uint64_t routeHash = HashRoute(route);
        h.Int(routeHash);
        if (routeHashes)
            (*routeHashes)[route.uniqueId] = routeHash;
    }
    return h.value;
}

} // namespace

RoutesDocument& GetRoutesDocument()
{
    static RoutesDocument document;
    return document;
}

uint64_t HashModifier(const Modifier& m)
{
    FnvHash h;
    h.Int(m.uniqueId);
    h.Bool(m.active);
    h.Enum(m.type);
    FeedKeyMask(h, m.keyMask);
    h.Int(m.channelMask);
    h.Double(m.strength);
    h.Double(m.curveStrength);
    h.Double(m.curveWidth);
    h.Double(m.curveShape);
    h.Enum(m.curveType);
    h.Bool(m.curveInvert);
    h.Bool(m.curveFlip);
    h.Int(m.profileId);
    h.Int(m.minInputVelocity);
    h.Int(m.maxInputVelocity);
    h.Int(m.minOutputVelocity);
    h.Int(m.maxOutputVelocity);
    h.Count(m.curvePoints.size());
    for (const CurvePoint& point : m.curvePoints) {
        h.Int(point.in);
        h.Int(point.out);
    }
    h.Enum(m.calibrationInterpolation);
    h.Int(m.transpose);
    h.Int(m.scaleRoot);
    h.Int(m.scaleType);
    h.Bool(m.scaleUsesGlobal);
    h.Enum(m.scaleSnappingMode);
    h.Int(m.channelOut);
    h.Bytes(m.luaScript);
    return h.value;
}

void HashModifierMap(uint64_t& state, const PortModifierMap& map)
{
    uint64_t inlineKeys[64];
    std::vector<uint64_t> spill;
    uint64_t* keys = inlineKeys;
    if (map.size() > std::size(inlineKeys)) {
        spill.resize(map.size());
        keys = spill.data();
    }
    size_t count = 0;
    for (const auto& entry : map)
        keys[count++] = entry.first;
    std::sort(keys, keys + count);

    FnvHash h{state};
    h.Count(count);
    for (uint64_t key : std::span(keys, count)) {
        const std::vector<Modifier>& modifiers = map.at(key);
        h.Int(key);
        h.Count(modifiers.size());
        for (const Modifier& modifier : modifiers)
            h.Int(HashModifier(modifier));
    }
    state = h.value;
}

uint64_t HashRoute(const Route& route)
{
    FnvHash h;
    h.Int(route.uniqueId);
    h.Bool(route.enabled);
    h.Enum(route.voiceSplitting);
    h.Bool(route.modifiersActive);
    h.Count(route.name.size());
    h.Bytes(route.name);
    h.Int(route.clockInputPortId);
    h.Count(route.inputs.size());
    FeedElements(h, route.inputs);
    h.Count(route.outputs.size());
    FeedElements(h, route.outputs);
    FeedSortedKeys(h, route.mutedInputs);
    FeedSortedKeys(h, route.mutedOutputs);

    h.Count(route.triggers.size());
    for (const RouteTrigger& t : route.triggers) {
        h.Enum(t.when);
        h.Enum(t.message);
        h.Int(t.outputPortId);
        h.Int(t.note);
        h.Int(t.velocity);
        h.Int(t.controller);
        h.Int(t.value);
        h.Int(t.program);
    }

    SortedCopy<std::pair<uint64_t, uint8_t>> voices(route.outputVoiceIndices.begin(), route.outputVoiceIndices.end(),
                                                     route.outputVoiceIndices.size());
    h.Count(voices.count);
    for (const auto& [port, index] : voices) {
        h.Int(port);
        h.Int(index);
    }

    h.Count(route.processors.size());
    for (const Processor& processor : route.processors)
        FeedProcessor(h, processor);

    h.Count(route.modifiers.size());
    for (const Modifier& modifier : route.modifiers)
        h.Int(HashModifier(modifier));

    HashModifierMap(h.value, route.inputModifiers);
    HashModifierMap(h.value, route.outputModifiers);
    return h.value;
}

uint64_t HashRoutesDocument(const RoutesDocument& document)
{
    return HashDocument(document, nullptr);
}

uint64_t FrameHashRoutesDocument(const RoutesDocument& document)
{
    static std::vector<Route> hashedRoutes;
    static uint16_t hashedMask = 0;
    static uint16_t hashedBpm = 0;
    static uint64_t hashedValue = 0;
    static bool hashed = false;
    const uint16_t mask = document.globalScaleMask.load();
    const uint16_t bpm = document.internalClockBpm.load();
    if (hashed && mask == hashedMask && bpm == hashedBpm && document.routes == hashedRoutes)
        return hashedValue;
    hashedValue = HashRoutesDocument(document);
    hashedRoutes = document.routes;
    hashedMask = mask;
    hashedBpm = bpm;
    hashed = true;
    return hashedValue;
}

uint64_t HashRoutesDocument()
{
    return HashRoutesDocument(GetRoutesDocument());
}

bool IsRoutesDocumentDirty()
{
    const RoutesDocument& document = GetRoutesDocument();
    return HashRoutesDocument(document) != document.savedHash;
}

uint64_t MarkRoutesSaved(RoutesDocument& document)
{
    return HashDocument(document, &document.savedRouteHashes);
}

uint64_t MarkRoutesSaved()
{
    return MarkRoutesSaved(GetRoutesDocument());
}
