/*
 * Decodes one UTF-8 code point: the lead byte's high bits give the length, each continuation byte
 * adds six bits, and overlong forms and values above 0x10FFFF are rejected.
 */
#include "core/utf8.h"

unsigned NextCodePoint(const char*& p, const char* end)
{
    const auto byte = [](const char* at) { return static_cast<unsigned char>(*at); };
    const unsigned b0 = byte(p);
    const int length = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || end - p < length) {
        ++p;
        return kNotACodePoint;
    }
    // The mask keeps the lead byte's payload bits: 5 for length 2, 4 for length 3, 3 for length 4.
    unsigned cp = length == 1 ? b0 : b0 & (0x7Fu >> length);
    for (int i = 1; i < length; ++i) {
        if ((byte(p + i) & 0xC0) != 0x80) {
            ++p;
            return kNotACodePoint;
        }
        cp = (cp << 6) | (byte(p + i) & 0x3Fu);
    }
    // The shortest form only, and nothing past Unicode's last code point.
    static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF) {
        ++p;
        return kNotACodePoint;
    }
    p += length;
    return cp;
}
