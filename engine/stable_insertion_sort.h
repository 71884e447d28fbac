#pragma once
#include <iterator>
#include <utility>

// A stable sort that never allocates (std::stable_sort takes a temporary
// buffer), for the short lists the MIDI worker sorts: curve points, held notes.
// Quadratic, but linear on a list that is sorted but for a few entries.
template <typename It, typename Less> void StableInsertionSort(It first, It last, Less less)
{
    if (first == last)
        return;
    for (It i = std::next(first); i != last; ++i) {
        auto value = std::move(*i);
        It j = i;
        while (j != first && less(value, *std::prev(j))) {
            *j = std::move(*std::prev(j));
            --j;
        }
        *j = std::move(value);
    }
}
