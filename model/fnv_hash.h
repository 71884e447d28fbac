#pragma once
#include <bit>
#include <cstdint>
#include <string_view>

// FNV-1a 64 over a byte stream; integers are fed least significant byte first
// whatever the host's byte order, so a hash depends on content alone.
struct FnvHash {
    static constexpr uint64_t kOffsetBasis = 0xCBF29CE484222325ull;
    static constexpr uint64_t kPrime = 0x100000001B3ull;

    uint64_t value = kOffsetBasis;

    void Byte(uint8_t b)
    {
        value ^= b;
        value *= kPrime;
    }
    template <typename T> void Int(T v)
    {
        auto u = static_cast<std::make_unsigned_t<T>>(v);
        for (size_t i = 0; i < sizeof(T); ++i)
            Byte(static_cast<uint8_t>(static_cast<uint64_t>(u) >> (8 * i)));
    }
    template <typename E> void Enum(E e) { Int(static_cast<std::underlying_type_t<E>>(e)); }
    void Bool(bool b) { Byte(b ? 1 : 0); }
    void Double(double d) { Int(std::bit_cast<uint64_t>(d)); }
    void Count(size_t n) { Int(static_cast<uint64_t>(n)); }
    void Bytes(std::string_view s)
    {
        for (char c : s)
            Byte(static_cast<uint8_t>(c));
    }
};
