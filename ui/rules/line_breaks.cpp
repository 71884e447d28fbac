/*
 * Wraps UTF-8 text to a width. WrapText asks FindLineEnd for each line's byte range and where the
 * next line starts, then joins the lines with line feeds. FindLineEnd measures code points through
 * the AdvanceTable and remembers the latest place a line may end: the start of a blank run, or a
 * point CanBreakBetween allows. When a character would overflow, it ends the line there. The
 * punctuation lists keep closing marks off line starts and opening marks off line ends.
 */
#include "ui/rules/line_breaks.h"

#include <string_view>

#include "core/utf8.h"

namespace {

bool IsBlank(unsigned cp)
{
    return cp == ' ' || cp == '\t' || cp == 0x3000;
}

// Closing punctuation, the prolonged sound mark and small kana: never at
// the start of a line.
bool IsClosing(unsigned cp)
{
    static constexpr std::u32string_view kClosing =
        U")]}>,.:;!?%\u2019\u201D\u2026\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u3041\u3043\u3045"
        U"\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE"
        U"\u30F5\u30F6\u30FC\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D";
    return kClosing.find(char32_t(cp)) != kClosing.npos;
}

// Punctuation that opens: never at the end of a line.
bool IsOpening(unsigned cp)
{
    static constexpr std::u32string_view kOpening =
        U"([{<\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\uFF08\uFF3B\uFF5B";
    return kOpening.find(char32_t(cp)) != kOpening.npos;
}

struct LineEnd {
    const char* end;  // the line's last byte + 1
    const char* next; // where the next line starts
    bool hard;        // ended by a line feed of the text
};

// The first character always fits (at != s), so each call advances even when width is below one
// glyph. With advances of 1 and width 3, the space in "ab cd" records a break at byte 2 with the
// next line at byte 3; "c" would reach 4, so the line is "ab".
LineEnd FindLineEnd(const char* s, const char* end, float width, const AdvanceTable& advances)
{
    float lineWidth = 0.0f;
    float blankWidth = 0.0f; // spaces that count only once text follows them
    LineEnd lastBreak{nullptr, nullptr, false};
    unsigned previous = 0;
    for (const char* p = s; p < end;) {
        const char* at = p;
        const unsigned cp = NextCodePoint(p, end);
        if (cp == '\n')
            return {at, p, true};
        // A carriage return takes no width and leaves previous alone, so CRLF ends a line as LF
        // does.
        if (cp == '\r')
            continue;
        if (IsBlank(cp)) {
            if (previous != 0 && !IsBlank(previous))
                lastBreak = {at, at, false};
            // The next line starts after the whole blank run, so the spaces at a soft break are
            // dropped; blanks add width only once text follows, so trailing spaces never force a
            // wrap.
            lastBreak.next = p;
            blankWidth += advances.Of(cp);
            previous = cp;
            continue;
        }
        if (previous != 0 && !IsBlank(previous) && CanBreakBetween(previous, cp))
            lastBreak = {at, at, false};
        const float advance = advances.Of(cp);
        if (lineWidth + blankWidth + advance > width && at != s) {
            if (lastBreak.end && lastBreak.next > s)
                return lastBreak;
            return {at, at, false}; // one word wider than the line
        }
        lineWidth += blankWidth + advance;
        blankWidth = 0.0f;
        previous = cp;
    }
    return {end, end, false};
}

} // namespace

bool IsCjkCodePoint(unsigned cp)
{
    return (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xA960 && cp <= 0xA97F) ||
           (cp >= 0xAC00 && cp <= 0xD7FF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
           (cp >= 0x20000 && cp <= 0x3FFFF);
}

bool CanBreakBetween(unsigned a, unsigned b)
{
    // Needs a CJK character on one side, so two Latin letters or digits never split.
    return (IsCjkCodePoint(a) || IsCjkCodePoint(b)) && !IsClosing(b) && !IsOpening(a);
}

std::string WrapText(std::string_view text, float width, const AdvanceTable& advances)
{
    std::string wrapped;
    wrapped.reserve(text.size() + 16);
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        const LineEnd line = FindLineEnd(s, end, width, advances);
        wrapped.append(s, line.end);
        s = line.next;
        // The last line ends with a line feed only when the text's own line feed ended it.
        if (line.hard || s < end)
            wrapped += '\n';
    }
    return wrapped;
}
