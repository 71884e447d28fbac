/*
 * Hashes the routes document with FNV to tell whether it changed since the last save, and which
 * routes did. HashRoute, HashModifier and the FeedRecord overloads feed each record's fields into
 * an FnvHash through the field-list macros. Port lists and port-keyed maps are fed in sorted
 * order, so container order does not change the result. HashDocument combines the route count, the
 * two atomics and every route's hash. MarkRoutesSaved reuses it to fill savedRouteHashes, which
 * ListUnsavedRoutes compares against, and FrameHashRoutesDocument caches the last result in
 * function statics.
 */
#include "model/routes_document.h"

#include <algorithm>
#include <iterator>
#include <span>

#include "model/fnv_hash.h"
#include "model/record_fields.h"

namespace {

// A sorted copy on the stack for the usual short lists, so hashing an
// unchanged document each frame allocates nothing; longer lists spill.
template <typename T, size_t N = 64> struct SortedCopy {
    T inline_[N];
    std::vector<T> spill;
    // first points at inline_ for up to N items and at spill's storage beyond that; count is how
    // many sorted items follow it.
    T* first = inline_;
    size_t count = 0;

    // size must equal the distance from begin to end, because size alone picks the buffer. With
    // the default N of 64, a 64-key list is sorted on the stack and a 65-key list goes into spill.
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

// Feeds the route count, then the scale mask and tempo, then each route's hash in list order.
// Reordering routes therefore changes the document hash but no route's own hash. When routeHashes
// is given, each hash is also stored under the route's uniqueId, and a repeated id keeps the later
// route's hash.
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

// A function-local static: built on the first call and shared by every later caller.
RoutesDocument& GetRoutesDocument()
{
    static RoutesDocument document;
    return document;
}

void FeedRecord(FnvHash& h, const KeyMask& record)
{
    TARNWICK_KEY_MASK_FIELDS(TARNWICK_FIELD_HASH)
    for (int i = 0; i < 6; ++i)
        h.Byte(0);
}

// A modifier enters an outer hash as its own HashModifier value, so it adds the same 64 bits
// wherever it appears.
void FeedRecord(FnvHash& h, const Modifier& modifier)
{
    h.Int(HashModifier(modifier));
}

void FeedRecord(FnvHash& h, const RouteTrigger& record)
{
    TARNWICK_ROUTE_TRIGGER_FIELDS(TARNWICK_FIELD_HASH)
}

void FeedRecord(FnvHash& h, const ArpeggiatorSettings& record)
{
    TARNWICK_ARPEGGIATOR_FIELDS(TARNWICK_FIELD_HASH)
}

void FeedRecord(FnvHash& h, const Processor& record)
{
    TARNWICK_PROCESSOR_FIELDS(TARNWICK_FIELD_HASH)
}

// Keys are fed sorted, with their count first, so the same keys in any order hash alike while
// duplicates still count. Example: {7, 3} and {3, 7} both feed 2, then 3, then 7.
void FeedPortSet(FnvHash& h, const std::vector<uint64_t>& ports)
{
    SortedCopy<uint64_t> keys(ports.begin(), ports.end(), ports.size());
    h.Count(keys.count);
    for (uint64_t k : keys)
        h.Int(k);
}

// Pairs are sorted by port key before feeding, so the map's iteration order does not reach the
// hash.
void FeedVoiceIndices(FnvHash& h, const OutputVoiceIndexMap& indices)
{
    SortedCopy<std::pair<uint64_t, uint8_t>> voices(indices.begin(), indices.end(), indices.size());
    h.Count(voices.count);
    for (const auto& [port, index] : voices) {
        h.Int(port);
        h.Int(index);
    }
}

// Starts from a fresh FnvHash, so a modifier's hash does not depend on where it sits.
uint64_t HashModifier(const Modifier& record)
{
    FnvHash h;
    TARNWICK_MODIFIER_FIELDS(TARNWICK_FIELD_HASH)
    return h.value;
}

// Continues the hash held in state instead of starting a new one, and writes the result back to
// state. Keys go into a 64-slot stack array, or into a vector when the map is larger, and are then
// sorted. The order of ports does not matter, but the order of modifiers within one port does.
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

uint64_t HashRoute(const Route& record)
{
    FnvHash h;
    TARNWICK_ROUTE_FIELDS(TARNWICK_FIELD_HASH)
    return h.value;
}

uint64_t HashRoutesDocument(const RoutesDocument& document)
{
    return HashDocument(document, nullptr);
}

// The cache lives in function statics, so it serves one document at a time. A document with
// different content misses and refills it, and a miss copies the whole route list into
// hashedRoutes.
uint64_t FrameHashRoutesDocument(const RoutesDocument& document)
{
    static std::vector<Route> hashedRoutes;
    static uint16_t hashedMask = 0;
    static uint16_t hashedBpm = 0;
    static uint64_t hashedValue = 0;
    static bool hashed = false;
    const uint16_t mask = document.globalScaleMask.load();
    const uint16_t bpm = document.internalClockBpm.load();
    // The check compares the routes themselves with Route equality, not their hashes.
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

// savedHash starts at all ones, so a document that was never saved or loaded reads as dirty.
bool IsRoutesDocumentDirty()
{
    const RoutesDocument& document = GetRoutesDocument();
    return HashRoutesDocument(document) != document.savedHash;
}

// The map is cleared first, so a route deleted before this save drops out of savedRouteHashes and
// is no longer counted as removed.
uint64_t MarkRoutesSaved(RoutesDocument& document)
{
    // Routes removed before this save are no longer the file's.
    document.savedRouteHashes.clear();
    return HashDocument(document, &document.savedRouteHashes);
}

uint64_t MarkRoutesSaved()
{
    return MarkRoutesSaved(GetRoutesDocument());
}

// A route is listed when its id has no saved hash, which makes it new, or when its current hash
// differs from the saved one.
UnsavedRoutes ListUnsavedRoutes(const RoutesDocument& document)
{
    UnsavedRoutes unsaved;
    size_t kept = 0;
    for (const Route& route : document.routes) {
        auto saved = document.savedRouteHashes.find(route.uniqueId);
        if (saved != document.savedRouteHashes.end())
            ++kept;
        if (saved == document.savedRouteHashes.end() || saved->second != HashRoute(route))
            unsaved.names.push_back(route.name);
    }
    // removed is the saved entries minus the current routes that matched one. Repeated ids can
    // make kept exceed the map size, and the min stops the subtraction from wrapping. Example:
    // saved {A, B, C}, current A (edited) and D gives names [A, D], kept 1, removed 2.
    unsaved.removed = document.savedRouteHashes.size() - std::min(kept, document.savedRouteHashes.size());
    return unsaved;
}
