#pragma once
// The icons a user picks for a preset, saved by name; the label key of each
// is "preset.icon." + name. What each shows is the interface's business
// (ui/icons.h, PresetIconGlyphs): the preset library's item builders take that
// table as a value.
#include <array>
#include <cstddef>
#include <string_view>

inline constexpr size_t kPresetIconCount = 38;
inline constexpr std::array<const char*, kPresetIconCount> PresetIconNames{
    "star", "heart", "fire", "leaf", "cloud", "sun", "moon", "bolt", "gem", "crown", "rocket", "compass", "lightbulb",
    "bookmark", "flag", "tag", "trophy", "puzzle", "bullseye", "eye", "ghost", "dragon", "feather", "snowflake",
    "infinity", "atom", "brain", "fingerprint", "paw", "mask", "chess_knight", "mug_hot", "camera", "globe",
    "paper_plane", "anchor", "diamond", "bell",
};

// A glyph (UTF-8) for each row of PresetIconNames.
using PresetIconGlyphTable = std::array<const char*, kPresetIconCount>;

// The row whose name matches exactly; 0 for any other name.
size_t PresetIconFromName(std::string_view name);
