/*
 * Names the chord formed by held keyboard notes. Notes are gathered per route, sorted and
 * deduplicated, then folded into a twelve-bit pitch-class set. That set is rotated onto each
 * candidate root in turn and compared with a fixed table of interval masks. ListNoteNames gives
 * the plain note list for when no row matches.
 */
#include "ui/rules/chord_names.h"

#include <algorithm>

#include "engine/midi_message.h"

namespace {

constexpr uint64_t Intervals(std::initializer_list<int> semitones)
{
    // Sets bit s for each semitone s; for example, {0, 4, 7} gives bits 0, 4 and 7, which is 145.
    uint64_t mask = 0;
    for (int s : semitones)
        mask |= uint64_t{1} << s;
    return mask;
}

// One below all ones: CollectHeldNotes treats it as no route and returns an empty list.
constexpr uint64_t kNoRoute = ~uint64_t{0} - 1;

} // namespace

const std::array<ChordTableRow, kChordTableCount> ChordTable = {{
    {Intervals({0, 4, 7}), " major"},
    {Intervals({0, 3, 7}), " minor"},
    {Intervals({0, 3, 6}), " diminished"},
    {Intervals({0, 4, 8}), " augmented"},
    {Intervals({0, 2, 7}), " sus2"},
    {Intervals({0, 5, 7}), " sus4"},
    {Intervals({0, 4, 7, 10}), "7"},
    {Intervals({0, 4, 7, 11}), " maj7"},
    {Intervals({0, 3, 7, 10}), " minor 7"},
    {Intervals({0, 3, 7, 11}), " minor maj7"},
    {Intervals({0, 3, 6, 10}), " half-diminished"},
    {Intervals({0, 3, 6, 9}), " diminished 7"},
    {Intervals({0, 4, 7, 9}), " 6"},
    {Intervals({0, 3, 7, 9}), " minor 6"},
    {Intervals({0, 2, 4, 7}), " add9"},
    {Intervals({0, 2, 4, 7, 10}), "9"},
    {Intervals({0, 2, 4, 7, 11}), " maj9"},
    {Intervals({0, 2, 3, 7, 10}), " minor 9"},
}};

std::vector<uint8_t> CollectHeldNotes(std::span<const KeyboardDisplayNote> notes, uint64_t routeId)
{
    std::vector<uint8_t> held;
    if (routeId == kNoRoute)
        return held;
    for (const KeyboardDisplayNote& n : notes)
        if (n.held && (routeId == ~uint64_t{0} || n.routeId == routeId))
            held.push_back(n.note);
    // Sorting then unique removes the same note listed more than once, leaving ascending distinct
    // notes.
    std::sort(held.begin(), held.end());
    held.erase(std::unique(held.begin(), held.end()), held.end());
    return held;
}

std::string NameChord(std::span<const uint8_t> ascendingNotes)
{
    if (ascendingNotes.empty())
        return {};
    uint16_t present = 0;
    // Octaves fold together: 60 and 72 both set bit 0.
    for (uint8_t note : ascendingNotes)
        present |= static_cast<uint16_t>(1u << (note % 12));
    if (__builtin_popcount(present) < 3)
        return {};
    const int bass = ascendingNotes.front() % 12;
    // For 64, 67, 72 the set is {0, 4, 7} with the bass E. Root E gives intervals {0, 3, 8} and
    // root G gives {0, 5, 9}, and neither is in the table. Root C gives {0, 4, 7}, the major row,
    // so the name is the C major row with /E added for the bass.
    for (int step = 0; step < 12; ++step) {
        const int root = (bass + step) % 12;
        if (!(present & (1u << root)))
            continue;
        uint64_t mask = 0;
        for (int p = 0; p < 12; ++p)
            if (present & (1u << p))
                mask |= uint64_t{1} << ((12 + p - root) % 12);
        for (const ChordTableRow& row : ChordTable) {
            if (row.mask != mask)
                continue;
            std::string name = std::string(PitchClassNames[static_cast<size_t>(root)]) + row.suffix;
            // A root other than the lowest note is an inversion, so the bass is added after a
            // slash.
            if (root != bass)
                name += std::string("/") + PitchClassNames[static_cast<size_t>(bass)];
            return name;
        }
    }
    return {};
}

std::string ListNoteNames(std::span<const uint8_t> ascendingNotes)
{
    std::string list;
    for (uint8_t note : ascendingNotes) {
        char name[8];
        FormatNoteName(note, name, sizeof name);
        // The separator goes only between names, so one note gives no comma and an empty span
        // gives an empty string.
        if (!list.empty())
            list += ", ";
        list += name;
    }
    return list;
}
