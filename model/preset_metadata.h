#pragma once
#include <array>
#include <string>

// Group, icon and colour that every preset file carries under "metadata".
struct PresetMetadata {
    std::string group = "Default";
    std::string icon = "sliders";
    std::array<float, 3> color{193.0f / 255.0f, 85.0f / 255.0f, 1.0f};

    bool operator==(const PresetMetadata&) const = default;
};

struct PresetEntry {
    std::string name;
    PresetMetadata metadata;
};
