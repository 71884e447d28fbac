#pragma once
// How one field of a record is written to JSON, read back and fed to the
// change hash. Each record lists every field once with its codec (see
// model/record_fields.h); the writer, the reader and the hash all walk that
// list, so no field can be saved and yet be missed by the hash, whose misses
// would keep an edit from reaching the engine or marking the document dirty.
//
// A codec is a struct with
//   static json Write(const T&);
//   static T Read(const json&);          // throws the JSON library's errors
//   static void Hash(FnvHash&, const T&);
#include <type_traits>

#include "core/json_number.h"
#include "model/fnv_hash.h"

namespace codec {

template <typename T> json WriteInteger(T v)
{
    if constexpr (std::is_enum_v<T>)
        return WriteInteger(static_cast<std::underlying_type_t<T>>(v));
    else if constexpr (std::is_signed_v<T>)
        return static_cast<int64_t>(v);
    else
        return static_cast<uint64_t>(v);
}

template <typename T> void HashInteger(FnvHash& h, T v)
{
    if constexpr (std::is_enum_v<T>)
        h.Enum(v);
    else
        h.Int(v);
}

struct Bool {
    static json Write(bool v) { return v; }
    static bool Read(const json& j) { return JsonBool(j); }
    static void Hash(FnvHash& h, bool v) { h.Bool(v); }
};

// A number or a boolean; an integer keeps its low bits.
template <typename T> struct Plain {
    static json Write(T v) { return WriteInteger(v); }
    static T Read(const json& j) { return JsonPlainInt<T>(j); }
    static void Hash(FnvHash& h, T v) { HashInteger(h, v); }
};

// As Plain, but a boolean is refused.
template <typename T> struct Enum : Plain<T> {
    static T Read(const json& j) { return JsonEnumInt<T>(j); }
};

struct Id : Plain<uint64_t> {
    static uint64_t Read(const json& j) { return JsonId(j); }
};

// Taken by value and limited to Lowest..Highest.
template <typename T, int64_t Lowest, int64_t Highest> struct Clamped : Plain<T> {
    static T Read(const json& j)
    {
        if constexpr (std::is_enum_v<T>)
            return static_cast<T>(JsonClampedInt<std::underlying_type_t<T>>(j, Lowest, Highest));
        else
            return JsonClampedInt<T>(j, Lowest, Highest);
    }
};

struct Double {
    static json Write(double v) { return v; }
    static double Read(const json& j) { return JsonDouble(j); }
    static void Hash(FnvHash& h, double v) { h.Double(v); }
};

struct Text {
    static json Write(const std::string& v) { return v; }
    static std::string Read(const json& j) { return JsonString(j); }
    static void Hash(FnvHash& h, const std::string& v) { h.Bytes(v); }
};

// A text with more fields after it: its length goes first, so that "ab" + "c"
// and "a" + "bc" differ.
struct CountedText : Text {
    static void Hash(FnvHash& h, const std::string& v)
    {
        h.Count(v.size());
        h.Bytes(v);
    }
};

// Saved and read, but not part of the change hash.
template <typename Codec> struct Unhashed : Codec {
    static constexpr bool kHashed = false;
    template <typename T> static void Hash(FnvHash&, const T&) {}
};

// A member the file does not hold and the hash does not see.
struct Unsaved {
    static constexpr bool kSaved = false;
    static constexpr bool kHashed = false;
    template <typename T> static void Hash(FnvHash&, const T&) {}
};

template <typename Codec> constexpr bool IsHashed()
{
    if constexpr (requires { Codec::kHashed; })
        return Codec::kHashed;
    else
        return true;
}

} // namespace codec

// The hash's step for one field of a list (see TARNWICK_FIELD_WRITE).
#define TARNWICK_FIELD_HASH(name, ...) __VA_ARGS__::Hash(h, record.name);
