// Scale table and snapping.
//
// [SECTION] Tables
// [SECTION] Scale masks and snapping
// [SECTION] Global scale use
#include "engine/scales.h"

#include <algorithm>

// [SECTION] Tables

const std::array<ScaleTypeRow, kScaleTypeCount> ScaleTypeTable{{
    {"Main", "Chromatic", 0xFFF}, // 0
    {"Main", "Major", 0xAB5}, // 1
    {"Main", "Minor", 0x5AD}, // 2
    {"Main", "Harm Min", 0x9AD}, // 3
    {"Jazz", "Jazz Minor", 0xAAD}, // 4
    {"Modes", "Dorian", 0x6AD}, // 5
    {"Modes", "Phrygian", 0x5AB}, // 6
    {"Modes", "Lydian", 0xAD5}, // 7
    {"Modes", "Mixolydian", 0x6B5}, // 8
    {"Modes", "Locrian", 0x56B}, // 9
    {"Main", "Maj Pent", 0x295}, // 10
    {"Main", "Min Pent", 0x4A9}, // 11
    {"Main", "Blues", 0x4E9}, // 12
    {"Main", "Whole Tone", 0x555}, // 13
    {"Main", "Japanese", 0x18D}, // 14
    {"Main", "Freygish", 0x5B3}, // 15
    {"Main", "Hungarian Min", 0x9CD}, // 16
    {"Main", "Arabic", 0x9B3}, // 17
    {"Main", "Altered", 0x55B}, // 18
    {"Main", "H-W Dim", 0x6DB}, // 19
    {"Main", "W-H Dim", 0xB6D}, // 20
    {"Modes", "Ionian", 0xAB5}, // 21
    {"Modes", "Aeolian", 0x5AD}, // 22
    {"Modes", "Ionian b2", 0xAB3}, // 23
    {"Modes", "Dorian b5", 0x66D}, // 24
    {"Modes", "Harm Phryg", 0x9AB}, // 25
    {"Modes", "Phryg Major", 0xAAB}, // 26
    {"Modes", "Lydian b3", 0xACD}, // 27
    {"Modes", "Major Locrian", 0x575}, // 28
    {"Modes", "Minor Locrian", 0x56D}, // 29
    {"Modes", "Super Locrian", 0x55B}, // 30
    {"Jazz", "Lydian b7", 0x6D5}, // 31
    {"Jazz", "Altered", 0x55B}, // 32
    {"Jazz", "Diminished", 0x6DB}, // 33
    {"Jazz", "Mixo b13", 0x5B5}, // 34
    {"Jazz", "Mixo b9 b13", 0x5B3}, // 35
    {"Jazz", "Lydian b7 b2", 0x6D3}, // 36
    {"Jazz", "Bebop", 0xEB5}, // 37
    {"Jazz", "Whole Tone", 0x555}, // 38
    {"Jazz", "Blues Maj", 0x29D}, // 39
    {"Jazz", "Blues Min", 0x4E9}, // 40
    {"Jazz", "Blues Combined", 0x6FD}, // 41
    {"Jazz", "Lydian #5", 0xB55}, // 42
    {"Jazz", "Half Dim", 0x56D}, // 43
    {"Jazz", "Augmented", 0x999}, // 44
    {"World", "Hungarian Min", 0x9CD}, // 45
    {"World", "Hungarian Maj", 0x6D9}, // 46
    {"World", "Neapolitan", 0x9AB}, // 47
    {"World", "Spanish", 0x5BB}, // 48
    {"World", "Greek", 0x59D}, // 49
    {"World", "Jewish 1", 0x5B3}, // 50
    {"World", "Jewish 2", 0x6CD}, // 51
    {"World", "Indian 1", 0x9CB}, // 52
    {"World", "Indian 2", 0xACD}, // 53
    {"World", "Indian 3", 0x3A7}, // 54
    {"World", "Indian 4", 0xCB9}, // 55
    {"World", "Mid East 1", 0x9B3}, // 56
    {"World", "Mid East 2", 0x973}, // 57
    {"World", "Mid East 3", 0x66B}, // 58
    {"World", "Mid East 4", 0x673}, // 59
    {"5-Tone", "Penta I", 0x295}, // 60
    {"5-Tone", "Penta II", 0x4A5}, // 61
    {"5-Tone", "Penta III", 0x529}, // 62
    {"5-Tone", "Penta IV", 0x2A5}, // 63
    {"5-Tone", "Penta V", 0x4A9}, // 64
    {"5-Tone", "Hirajoshi", 0x18D}, // 65
    {"5-Tone", "Insen", 0x4A3}, // 66
    {"5-Tone", "Kokin Joshi", 0x1A5}, // 67
    {"5-Tone", "Akebono", 0x28D}, // 68
    {"5-Tone", "Ryukuan", 0x8B1}, // 69
    {"5-Tone", "Abhogi", 0x22D}, // 70
    {"5-Tone", "Bhupkali", 0x195}, // 71
    {"5-Tone", "Hindolam", 0x529}, // 72
    {"5-Tone", "Bhupalam", 0x18B}, // 73
    {"5-Tone", "Amritavarshini", 0x8D1}, // 74
    {"Modern", "Octatonic", 0xB6D}, // 75
    {"Modern", "Acoustic", 0x6D5}, // 76
    {"Modern", "Augmented", 0x999}, // 77
    {"Modern", "Tritone", 0x4D3}, // 78
    {"Modern", "Leading Wh Tone", 0xD55}, // 79
    {"Modern", "Enigmatic", 0xD53}, // 80
    {"Modern", "Scriabin", 0x655}, // 81
    {"Modern", "Tcherepnin", 0xBBB}, // 82
    {"Modern", "Messiaen I", 0x555}, // 83
    {"Modern", "Messiaen II", 0x6DB}, // 84
    {"Modern", "Messiaen III", 0xDDD}, // 85
    {"Modern", "Messiaen IV", 0x9E7}, // 86
    {"Modern", "Messiaen V", 0x8E3}, // 87
    {"Modern", "Messiaen VI", 0xD75}, // 88
    {"Modern", "Messiaen VII", 0xBEF}, // 89
    {"Major", "Natural", 0xAB5}, // 90
    {"Major", "Lydian", 0xAD5}, // 91
    {"Major", "Mixolydian", 0x6B5}, // 92
    {"Major", "Major Minor", 0x5B5}, // 93
    {"Major", "Harmonic Major", 0x9B5}, // 94
    {"Major", "Dbl Har Major", 0x9B3}, // 95
    {"Major", "Neapolitan Maj", 0xAB3}, // 96
    {"Major", "Major Locrian", 0x575}, // 97
    {"Major", "Blues Major", 0x29D}, // 98
    {"Major", "Bebop Major", 0xBB5}, // 99
    {"Major", "Hexa 1", 0xA95}, // 100
    {"Major", "Hexa 2", 0x2B5}, // 101
    {"Major", "Penta 1", 0x295}, // 102
    {"Major", "Penta 2", 0x8B1}, // 103
    {"Major", "Penta 3", 0xA91}, // 104
    {"Minor", "Natural", 0x5AD}, // 105
    {"Minor", "Dorian", 0x6AD}, // 106
    {"Minor", "Phrygian", 0x5AB}, // 107
    {"Minor", "Minor Major", 0xAAD}, // 108
    {"Minor", "Harmonic Minor", 0x9AD}, // 109
    {"Minor", "Dbl Har Minor", 0x9CD}, // 110
    {"Minor", "Neapolitan Min", 0x9AB}, // 111
    {"Minor", "Minor Locrian", 0x56D}, // 112
    {"Minor", "Blues Min", 0x4E9}, // 113
    {"Minor", "Bebop Minor", 0xDAD}, // 114
    {"Minor", "Hexa 1", 0x58D}, // 115
    {"Minor", "Hexa 2", 0x1AD}, // 116
    {"Minor", "Penta 1", 0x18D}, // 117
    {"Minor", "Penta 2", 0x4A9}, // 118
    {"Minor", "Penta 3", 0x589}, // 119
}};

