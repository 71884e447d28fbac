#pragma once
// Where a wrapped line may end. Chinese, Japanese and Korean run without
// spaces, so a line may end between two of their characters as well as at
// spaces; a run of Latin letters or digits ("DAW", "MIDI", "64.0") is kept
// whole unless it alone is wider than the line. Closing punctuation
// ("、", "。", ")") never starts a line and opening punctuation ("「", "(")
// never ends one.
#include <string>
#include <string_view>

// Advance widths by code point, as a font keeps them: table[cp] when cp is
// below size, else fallback; all multiplied by scale.
struct AdvanceTable {
    const float* table = nullptr;
    int size = 0;
    float fallback = 0.0f;
    float scale = 1.0f;
    float Of(unsigned cp) const { return scale * (cp < unsigned(size) ? table[cp] : fallback); }
};

// True for the CJK ideographs, kana, Hangul, their punctuation and the
// full-width forms: characters that may be broken between.
bool IsCjkCodePoint(unsigned cp);
// True when a line may end between a and b (neither a space).
bool CanBreakBetween(unsigned a, unsigned b);

// The text with a line feed wherever it must wrap to fit width: the spaces
// at such a break are dropped, line feeds of the text are kept. A line
// holds at least one character.
std::string WrapText(std::string_view text, float width, const AdvanceTable& advances);
