#pragma once
#include <array>
#include <string>

// Group, icon and colour that every preset file carries under "metadata".
struct PresetMetadata {
    std::string group = "Default";
    std::string icon = "sliders";
    // The literals, not 193/255 and 85/255: these are the bit patterns
    // 0x3F41C1C3 and 0x3EAAAAAA that files have always carried.
    std::array<float, 3> color{0.7568628f, 0.3333333f, 1.0f};

    bool operator==(const PresetMetadata&) const = default;
};

struct PresetEntry {
    std::string name;
    PresetMetadata metadata;
};
