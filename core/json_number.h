#pragma once
// Reading JSON values into the routing records' fields.
//
// Every record reader goes through these helpers so that a number of any kind
// (signed, unsigned, floating point) lands in a field of any width the same
// way everywhere, and a value of the wrong kind fails with the JSON library's
// own type error. Floating-point values reach integers only through
// SaturatingCast: a bare cast of an out-of-range double is undefined.
//
// The kinds:
//   plain integer   number or boolean; an integer keeps its low bits, a float
//                   is truncated toward zero then keeps its low bits
//   enumeration     as plain, but a boolean is refused
//   id              as enumeration, 64 bits
//   clamped integer number or boolean, taken by value and limited to a range
//   double          any number; a boolean is refused
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::json;

// The one float-to-integer conversion: truncates toward zero, saturates at the
// ends of T, NaN gives 0.
template <typename T> T SaturatingCast(double value)
{
    static_assert(std::is_integral_v<T>);
    if (std::isnan(value))
        return 0;
    // Compare in double against bounds that are exactly representable: the
    // upper bound of a 64-bit type rounds up to 2^63 or 2^64, which is already
    // out of range, hence >=.
    constexpr double lowest = static_cast<double>(std::numeric_limits<T>::lowest());
    constexpr double upperExclusive = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
    if (value <= lowest)
        return std::numeric_limits<T>::lowest();
    if (value >= upperExclusive)
        return std::numeric_limits<T>::max();
    return static_cast<T>(std::trunc(value));
}

// The library's type errors, with its own ids and texts.
[[noreturn]] void ThrowJsonTypeMustBe(const char* expected, const json& value); // 302 "type must be <expected>, but is <type>"
[[noreturn]] void ThrowJsonCannotUseValue(const json& value);                   // 306 "cannot use value() with <type>"

// 306 unless the value is an object.
void RequireJsonObject(const json& value);
// 302 unless the value is an array.
void RequireJsonArray(const json& value);

// The 64-bit pattern of a number (see the kinds above).
uint64_t JsonIntegerBits(const json& value, bool acceptBoolean);
// The value of a number as a 64-bit signed integer, saturating.
int64_t JsonIntegerValue(const json& value);

template <typename T> T JsonPlainInt(const json& value)
{
    return static_cast<T>(JsonIntegerBits(value, true));
}
template <typename T> T JsonEnumInt(const json& value)
{
    return static_cast<T>(JsonIntegerBits(value, false));
}
inline uint64_t JsonId(const json& value)
{
    return JsonIntegerBits(value, false);
}
template <typename T> T JsonClampedInt(const json& value, int64_t lowest, int64_t highest)
{
    int64_t v = JsonIntegerValue(value);
    return static_cast<T>(v < lowest ? lowest : (v > highest ? highest : v));
}

double JsonDouble(const json& value);
bool JsonBool(const json& value);
std::string JsonString(const json& value);

// Reads `key` of `object` with `read` when present; the caller has checked
// that `object` is an object.
template <typename T, typename Reader> void ReadJsonKey(const json& object, const char* key, T& field, Reader read)
{
    auto it = object.find(key);
    if (it != object.end())
        field = read(*it);
}

// The steps a record's writer and readers take for one field of its field
// list, X(name, Codec), where a codec is a struct with
// `static json Write(const T&)` and `static T Read(const json&)`, or one with
// `static constexpr bool kSaved = false` for a member the file does not hold
// (it reads as if its key were missing). They name the record `record`, its
// defaults `defaults` and the JSON object `j`; the codec comes last and may
// hold commas (template arguments).
#define TARNWICK_FIELD_WRITE(name, ...) WriteListedField<__VA_ARGS__>(j, #name, record.name);
#define TARNWICK_FIELD_READ(name, ...) ReadListedField<__VA_ARGS__>(j, #name, record.name);
#define TARNWICK_FIELD_READ_OR_DEFAULT(name, ...) ReadListedFieldOr<__VA_ARGS__>(j, #name, record.name, defaults.name);

template <typename Codec> constexpr bool IsSaved()
{
    if constexpr (requires { Codec::kSaved; })
        return Codec::kSaved;
    else
        return true;
}

// Every value of the tree, each before its members or elements. Walking the
// list backwards visits children before their parents.
std::vector<json*> JsonNodesPreOrder(json& root);

// The same, but a missing key sets the field to `fallback`.
template <typename T, typename Reader>
void ReadJsonKeyOr(const json& object, const char* key, T& field, const T& fallback, Reader read)
{
    auto it = object.find(key);
    if (it != object.end())
        field = read(*it);
    else
        field = fallback;
}

template <typename Codec, typename T> void WriteListedField(json& object, const char* key, const T& field)
{
    if constexpr (IsSaved<Codec>())
        object[key] = Codec::Write(field);
}

template <typename Codec, typename T> void ReadListedField(const json& object, const char* key, T& field)
{
    if constexpr (IsSaved<Codec>())
        ReadJsonKey(object, key, field, Codec::Read);
}

template <typename Codec, typename T>
void ReadListedFieldOr(const json& object, const char* key, T& field, const T& fallback)
{
    if constexpr (IsSaved<Codec>())
        ReadJsonKeyOr(object, key, field, fallback, Codec::Read);
    else
        field = fallback;
}
