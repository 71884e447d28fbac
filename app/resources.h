#pragma once
#include <cstdint>
#include <span>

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
