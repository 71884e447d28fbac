#pragma once
// JSON form of Modifier (its field list's keys), its curve points, the number tables of the
// modifier and curve types, and the migration of legacy "calibrationPoints".
#include <array>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/modifier.h"

using json = nlohmann::json;

// Pair i joins enumeration value i to the JSON integer i. Looking up a JSON
// value that matches no pair gives the first pair's value, 0.
const std::array<std::pair<ModifierType, json>, kModifierTypeCount>& ModifierTypeJsonTable();
const std::array<std::pair<CurveType, json>, kCurveTypeCount>& CurveTypeJsonTable();

void to_json(json& j, const CurvePoint& point);
void from_json(const json& j, std::vector<CurvePoint>& points);
// The curve type lookup; never fails.
void from_json(const json& j, CurveType& curveType);

void to_json(json& j, const Modifier& modifier);
void from_json(const json& j, Modifier& modifier);
void to_json(json& j, const std::vector<Modifier>& modifiers);
void from_json(const json& j, std::vector<Modifier>& modifiers);

// Rewrites every legacy "calibrationPoints" member at any depth into
// "curvePoints" (8 points become 5 for CalibrationStandard, 3 for
// CalibrationSimple).
void MigrateLegacyCurvePoints(json& j);
