#include <gtest/gtest.h>

#include <type_traits>

#include "model/record_fields.h"
#include "model/routes_document.h"

namespace {

Modifier FullModifier(uint64_t id)
{
    Modifier m;
    m.uniqueId = id;
    m.number = 3;
    m.active = false;
    m.type = ModifierType::CcCurve;
    m.keyMask = {.m0 = 0x0123456789ABCDEFull, .m1 = 0xFEDCBA9876543210ull, .min = 10, .max = 100};
    m.channelMask = 0x0F0F;
    m.strength = 0.25;
    m.curveType = CurveType::Bell;
    m.profileId = 77;
    m.curveStrength = -0.5;
    m.curveWidth = 0.75;
    m.curveShape = 3.5;
    m.curveInvert = true;
    m.curveFlip = true;
    m.minInputVelocity = 5;
    m.maxInputVelocity = 120;
    m.minOutputVelocity = 6;
    m.maxOutputVelocity = 121;
    m.curvePoints = {{0, 10}, {64, 80}, {127, 127}};
    m.calibrationInterpolation = CurveInterpolation::Pchip;
    m.transpose = -7;
    m.scaleRoot = 4;
    m.scaleType = 9;
    m.scaleUsesGlobal = true;
    m.scaleSnappingMode = ScaleSnappingMode::WhiteKeys;
    m.channelOut = 11;
    m.luaScript = "return event";
    return m;
}

Processor FullProcessor()
{
    Processor p;
    p.uniqueId = 0x1111;
    p.sourcePortId = 0x2222;
    p.active = false;
    ArpeggiatorSettings& s = p.settings;
    s.keyMask = {.m0 = 1, .m1 = 2, .min = 30, .max = 90};
    s.channelMask = 0x00FF;
    s.stepCount = 5;
    s.stepRateIndex = 6;
    s.globalDelayMs = -40;
    s.swingPercent = 55;
    s.velocityHumanizeMinOffset = -10;
    s.velocityHumanizeMaxOffset = 12;
    s.timingHumanizeMinMs = -3;
    s.timingHumanizeMaxMs = 4;
    s.mode = ArpeggiatorMode::Chord;
    s.octaveRepeats = -2;
    s.scaleMode = true;
    s.scaleUsesGlobal = true;
    s.scaleRoot = 2;
    s.scaleType = 17;
    s.scaleSnappingMode = ScaleSnappingMode::NearestDown;
    s.stepOffsets = {0, 3, -5, 12, 7};
    s.stepMuted = {0, 1, 0, 0, 1};
    s.stepTies = {1, 0, 0, 1, 0};
    s.stepVelocityOffsets = {1, 2, 3, 4, 5};
    s.stepPitchRandomnessMin = {-1, -2, 0, 0, 0};
    s.stepPitchRandomnessMax = {1, 2, 0, 0, 3};
    s.stepVelocityRandomnessMin = {-5, 0, 0, 0, 0};
    s.stepVelocityRandomnessMax = {5, 0, 0, 9, 0};
    s.stepGateLength = {100, 50, 25, 75, 10};
    s.stepGateRandomnessMin = {-5, -10, 0, 0, 0};
    s.stepGateRandomnessMax = {5, 10, 0, 20, 0};
    s.stepTimingOffsetsMs = {0, 5, -5, 0, 60};
    s.stepTimingRandomnessMinMs = {-2, 0, -8, 0, 0};
    s.stepTimingRandomnessMaxMs = {2, 0, 8, 0, 1};
    return p;
}

// Moves a value a step away from where it is, keeping it inside what the
// readers accept and, for the minimum of a pair, below its maximum.
template <typename T> void Vary(T& v)
{
    if constexpr (std::is_same_v<T, bool>)
        v = !v;
    else if constexpr (std::is_enum_v<T>)
        v = static_cast<T>(v == T{} ? 1 : 0);
    else if constexpr (std::is_floating_point_v<T>)
        v += 0.5;
    else if constexpr (std::is_signed_v<T>)
        v += 1;
    else
        v = v > 0 ? v - 1 : 1;
}
void Vary(std::string& v) { v += "!"; }
void Vary(KeyMask& v) { v.min -= 1; }
void Vary(CurvePoint& v) { v.out -= 1; }
void Vary(RouteTrigger& v) { v.note += 1; }
void Vary(Processor& v) { v.active = !v.active; }
void Vary(Modifier& v) { v.active = !v.active; }
template <typename T> void Vary(std::vector<T>& v)
{
    if (v.empty())
        v.emplace_back();
    else
        Vary(v.front());
}
template <typename K, typename V> void Vary(std::unordered_map<K, V>& map)
{
    Vary(map.begin()->second);
}

// A route with every field of every record away from its default.
Route FullRoute()
{
    Route r;
    r.uniqueId = 0xABCDEF;
    r.enabled = false;
    r.voiceSplitting = VoiceSplittingMode::TopDown;
    r.modifiersActive = false;
    r.name = "Full route";
    r.clockInputPortId = 99;
    r.inputs = {3, 1};
    r.outputs = {4, 5};
    r.mutedInputs = {3};
    r.mutedOutputs = {5, 4};
    r.triggers = {{.when = TriggerWhen::PresetLoad,
                   .message = TriggerMessage::ProgramChange,
                   .outputPortId = 4,
                   .note = 61,
                   .velocity = 90,
                   .controller = 7,
                   .value = 64,
                   .program = 12}};
    r.outputVoiceIndices = {{4, 2}, {5, 1}};
    r.processors = {FullProcessor()};
    r.modifiers = {FullModifier(0x51), FullModifier(0x52)};
    r.inputModifiers = {{3, {FullModifier(0x53)}}};
    r.outputModifiers = {{4, {FullModifier(0x54)}}, {5, {}}};
    return r;
}

} // namespace

