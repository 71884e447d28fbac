#include <gtest/gtest.h>

#include <string_view>

#include "core/utf8.h"

TEST(Utf8, ReadsEachCodePointAndTakesABadSequenceAsOneByte)
{
    struct Case {
        std::string_view text;
        unsigned first; // the first code point read
        long length;    // how far it moved
    } cases[] = {
        {"a", 'a', 1},
        {"é", 0xE9, 2},
        {"日本", 0x65E5, 3},
        {"\xF0\x9F\x8E\xB9", 0x1F3B9, 4},              // a four-byte character
        {"\x80x", kNotACodePoint, 1},                   // a continuation byte alone
        {"\xE6\x97", kNotACodePoint, 1},                // cut off by the end
        {"\xE6x\x97", kNotACodePoint, 1},               // broken by an ASCII byte
        {"\xC0\x80", kNotACodePoint, 1},                // overlong NUL
        {"\xE0\x80\x80", kNotACodePoint, 1},            // overlong in three bytes
        {"\xF4\x90\x80\x80", kNotACodePoint, 1},        // past U+10FFFF
        {"\xFF", kNotACodePoint, 1},
    };
    for (const Case& c : cases) {
        const char* p = c.text.data();
        EXPECT_EQ(NextCodePoint(p, c.text.data() + c.text.size()), c.first) << c.text;
        EXPECT_EQ(p - c.text.data(), c.length) << c.text;
    }
}
