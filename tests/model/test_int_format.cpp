// The check of locale texts used as printf formats for one int.
#include <gtest/gtest.h>

#include "model/int_format.h"

// A format passes only with exactly one %d or %i conversion, optionally with the -, +, space or 0
// flags and a width, plus any %% literals. Precision, a * width, length modifiers, %n, other
// conversions and a stray % all fail.
TEST(IntPrintfFormat, OnlyOneIntConversionPasses)
{
    struct Case {
        const char* format;
        bool valid;
    };
    const Case cases[] = {
        {"%d", true},          {"%+d st", true},     {"%i oct", true},   {"%-3d%%", true},
        {"100%% %05d", true},  {"% d", true},        {"", false},        {"st", false},
        {"%s", false},         {"%d %d", false},     {"%n%d", false},    {"%.2d", false},
        {"%*d", false},        {"%ld", false},       {"%", false},       {"%d%", false},
        {"%x", false},         {"%%", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSingleIntPrintfFormat(c.format), c.valid) << c.format;
    EXPECT_STREQ(CheckedIntPrintfFormat("%+d st"), "%+d st");
    // A rejected or null format falls back to plain %d.
    EXPECT_STREQ(CheckedIntPrintfFormat("%s"), "%d");
    EXPECT_STREQ(CheckedIntPrintfFormat(nullptr), "%d");
}
