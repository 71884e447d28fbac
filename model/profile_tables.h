#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/key_mask.h" // CurvePoint

// The built-in velocity and aftertouch profile tables: ready-made response
// curves offered for the Profile curve type.
//
// A modifier that picks a profile stores its id in "profileId" and copies its
// points into "curvePoints"; curve evaluation uses that copy. The lookup by id
// below serves a modifier whose own copy is empty (for example one written by
// hand): evaluate the found profile's points instead, or pass the value
// through when the id is unknown.

struct VelocityProfile {
    uint64_t id = 0; // HashString of the compact JSON [category, name]
    std::string name;
    std::string category;
    std::vector<CurvePoint> points; // at least two, in file order, 0..127
};

// Loaded once at start-up, before the MIDI worker starts, and never written
// afterwards: any thread may read them once start-up has finished.
extern std::vector<VelocityProfile> VelocityProfiles;   // VelocityCurve and CcCurve modifiers
extern std::vector<VelocityProfile> AftertouchProfiles; // Aftertouch modifiers

// Validates a whole table; throws std::runtime_error naming the first bad
// profile by index. Nothing of a failed table is kept.
std::vector<VelocityProfile> ParseVelocityProfileTable(const nlohmann::json& table);

// Parses resource bytes strictly as one JSON value, then validates them.
// Throws on an empty resource, a JSON parse error or a validation failure;
// the messages serve both tables, so the caller says which one it loads.
std::vector<VelocityProfile> LoadBundledProfileTable(std::span<const uint8_t> bytes);

// The id a profile with this category and name gets.
uint64_t VelocityProfileId(const std::string& category, const std::string& name);

// The profile with this id in a table, or nullptr.
const VelocityProfile* FindProfileById(const std::vector<VelocityProfile>& table, uint64_t id);

// The points of a built-in profile by id, searched in both tables (ids are
// hashes of category and name, so the tables do not collide in practice);
// empty when no built-in profile has the id.
std::span<const CurvePoint> FindProfilePoints(uint64_t id);

// "modifier.profile_category.<category in lower case, other bytes as _>"
// translated; the category as written when no translation exists.
std::string VelocityProfileCategoryLabel(const VelocityProfile& profile);
std::string VelocityProfileCategoryKey(const std::string& category);
