/*
 * Applies the key and channel mask editors' rules to a KeyMask whose m0 holds notes 0..63 and m1
 * notes 64..127. PickKeyMaskOp ranks the toolbar clicks. ApplyKeyMaskOp applies the winning
 * operation to all 128 bits or to the twelve pitch-class bits at the bottom of m0, using
 * PitchClassWord for the white and black patterns.
 */
#include "ui/rules/mask_edit.h"

#include <algorithm>

namespace {

// Bits of the white and black pitch classes repeated over a 64-bit word
// starting at note `base` (a multiple of 64 changes the phase by 4).
uint64_t PitchClassWord(int base, bool black)
{
    uint64_t word = 0;
    for (int i = 0; i < 64; ++i) {
        // Bit i stands for note base + i, tested against the same black-key mask as IsBlackKey.
        const int pc = (base + i) % 12;
        const bool isBlack = ((0x54A >> pc) & 1) != 0;
        if (isBlack == black)
            word |= uint64_t{1} << i;
    }
    return word;
}

} // namespace

KeyMaskOp PickKeyMaskOp(bool selectAll, bool clear, bool invert, bool whiteKeys, bool blackKeys)
{
    if (blackKeys) return KeyMaskOp_BlackKeys;
    if (whiteKeys) return KeyMaskOp_WhiteKeys;
    if (invert) return KeyMaskOp_Invert;
    if (clear) return KeyMaskOp_Clear;
    if (selectAll) return KeyMaskOp_SelectAll;
    return KeyMaskOp_None;
}

void ApplyKeyMaskOp(KeyMask& mask, KeyMaskOp op, bool pitchClassMode)
{
    if (op == KeyMaskOp_None)
        return;
    if (pitchClassMode) {
        constexpr uint64_t kClasses = 0xFFF;
        uint64_t bits = mask.m0 & kClasses;
        switch (op) {
        case KeyMaskOp_SelectAll: bits = kClasses; break;
        case KeyMaskOp_Clear: bits = 0; break;
        case KeyMaskOp_Invert: bits = ~bits & kClasses; break;
        case KeyMaskOp_WhiteKeys: bits = PitchClassWord(0, false) & kClasses; break;
        case KeyMaskOp_BlackKeys: bits = PitchClassWord(0, true) & kClasses; break;
        default: break;
        }
        // Only bits 0..11 change; the rest of m0 and all of m1 keep their values.
        mask.m0 = (mask.m0 & ~kClasses) | bits;
        return;
    }
    switch (op) {
    case KeyMaskOp_SelectAll: mask.m0 = mask.m1 = ~uint64_t{0}; break;
    case KeyMaskOp_Clear: mask.m0 = mask.m1 = 0; break;
    case KeyMaskOp_Invert: mask.m0 = ~mask.m0; mask.m1 = ~mask.m1; break;
    case KeyMaskOp_WhiteKeys: mask.m0 = PitchClassWord(0, false); mask.m1 = PitchClassWord(64, false); break;
    case KeyMaskOp_BlackKeys: mask.m0 = PitchClassWord(0, true); mask.m1 = PitchClassWord(64, true); break;
    default: break;
    }
}

int CountKeyMaskSelection(const KeyMask& mask, bool pitchClassMode)
{
    auto bit = [&](int n) { return n < 64 ? ((mask.m0 >> n) & 1u) : ((mask.m1 >> (n - 64)) & 1u); };
    int count = 0;
    // Counts from min to last inclusive, with last capped at 127 so the lookup stays inside m1.
    const int last = pitchClassMode ? 11 : std::min<int>(mask.max, 127);
    for (int n = mask.min; n <= last; ++n)
        count += static_cast<int>(bit(n));
    return count;
}

bool StepChannelToggle(ChannelDrag& drag, uint16_t* mask, int channel, bool clicked, bool hovered)
{
    const uint16_t flag = static_cast<uint16_t>(1u << (channel & 15));
    if (clicked) {
        drag.active = true;
        // The target is the opposite of the clicked channel's bit; the same call applies it when
        // hovered.
        drag.target = (*mask & flag) == 0;
    }
    if (!drag.active || !hovered)
        return false;
    const uint16_t wanted = drag.target ? (*mask | flag) : (*mask & ~flag);
    if (wanted == *mask)
        return false;
    *mask = wanted;
    return true;
}

int NoteRangeStartDefault(int maxNote)
{
    return std::min(maxNote, 21);
}

int NoteRangeEndDefaultIndex(int startNote)
{
    // The index counts from the start, so 108 - start lands on note 108, floored at 0 and capped
    // at 127 - start: start 21 gives 87, start 120 gives 0.
    return std::min(std::max(108 - startNote, 0), 127 - startNote);
}
