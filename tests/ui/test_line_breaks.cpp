#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ui/rules/line_breaks.h"

namespace {

// ASCII one unit wide, everything else (the CJK characters here) two.
AdvanceTable HalfAndFullWidth()
{
    static const std::vector<float> ascii(128, 1.0f);
    return {ascii.data(), int(ascii.size()), 2.0f, 1.0f};
}

} // namespace

TEST(LineBreaks, CjkBreaksBetweenCharactersAndKeepsLatinRunsWhole)
{
    struct Case {
        const char* text;
        float width;
        const char* wrapped;
    } cases[] = {
        // Spaces only, as before.
        {"hello world foo", 11, "hello world\nfoo"},
        {"hello   world", 7, "hello\nworld"},
        {"abcdefghijkl", 5, "abcde\nfghij\nkl"}, // a word wider than the line is cut
        // "DAW" moves whole to the next line rather than splitting "DA" / "W".
        {"これはDAWです", 8, "これは\nDAWです"},
        {"これはDAWです", 10, "これはDAW\nです"},
        // After "MIDI " the sentence fills the line instead of hanging.
        {"MIDI ルーティングを作ります", 12, "MIDI ルー\nティングを作\nります"},
        // Digits and their point stay together.
        {"音量は64.0です", 7, "音量は\n64.0で\nす"},
        // Closing punctuation and small kana never start a line, opening
        // punctuation never ends one.
        {"日本語。日本", 6, "日本\n語。日\n本"},
        {"音が「ド」です", 6, "音が\n「ド」\nです"},
        {"まちょっと", 6, "ま\nちょっ\nと"},
        // Korean breaks between syllables as well as at its spaces.
        {"한국어 텍스트", 6, "한국어\n텍스트"},
        {"한국어텍스트", 6, "한국어\n텍스트"},
        // Line feeds of the text are kept; an indent after one too.
        {"a\n\n  b", 10, "a\n\n  b"},
        {"ab\n", 10, "ab\n"},
        // Never zero characters on a line.
        {"日本", 1, "日\n本"},
        {"", 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapText(c.text, c.width, HalfAndFullWidth()), c.wrapped) << c.text << " at " << c.width;
}

TEST(LineBreaks, WhichCharactersMayBeBrokenBetween)
{
    for (auto [cp, cjk] : {std::pair{U'日', true}, {U'か', true}, {U'한', true}, {U'，', true}, {U'Ж', false},
                           {U'é', false}})
        EXPECT_EQ(IsCjkCodePoint(cp), cjk) << unsigned(cp);
    struct Case {
        char32_t a, b;
        bool canBreak;
    } cases[] = {
        {'a', 'b', false},     {U'Ж', U'Ж', false}, {'W', U'の', true},   {U'の', 'D', true},
        {U'本', U'、', false}, {U'（', U'本', false}, {U'本', ')', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanBreakBetween(c.a, c.b), c.canBreak) << unsigned(c.a) << " " << unsigned(c.b);
}
