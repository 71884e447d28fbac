#include "model/modifier_json.h"

#include "core/json_number.h"
#include "model/processor_json.h"

namespace {

template <typename E, size_t N> std::array<std::pair<E, json>, N> MakeTable()
{
    std::array<std::pair<E, json>, N> table;
    for (size_t i = 0; i < N; ++i)
        table[i] = {static_cast<E>(i), json(static_cast<int64_t>(i))};
    return table;
}

template <typename E, size_t N> json WriteEnum(const std::array<std::pair<E, json>, N>& table, E value)
{
    for (const auto& [e, j] : table)
        if (e == value)
            return j;
    return table[0].second;
}

template <typename E, size_t N> E LookUpEnum(const std::array<std::pair<E, json>, N>& table, const json& value)
{
    // The library's equality: numbers of any kind compare by value, nothing
    // else equals a number.
    for (const auto& [e, j] : table)
        if (j == value)
            return e;
    return table[0].first;
}

} // namespace

const std::array<std::pair<ModifierType, json>, 7>& ModifierTypeJsonTable()
{
    static const auto table = MakeTable<ModifierType, 7>();
    return table;
}

const std::array<std::pair<CurveType, json>, kCurveTypeCount>& CurveTypeJsonTable()
{
    static const auto table = MakeTable<CurveType, kCurveTypeCount>();
    return table;
}

void to_json(json& j, const CurvePoint& point)
{
    j = json{{"in", static_cast<uint64_t>(point.in)}, {"out", static_cast<uint64_t>(point.out)}};
}

void from_json(const json& j, std::vector<CurvePoint>& points)
{
    RequireJsonArray(j);
    std::vector<CurvePoint> read;
    read.reserve(j.size());
    for (const json& element : j) {
        CurvePoint point;
        if (!element.is_null()) {
            RequireJsonObject(element);
            ReadJsonKey(element, "in", point.in, JsonPlainInt<uint8_t>);
            ReadJsonKey(element, "out", point.out, JsonPlainInt<uint8_t>);
        }
        read.push_back(point);
    }
    points = std::move(read);
}

void from_json(const json& j, CurveType& curveType)
{
    curveType = LookUpEnum(CurveTypeJsonTable(), j);
}

void to_json(json& j, const Modifier& m)
{
    j = json::object();
    j["uniqueId"] = m.uniqueId;
    j["number"] = static_cast<uint64_t>(m.number);
    j["active"] = m.active;
    j["type"] = WriteEnum(ModifierTypeJsonTable(), m.type);
    j["keyMask"] = m.keyMask;
    j["channelMask"] = static_cast<uint64_t>(m.channelMask);
    j["strength"] = m.strength;
    j["curveType"] = WriteEnum(CurveTypeJsonTable(), m.curveType);
    j["profileId"] = m.profileId;
    j["curveStrength"] = m.curveStrength;
    j["curveWidth"] = m.curveWidth;
    j["curveShape"] = m.curveShape;
    j["curveInvert"] = m.curveInvert;
    j["curveFlip"] = m.curveFlip;
    j["minInputVelocity"] = static_cast<uint64_t>(m.minInputVelocity);
    j["maxInputVelocity"] = static_cast<uint64_t>(m.maxInputVelocity);
    j["minOutputVelocity"] = static_cast<uint64_t>(m.minOutputVelocity);
    j["maxOutputVelocity"] = static_cast<uint64_t>(m.maxOutputVelocity);
    json points = json::array();
    for (const CurvePoint& point : m.curvePoints)
        points.push_back(point);
    j["curvePoints"] = std::move(points);
    j["calibrationInterpolation"] = static_cast<uint64_t>(m.calibrationInterpolation);
    j["transpose"] = static_cast<int64_t>(m.transpose);
    j["scaleRoot"] = static_cast<uint64_t>(m.scaleRoot);
    j["scaleType"] = static_cast<uint64_t>(m.scaleType);
    j["channelOut"] = static_cast<uint64_t>(m.channelOut);
    j["scaleUsesGlobal"] = m.scaleUsesGlobal;
    j["scaleSnappingMode"] = static_cast<uint64_t>(m.scaleSnappingMode);
    j["luaScript"] = m.luaScript;
}

