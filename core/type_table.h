#pragma once
// Tables with one row per value of an enum (rows with a `type` member, the
// enum's values 0..N-1): checked at compile time, so a value added to the
// enum without its row stops the build. A table indexed by the enum's value
// must also keep its rows in the enum's order.
#include <array>
#include <cstddef>

template <typename Row, size_t N> constexpr bool ListsEachTypeOnce(const std::array<Row, N>& table)
{
    for (size_t type = 0; type < N; ++type) {
        size_t rows = 0;
        for (const Row& row : table)
            rows += static_cast<size_t>(row.type) == type ? 1 : 0;
        if (rows != 1)
            return false;
    }
    return true;
}

template <typename Row, size_t N> constexpr bool ListsEachTypeInOrder(const std::array<Row, N>& table)
{
    for (size_t type = 0; type < N; ++type)
        if (static_cast<size_t>(table[type].type) != type)
            return false;
    return true;
}
