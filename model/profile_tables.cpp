// Velocity and aftertouch profile tables: validation, ids and category labels.
#include "model/profile_tables.h"

#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/data_file.h"
#include "core/localisation.h"
#include "model/port.h" // HashString

std::vector<VelocityProfile> VelocityProfiles;
std::vector<VelocityProfile> AftertouchProfiles;

namespace {

// Hashes (category, name) keys as the first string's hash times 31 plus the second's, so swapping
// the two strings normally changes the result.
struct PairHash {
    size_t operator()(const std::pair<std::string, std::string>& p) const
    {
        return std::hash<std::string>{}(p.first) * 31 + std::hash<std::string>{}(p.second);
    }
};

// Each message part starts with a space because it is appended directly: Fail(3, " has a duplicate
// name and category.") gives "Profile at index 3 has a duplicate name and category."
[[noreturn]] void Fail(size_t index, std::string_view what)
{
    throw std::runtime_error(fmt::format("Profile at index {}{}", index, what));
}

// Called only on values already known to be integers. Unsigned values are compared as uint64_t, so
// a huge value is not wrapped by an int64_t read. Signed values must lie in 0..127: -1 and 200
// fail, 127 passes.
bool IsIntegerInRange(const nlohmann::json& value)
{
    if (value.is_number_unsigned())
        return value.get<uint64_t>() <= 127;
    return value.get<int64_t>() >= 0 && value.get<int64_t>() <= 127;
}

} // namespace

uint64_t VelocityProfileId(const std::string& category, const std::string& name)
{
    // The JSON array's quoting keeps apart pairs that plain joining would merge. ("a,b","c") and
    // ("a","b,c") dump to different strings and so hash separately.
    return HashString(nlohmann::json::array({category, name}).dump());
}

std::vector<VelocityProfile> ParseVelocityProfileTable(const nlohmann::json& table)
{
    if (!table.is_array())
        throw std::runtime_error("The profile table must be an array.");
    std::vector<VelocityProfile> result;
    result.reserve(table.size());
    std::unordered_set<std::pair<std::string, std::string>, PairHash> names;
    std::unordered_set<uint64_t> ids;
    for (size_t i = 0; i < table.size(); ++i) {
        const nlohmann::json& element = table[i];
        if (!element.is_object() || !element.contains("name") || !element["name"].is_string() ||
            !element.contains("category") || !element["category"].is_string() || !element.contains("points") ||
            !element["points"].is_array())
            Fail(i, " must include string name, category, and an array of points.");
        VelocityProfile profile;
        profile.name = element["name"].get<std::string>();
        profile.category = element["category"].get<std::string>();
        if (profile.name.empty() || profile.category.empty())
            Fail(i, " must have non-empty name and category.");
        // Duplicate pairs are caught first. The id set then catches two distinct pairs whose
        // hashes match, which FindProfileById could not tell apart.
        if (!names.insert({profile.category, profile.name}).second)
            Fail(i, " has a duplicate name and category.");
        profile.id = VelocityProfileId(profile.category, profile.name);
        if (!ids.insert(profile.id).second)
            Fail(i, " has a profile hash collision.");
        const nlohmann::json& points = element["points"];
        if (points.size() < 2)
            Fail(i, " must contain at least two points.");
        for (const nlohmann::json& point : points) {
            if (!point.is_object() || !point.contains("in") || !point.contains("out") ||
                !point["in"].is_number_integer() || !point["out"].is_number_integer())
                Fail(i, " points must contain integer in and out values.");
            if (!IsIntegerInRange(point["in"]) || !IsIntegerInRange(point["out"]))
                Fail(i, " point values must be between 0 and 127.");
            // The range check comes first, so narrowing to uint8_t keeps each value. Points stay
            // in file order and are not sorted.
            profile.points.push_back({static_cast<uint8_t>(point["in"].get<int64_t>()),
                                      static_cast<uint8_t>(point["out"].get<int64_t>())});
        }
        result.push_back(std::move(profile));
    }
    return result;
}

std::vector<VelocityProfile> LoadBundledProfileTable(std::span<const uint8_t> bytes)
{
    if (bytes.empty())
        throw std::runtime_error("The bundled profile resource is unavailable.");
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string problem;
    // The text's shape is checked against the profile-table limits before parsing. A parse error
    // from nlohmann::json::parse propagates to the caller.
    if (!JsonShapeWithinLimits(text, FileLimits::ProfileTable, problem))
        throw std::runtime_error("The profile table cannot be read: " + problem);
    return ParseVelocityProfileTable(nlohmann::json::parse(text));
}

const VelocityProfile* FindProfileById(const std::vector<VelocityProfile>& table, uint64_t id)
{
    // Linear scan in which the first match wins. The pointer stays valid only while the table is
    // not changed.
    for (const VelocityProfile& profile : table)
        if (profile.id == id)
            return &profile;
    return nullptr;
}

std::span<const CurvePoint> FindProfilePoints(uint64_t id)
{
    // The velocity table is searched first, so an id found in both tables returns the velocity
    // profile's points. The span views the table's own storage.
    if (const VelocityProfile* profile = FindProfileById(VelocityProfiles, id))
        return profile->points;
    if (const VelocityProfile* profile = FindProfileById(AftertouchProfiles, id))
        return profile->points;
    return {};
}

std::string VelocityProfileCategoryKey(const std::string& category)
{
    std::string key = "modifier.profile_category.";
    // Letters are lowercased, digits are kept, and each run of other bytes, UTF-8 included,
    // becomes one '_'. "Hard / Soft" gives "...hard_soft". A leading space gives "..._soft",
    // because the prefix ends in '.'.
    for (char ch : category) {
        auto c = static_cast<unsigned char>(ch);
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum)
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        else if (key.back() != '_')
            key += '_';
    }
    // Drops a single trailing '_', so "Soft!" gives "...soft". An empty category leaves the key
    // ending in '.'.
    if (key.back() == '_')
        key.pop_back();
    return key;
}

std::string VelocityProfileCategoryLabel(const VelocityProfile& profile)
{
    std::string key = VelocityProfileCategoryKey(profile.category);
    const char* text = Tr(key.c_str());
    // When Tr returns the key itself, that counts as no translation, and the category is shown as
    // written.
    if (key == text)
        return profile.category;
    return text;
}
