#pragma once
// Generic checks of a record against its field list (core/field_list.h): each
// listed field is changed on its own, and the test says what must follow (the
// file keeps it, the hash sees it). The lists themselves are never repeated.
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_number.h"

// Moves a value a step away from where it is, to one the readers keep: a
// minimum (`down`) goes down and anything else up, so that a pair the readers
// put in order stays in order.
void Vary(std::string& v, bool down);
template <typename T> void Vary(std::vector<T>& v, bool down);
template <typename K, typename V> void Vary(std::unordered_map<K, V>& map, bool down);
template <typename T, size_t N> void Vary(std::array<T, N>& v, bool down);

template <typename T>
concept HasFieldList = requires(T& record) { ForEachField(record, [](const char*, auto&, auto) {}); };

template <typename T> void Vary(T& v, bool down)
{
    if constexpr (HasFieldList<T>) {
        bool done = false; // a record: its first field
        ForEachField(v, [&](const char*, auto& field, auto) {
            if (!done)
                Vary(field, down);
            done = true;
        });
    } else if constexpr (std::is_same_v<T, bool>) {
        v = !v;
    } else if constexpr (std::is_enum_v<T>) {
        v = static_cast<T>(v == T{} ? 1 : 0);
    } else if constexpr (std::is_floating_point_v<T>) {
        v += down ? -0.5f : 0.5f;
    } else if constexpr (std::is_signed_v<T>) {
        v = static_cast<T>(down ? v - 1 : v + 1);
    } else {
        v = static_cast<T>(v > 0 ? v - 1 : 1);
    }
}

inline void Vary(std::string& v, bool) { v += "!"; }

template <typename T> void Vary(std::vector<T>& v, bool down)
{
    if (v.empty())
        v.emplace_back();
    else
        Vary(v.front(), down);
}

template <typename K, typename V> void Vary(std::unordered_map<K, V>& map, bool down)
{
    if (map.empty())
        map.emplace(K{7}, V{});
    else
        Vary(map.begin()->second, down);
}

template <typename T, size_t N> void Vary(std::array<T, N>& v, bool down) { Vary(v[0], down); }

// Calls check(name, std::type_identity<codec>{}, changed) once per listed
// field, `changed` being `base` with that field alone varied.
template <typename Record, typename Check> void ForEachFieldChange(const Record& base, Check check)
{
    size_t count = 0;
    ForEachField(base, [&](const char*, const auto&, auto) { ++count; });
    for (size_t i = 0; i < count; ++i) {
        Record changed = base;
        size_t k = 0;
        ForEachField(changed, [&](const char* name, auto& field, auto codec) {
            if (k++ != i)
                return;
            Vary(field, std::string_view(name).find("Min") != std::string_view::npos);
            check(name, codec, static_cast<const Record&>(changed));
        });
    }
}

// The keys the list gives the record's JSON object.
template <typename Record> std::set<std::string> ListedKeys(const Record& record)
{
    std::set<std::string> keys;
    ForEachField(record, [&](const char* name, const auto&, auto codec) {
        if (IsSaved<typename decltype(codec)::type>())
            keys.insert(name);
    });
    return keys;
}

// The keys of two JSON objects whose values differ (or that only one has).
inline std::set<std::string> DifferingKeys(const nlohmann::json& a, const nlohmann::json& b)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : a.items())
        if (!b.contains(key) || b[key] != value)
            keys.insert(key);
    for (const auto& [key, value] : b.items())
        if (!a.contains(key))
            keys.insert(key);
    return keys;
}

inline std::set<std::string> KeysOf(const nlohmann::json& object)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.insert(key);
    return keys;
}
