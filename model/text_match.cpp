/*
 * Case-insensitive substring search over byte ranges, folding only ASCII A to Z, with a
 * string_view wrapper that reports whether any match exists.
 */
#include "model/text_match.h"

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

const char* ContainsCaseInsensitive(const char* textBegin, const char* textEnd, const char* needleBegin,
                                    const char* needleEnd)
{
    const auto needleLength = needleEnd - needleBegin;
    if (needleLength <= 0)
        return textBegin;
    // The loop stops once fewer than needleLength bytes remain, so p[i] never reads past textEnd.
    for (const char* p = textBegin; textEnd - p >= needleLength; ++p) {
        auto i = decltype(needleLength){0};
        while (i < needleLength && Lower(p[i]) == Lower(needleBegin[i]))
            ++i;
        if (i == needleLength)
            return p;
    }
    return textEnd;
}

bool ContainsCaseInsensitive(std::string_view text, std::string_view needle)
{
    const char* end = text.data() + text.size();
    // Needed because the pointer form returns textBegin for an empty needle. For empty text that
    // equals end, which the comparison below would read as no match.
    if (needle.empty())
        return true;
    return ContainsCaseInsensitive(text.data(), end, needle.data(), needle.data() + needle.size()) != end;
}
