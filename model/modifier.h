#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model/ids.h"
#include "model/key_mask.h"

// What a modifier does. The fields carry any 0..255 value read from a file;
// the code that uses them handles values outside the table.
enum class ModifierType : uint8_t {
    VelocityCurve = 0,
    Transpose = 1,
    Channel = 2,
    Scale = 3,
    Lua = 4,
    Aftertouch = 5,
    CcCurve = 6,
};
inline constexpr int kModifierTypeCount = static_cast<int>(ModifierType::CcCurve) + 1;

enum class CurveType : uint8_t {
    Power = 0,
    Logarithmic = 1,
    Sigmoid = 2,
    CalibrationStandard = 3,
    CalibrationAdvanced = 4,
    CalibrationSimple = 5,
    Profile = 6,
    CompressExpand = 7,
    Crossfade = 8,
    Bell = 9,
    Custom = 10,
};
inline constexpr int kCurveTypeCount = 11;

enum class CurveInterpolation : uint8_t {
    Linear = 0,
    Pchip = 1,
    Step = 2,
    ModifiedAkima = 3,
};

enum class ScaleSnappingMode : uint8_t {
    NearestUp = 0,
    NearestDown = 1,
    WhiteKeys = 2,
};

// The script a new Lua modifier starts with: it returns every message unchanged.
extern const char* const DefaultLuaScript;

// One step of a modifier chain. Each field is listed once more in
// model/record_fields.h, which gives its file form and its change hash; a field
// missing there stops the build.
struct Modifier {
    uint64_t uniqueId = GenerateUniqueId();
    uint32_t number = 1;                 // display number, unique and positive within its list
    bool active = true;
    ModifierType type = ModifierType::VelocityCurve;
    KeyMask keyMask;
    uint16_t channelMask = 0xFFFF;       // bit c: applies to channel c (0-based)
    double strength = 1.0;               // blend between input and curve output
    CurveType curveType = CurveType::CompressExpand;
    uint64_t profileId = 0;
    double curveStrength = 0.0;
    double curveWidth = 0.3;
    double curveShape = 2.0;
    bool curveInvert = false;
    bool curveFlip = false;
    uint8_t minInputVelocity = 1;
    uint8_t maxInputVelocity = 127;
    uint8_t minOutputVelocity = 1;
    uint8_t maxOutputVelocity = 127;
    std::vector<CurvePoint> curvePoints;
    CurveInterpolation calibrationInterpolation = CurveInterpolation::ModifiedAkima;
    int8_t transpose = 0;
    uint8_t scaleRoot = 0;
    uint8_t scaleType = 0;
    bool scaleUsesGlobal = false;
    ScaleSnappingMode scaleSnappingMode = ScaleSnappingMode::NearestUp;
    uint8_t channelOut = 0;
    std::string luaScript = DefaultLuaScript;

    bool operator==(const Modifier&) const = default;
};

// Gives every modifier of the list a positive number no other modifier of the
// list has; numbers that are already unique stay.
void AssignUniqueModifierNumbers(std::vector<Modifier>& modifiers);