void from_json(const json& j, Modifier& m)
{
    Modifier d;
    if (j.is_null()) {
        m = std::move(d);
        return;
    }
    RequireJsonObject(j);
    ReadJsonKeyOr(j, "uniqueId", m.uniqueId, d.uniqueId, JsonId);
    ReadJsonKeyOr(j, "number", m.number, d.number, JsonPlainInt<uint32_t>);
    ReadJsonKeyOr(j, "active", m.active, d.active, JsonBool);
    ReadJsonKeyOr(j, "type", m.type, d.type,
                  [](const json& v) { return LookUpEnum(ModifierTypeJsonTable(), v); });
    ReadJsonKeyOr(j, "keyMask", m.keyMask, d.keyMask, [](const json& v) {
        KeyMask mask;
        from_json(v, mask);
        return mask;
    });
    ReadJsonKeyOr(j, "channelMask", m.channelMask, d.channelMask, JsonPlainInt<uint16_t>);
    ReadJsonKeyOr(j, "strength", m.strength, d.strength, JsonDouble);
    ReadJsonKeyOr(j, "curveType", m.curveType, d.curveType,
                  [](const json& v) { return LookUpEnum(CurveTypeJsonTable(), v); });
    ReadJsonKeyOr(j, "profileId", m.profileId, d.profileId, JsonId);
    ReadJsonKeyOr(j, "curveStrength", m.curveStrength, d.curveStrength, JsonDouble);
    ReadJsonKeyOr(j, "curveWidth", m.curveWidth, d.curveWidth, JsonDouble);
    ReadJsonKeyOr(j, "curveShape", m.curveShape, d.curveShape, JsonDouble);
    ReadJsonKeyOr(j, "curveInvert", m.curveInvert, d.curveInvert, JsonBool);
    ReadJsonKeyOr(j, "curveFlip", m.curveFlip, d.curveFlip, JsonBool);
    ReadJsonKeyOr(j, "minInputVelocity", m.minInputVelocity, d.minInputVelocity, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "maxInputVelocity", m.maxInputVelocity, d.maxInputVelocity, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "minOutputVelocity", m.minOutputVelocity, d.minOutputVelocity, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "maxOutputVelocity", m.maxOutputVelocity, d.maxOutputVelocity, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "curvePoints", m.curvePoints, d.curvePoints, [](const json& v) {
        std::vector<CurvePoint> points;
        from_json(v, points);
        return points;
    });
    ReadJsonKeyOr(j, "calibrationInterpolation", m.calibrationInterpolation, d.calibrationInterpolation,
                  JsonEnumInt<CurveInterpolation>);
    ReadJsonKeyOr(j, "transpose", m.transpose, d.transpose, JsonPlainInt<int8_t>);
    ReadJsonKeyOr(j, "scaleRoot", m.scaleRoot, d.scaleRoot, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "scaleType", m.scaleType, d.scaleType, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "channelOut", m.channelOut, d.channelOut, JsonPlainInt<uint8_t>);
    ReadJsonKeyOr(j, "scaleUsesGlobal", m.scaleUsesGlobal, d.scaleUsesGlobal, JsonBool);
    ReadJsonKeyOr(j, "scaleSnappingMode", m.scaleSnappingMode, d.scaleSnappingMode, JsonEnumInt<ScaleSnappingMode>);
    ReadJsonKeyOr(j, "luaScript", m.luaScript, d.luaScript, JsonString);
}

void to_json(json& j, const std::vector<Modifier>& modifiers)
{
    j = json::array();
    for (const Modifier& m : modifiers)
        j.push_back(m);
}

void from_json(const json& j, std::vector<Modifier>& modifiers)
{
    RequireJsonArray(j);
    std::vector<Modifier> read;
    read.reserve(j.size());
    for (const json& element : j) {
        Modifier m;
        from_json(element, m);
        read.push_back(std::move(m));
    }
    modifiers = std::move(read);
}

void MigrateLegacyCurvePoints(json& root)
{
    // Children before their parents; no recursion, so no depth of nesting in a
    // file can exhaust the stack.
    std::vector<json*> nodes = JsonNodesPreOrder(root);
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
        json& j = **node;
        if (!j.is_object() || !j.contains("calibrationPoints"))
            continue;
        if (j.contains("curvePoints")) {
            j.erase("calibrationPoints");
            continue;
        }
        json legacy = std::move(j["calibrationPoints"]);
        j.erase("calibrationPoints");
        CurveType curveType = CurveType::CompressExpand;
        if (auto it = j.find("curveType"); it != j.end())
            from_json(*it, curveType);

        bool eightPoints = legacy.is_array() && legacy.size() == 8;
        if (eightPoints && curveType == CurveType::CalibrationStandard)
            j["curvePoints"] = json::array({legacy[0], legacy[2], legacy[4], legacy[5], legacy[7]});
        else if (eightPoints && curveType == CurveType::CalibrationSimple)
            j["curvePoints"] = json::array({legacy[0], legacy[3], legacy[7]});
        else
            j["curvePoints"] = std::move(legacy);
    }
}
