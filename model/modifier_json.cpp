/*
 * Converts modifiers and their curve points to and from JSON, and upgrades old documents in place.
 * Modifier fields are written and read through the shared field list, each with its codec. The two
 * enum codecs map values through fixed index tables. List readers build their result aside and
 * assign it last, so a thrown error leaves the caller's vector untouched.
 */
#include "model/modifier_json.h"

#include "core/json_number.h"
#include "model/processor_json.h"
#include "model/record_fields.h"

namespace {

// Pair i holds enum value i and JSON integer i; N is the enumeration's count, 7 modifier types and
// 11 curve types.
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
    // A value outside the table, such as a ModifierType of 9 read from a file, is written as 0.
    return table[0].second;
}

template <typename E, size_t N> E LookUpEnum(const std::array<std::pair<E, json>, N>& table, const json& value)
{
    // The library's equality: numbers of any kind compare by value, nothing
    // else equals a number.
    for (const auto& [e, j] : table)
        if (j == value)
            return e;
    // No match, say the string "3" or the number 12 for a curve type, falls back to pair 0 instead
    // of throwing.
    return table[0].first;
}

} // namespace

const std::array<std::pair<ModifierType, json>, kModifierTypeCount>& ModifierTypeJsonTable()
{
    static const auto table = MakeTable<ModifierType, kModifierTypeCount>();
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
        // A null element stays the point (0, 0); in an object a missing key keeps 0, and a present
        // integer keeps its low bits, so 300 becomes 44.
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

namespace codec {

json ModifierTypes::Write(ModifierType v) { return WriteEnum(ModifierTypeJsonTable(), v); }
ModifierType ModifierTypes::Read(const json& j) { return LookUpEnum(ModifierTypeJsonTable(), j); }
json CurveTypes::Write(CurveType v) { return WriteEnum(CurveTypeJsonTable(), v); }
CurveType CurveTypes::Read(const json& j) { return LookUpEnum(CurveTypeJsonTable(), j); }

json CurvePoints::Write(const std::vector<CurvePoint>& v)
{
    json points = json::array();
    for (const CurvePoint& point : v)
        points.push_back(point);
    return points;
}

std::vector<CurvePoint> CurvePoints::Read(const json& j)
{
    std::vector<CurvePoint> points;
    from_json(j, points);
    return points;
}

// The size goes first, so the points cannot run together with the fields hashed after them.
void CurvePoints::Hash(FnvHash& h, const std::vector<CurvePoint>& v)
{
    h.Count(v.size());
    for (const CurvePoint& point : v) {
        h.Int(point.in);
        h.Int(point.out);
    }
}

} // namespace codec

void to_json(json& j, const Modifier& record)
{
    j = json::object();
    TARNWICK_MODIFIER_FIELDS(TARNWICK_FIELD_WRITE)
}

void from_json(const json& j, Modifier& record)
{
    Modifier defaults;
    // A null gives a whole default Modifier, with a fresh unique id.
    if (j.is_null()) {
        record = std::move(defaults);
        return;
    }
    RequireJsonObject(j);
    TARNWICK_MODIFIER_FIELDS(TARNWICK_FIELD_READ_OR_DEFAULT)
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
        // With both keys present, the newer curvePoints wins and the legacy member is simply
        // dropped.
        if (j.contains("curvePoints")) {
            j.erase("calibrationPoints");
            continue;
        }
        json legacy = std::move(j["calibrationPoints"]);
        j.erase("calibrationPoints");
        // Without a curveType, the legacy points are read as CompressExpand, the Modifier default,
        // and are moved over whole.
        CurveType curveType = CurveType::CompressExpand;
        if (auto it = j.find("curveType"); it != j.end())
            from_json(*it, curveType);

        // Eight legacy points are thinned by index, keeping 0, 2, 4, 5, 7 for CalibrationStandard
        // and 0, 3, 7 for CalibrationSimple; any other count or type keeps the array as it was.
        bool eightPoints = legacy.is_array() && legacy.size() == 8;
        if (eightPoints && curveType == CurveType::CalibrationStandard)
            j["curvePoints"] = json::array({legacy[0], legacy[2], legacy[4], legacy[5], legacy[7]});
        else if (eightPoints && curveType == CurveType::CalibrationSimple)
            j["curvePoints"] = json::array({legacy[0], legacy[3], legacy[7]});
        else
            j["curvePoints"] = std::move(legacy);
    }
}