// The change hash of a full route, pinned: the bytes fed for each field and
// their order must not change, or every saved document would read as edited.
TEST(RecordFields, FullRouteHashIsPinned)
{
    EXPECT_EQ(HashRoute(FullRoute()), 0x4098A4C59F317D90ull);
    EXPECT_EQ(HashModifier(FullModifier(0x51)), 0xB53097ADB2F0EE97ull);
}

// Each field of each record, changed on its own: the change hash must see it
// (or the edit would never reach the engine nor mark the document dirty), and
// the file form must keep it.
TEST(RecordFields, EachFieldChangesTheHashAndSurvivesTheFile)
{
    const Route route = FullRoute();
    const uint64_t routeHash = HashRoute(route);
    auto check = [&](const char* field, bool hashed, const Route& changed) {
        SCOPED_TRACE(field);
        ASSERT_NE(changed, route);
        EXPECT_EQ(HashRoute(changed) != routeHash, hashed);
        Route back;
        from_json(json::parse(json(changed).dump()), back);
        EXPECT_EQ(back, changed);
    };

#define TARNWICK_CHECK_FIELD(record, field, ...)                                                                     \
    {                                                                                                                  \
        Route changed = route;                                                                                         \
        Vary(record.field);                                                                                            \
        check(#record "." #field, codec::IsHashed<__VA_ARGS__>(), changed);                                            \
    }
#define TARNWICK_CHECK_ROUTE_FIELD(field, ...) TARNWICK_CHECK_FIELD(changed, field, __VA_ARGS__)
#define TARNWICK_CHECK_MODIFIER_FIELD(field, ...) TARNWICK_CHECK_FIELD(changed.modifiers[0], field, __VA_ARGS__)
#define TARNWICK_CHECK_TRIGGER_FIELD(field, ...) TARNWICK_CHECK_FIELD(changed.triggers[0], field, __VA_ARGS__)
#define TARNWICK_CHECK_ARPEGGIATOR_FIELD(field, ...)                                                                  \
    TARNWICK_CHECK_FIELD(changed.processors[0].settings, field, __VA_ARGS__)
#define TARNWICK_CHECK_KEY_MASK_FIELD(field, ...) TARNWICK_CHECK_FIELD(changed.modifiers[0].keyMask, field, __VA_ARGS__)
    TARNWICK_ROUTE_FIELDS(TARNWICK_CHECK_ROUTE_FIELD)
    TARNWICK_MODIFIER_FIELDS(TARNWICK_CHECK_MODIFIER_FIELD)
    TARNWICK_ROUTE_TRIGGER_FIELDS(TARNWICK_CHECK_TRIGGER_FIELD)
    TARNWICK_ARPEGGIATOR_FIELDS(TARNWICK_CHECK_ARPEGGIATOR_FIELD)
    TARNWICK_KEY_MASK_FIELDS(TARNWICK_CHECK_KEY_MASK_FIELD)
}

// A field added to a record changes its size; the size is pinned so that the
// new field is also added to the record's field list (model/record_fields.h),
// then the size here is updated.
static_assert(sizeof(KeyMask) == 24);
static_assert(sizeof(Modifier) == 168);
static_assert(sizeof(RouteTrigger) == 24);
static_assert(sizeof(ArpeggiatorSettings) == 384);
static_assert(sizeof(Route) == 392);
