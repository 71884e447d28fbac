#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/preset_metadata.h"
#include "model/route.h"

struct FnvHash;

// The one set of routes the user edits, with the two global values a routes
// file carries. Owned by the UI thread; the worker reads only the atomics.
struct RoutesDocument {
    std::vector<Route> routes;
    std::atomic<uint16_t> globalScaleMask{0x0FFF};  // bit p: pitch class p is in the global scale
    std::atomic<uint16_t> internalClockBpm{120};    // 20..300
    PresetMetadata metadata;
    uint64_t savedHash = ~uint64_t{0};
    uint64_t publishedHash = ~uint64_t{0};
    std::unordered_map<uint64_t, uint64_t> savedRouteHashes; // route id -> HashRoute at the last save or load
};

RoutesDocument& GetRoutesDocument();

uint64_t HashRoute(const Route& route);
uint64_t HashModifier(const Modifier& modifier);
void HashModifierMap(uint64_t& state, const PortModifierMap& map);

// Document hash of the global document.
uint64_t HashRoutesDocument();
uint64_t HashRoutesDocument(const RoutesDocument& document);
// The same value for the frame loop: while the document equals what was
// hashed last, the last hash is given back without hashing again (an equality
// check of the content, no allocation); after a change the content is kept
// for the next frame's check. UI thread.
uint64_t FrameHashRoutesDocument(const RoutesDocument& document);
bool IsRoutesDocumentDirty();

// Refreshes savedRouteHashes and returns the document hash; the caller stores
// it in savedHash.
uint64_t MarkRoutesSaved();
uint64_t MarkRoutesSaved(RoutesDocument& document);

// What has changed since the last save or load: the names of the routes
// added or changed since then, in list order, and how many were removed.
struct UnsavedRoutes {
    std::vector<std::string> names;
    size_t removed = 0;
};
UnsavedRoutes ListUnsavedRoutes(const RoutesDocument& document);