// Stays at pitch class 0 until the UI thread stores a root.
std::atomic<uint8_t> GlobalScaleRoot{0};

// [SECTION] Scale masks and snapping

uint16_t BuildScaleMask(uint8_t root, uint8_t scaleType)
{
    // Clamping the index keeps any scaleType inside the table; for example, 200 reads row 119.
    const uint16_t pattern = ScaleTypeTable[std::min<int>(scaleType, kScaleTypeCount - 1)].pattern;
    // A root above 11 folds back into one octave; for example, root 14 acts as 2.
    const int r = root % 12;
    uint16_t mask = 0;
    // Rotates the pattern to the root. Bit k moves to bit (r + k) % 12, so with r = 2 a pattern
    // bit 11 lands on bit 1. Each pattern bit sets exactly one mask bit, so the mask keeps the
    // pattern's note count.
    for (int k = 0; k < 12; ++k)
        if (pattern & (1u << k))
            mask |= static_cast<uint16_t>(1u << ((r + k) % 12));
    return mask;
}

namespace {

// Adding 12 before the second modulo keeps negative notes in 0..11; for example, -1 gives (-1 +
// 12) % 12 = 11.
int PitchClass(int note)
{
    return ((note % 12) + 12) % 12;
}

// Rounds toward minus infinity, unlike plain division. -1 gives -((11 + 1) / 12) = -1, -12 gives
// -(23 / 12) = -1, and -13 gives -(24 / 12) = -2.
int FloorDiv12(int note)
{
    return note >= 0 ? note / 12 : -((11 - note) / 12);
}

// C D E F G A B are degrees 0..6; black keys have none (-1).
int WhiteKeyDegree(int pitchClass)
{
    // Indexed only by PitchClass results, so the index is always 0..11.
    static constexpr int kDegrees[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    return kDegrees[pitchClass];
}

// Widens the distance d one semitone at a time and tests note - d and note + d. The first
// candidate inside 0..127 whose pitch class is in the mask wins, and a tie at equal distance goes
// to preferUpper. For example, with a mask holding only pitch class 0, note 66 finds 60 and 72
// together at d = 6, and preferUpper picks 72.
int SnapNearest(int note, uint16_t mask, bool preferUpper)
{
    // The bound grows for negative notes so the upward side can still reach 127; note -5 allows d
    // up to 132.
    for (int d = 0; d <= 127 + std::max(0, -note); ++d) {
        const int lower = note - d;
        const int upper = note + d;
        // Both range checks are needed because either side can leave 0..127 while the other side
        // is still searching.
        const bool lowerOk = lower >= 0 && lower <= 127 && (mask & (1u << PitchClass(lower)));
        const bool upperOk = upper >= 0 && upper <= 127 && (mask & (1u << PitchClass(upper)));
        if (lowerOk && upperOk)
            return preferUpper ? upper : lower;
        if (lowerOk)
            return lower;
        if (upperOk)
            return upper;
    }
    // Reached only when no note in 0..127 has a pitch class in the mask; the caller has already
    // ruled out an empty mask.
    return -1;
}

} // namespace

int SnapNoteToScale(int note, uint16_t mask, uint8_t root, uint8_t snappingMode)
{
    const uint16_t m = mask & 0x0FFF;
    // Negative notes are not rejected here; SnapNearest searches upward from them into range.
    if (m == 0 || note > 127)
        return -1;
    if (snappingMode > 2)
        snappingMode = static_cast<uint8_t>(ScaleSnappingMode::NearestUp);

    // White-key mode collects the scale's degrees, counted in semitones above the root, in
    // ascending order. It then maps the note's white-key degree onto one of them.
    if (snappingMode == static_cast<uint8_t>(ScaleSnappingMode::WhiteKeys)) {
        const int r = root % 12;
        int degrees[12];
        int n = 0;
        for (int d = 0; d < 12; ++d)
            if (m & (1u << ((r + d) % 12)))
                degrees[n++] = d;
        const int w = WhiteKeyDegree(PitchClass(note));
        // Black keys (w = -1) and scales with more than seven degrees fall through to NearestDown
        // below. The index ((n - 1) * w + 3) / 6 never exceeds n - 1. With n = 7 it equals w; with
        // n = 5, white keys 0..6 pick degrees 0, 1, 1, 2, 3, 3, 4.
        if (w >= 0 && n <= 7) {
            // The seven white keys spread evenly over the scale's degrees.
            const int degree = degrees[((n - 1) * w + 3) / 6];
            // The octave comes from the note counted from C, and the root is added on top, so the
            // target can overshoot. The loops fold it back by whole octaves; for example, root 11
            // and note 127 give 11 + 120 + 0 = 131, which becomes 119.
            int target = r + FloorDiv12(note) * 12 + degree;
            while (target > 127)
                target -= 12;
            while (target < 0)
                target += 12;
            return target;
        }
        // NearestDown settles ties toward the lower note.
        snappingMode = static_cast<uint8_t>(ScaleSnappingMode::NearestDown);
    }
    // Only NearestUp prefers the upper note on a tie.
    return SnapNearest(note, m, snappingMode == static_cast<uint8_t>(ScaleSnappingMode::NearestUp));
}

// [SECTION] Global scale use

namespace {

// Only Scale modifiers are touched; other modifier types keep their fields.
void ClearScaleModifiersGlobalUse(std::vector<Modifier>& modifiers)
{
    for (Modifier& modifier : modifiers)
        if (modifier.type == ModifierType::Scale)
            modifier.scaleUsesGlobal = false;
}

} // namespace

// Clears the flag on the route-wide modifiers, on the per-input-port and per-output-port modifier
// lists, and on each processor's settings.
void ClearGlobalScaleUse(Route& route)
{
    ClearScaleModifiersGlobalUse(route.modifiers);
    for (auto& [port, modifiers] : route.inputModifiers)
        ClearScaleModifiersGlobalUse(modifiers);
    for (auto& [port, modifiers] : route.outputModifiers)
        ClearScaleModifiersGlobalUse(modifiers);
    // Set on every processor whatever its type.
    for (Processor& processor : route.processors)
        processor.settings.scaleUsesGlobal = false;
}
