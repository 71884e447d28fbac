#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

// Built-in resources: files of the resources folder beside the executable,
// read once and kept for the whole process (UI thread only).
using ResourceId = int32_t;

enum : ResourceId {
    kResourceFontInter = 102,
    kResourceFontIcons = 103,
    kResourceLocaleEnUs = 104,
    kResourceLocaleJaJp = 105,
    kResourceFontNotoJp = 106,
    kResourceLocaleFrFr = 107,
    kResourceLocaleDeDe = 108,
    kResourceFontMono = 109,
    kResourceFontBravura = 110,
    kResourceLocaleEs419 = 111,
    kResourceLocalePtBr = 112,
    kResourceLocaleZhCn = 113,
    kResourceLocaleKoKr = 114,
    kResourceFontNotoKr = 115,
    kResourceFontNotoSc = 116,
    kResourcePianoBank = 117,
    kResourceVelocityProfiles = 118,
    kResourceAftertouchProfiles = 119,
};

// The bytes of a resource, or an empty span when it cannot be had. A non-empty
// span stays valid until the process ends; empty results are not cached.
std::span<const uint8_t> LoadResource(ResourceId id);

// The file name of a resource relative to the resources folder, or nullptr
// for an id outside the table.
const char* ResourceFileName(ResourceId id);

// The first of <dir>/resources, <dir>/../share/tarnwick/resources and
// <dir>/../Resources that is a directory; empty when none is. Only that one
// is searched.
std::filesystem::path FindResourceFolder(const std::filesystem::path& executableDirectory);

// LoadResource over a cache of the caller's and a given executable directory:
// the process-wide LoadResource is this with its own cache and the real one.
struct ResourceStore {
    // Each entry holds its bytes behind a pointer of its own, so spans handed
    // out stay put while the map grows.
    std::unordered_map<ResourceId, std::unique_ptr<std::string>> entries;
};
std::span<const uint8_t> LoadResourceFrom(ResourceStore& store, ResourceId id,
                                          const std::filesystem::path& executableDirectory);

// Fonts built from these bytes must not hand ownership to the GUI's font
// atlas (FontDataOwnedByAtlas = false): the cache owns them and frees them at
// exit, and the atlas is rebuilt from them each time the renderer starts.
