/*
 * Checks a printf format by hand and falls back to "%d" unless the format holds one plain int
 * conversion.
 */
#include "model/int_format.h"

#include <cstring>

bool IsSingleIntPrintfFormat(std::string_view format)
{
    int conversions = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]) != nullptr)
            ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            ++i;
        // A precision, a length modifier, '*', another letter or a '%' at the very end rejects the
        // format; "%3d%%" passes with one conversion.
        if (i >= format.size() || (format[i] != 'd' && format[i] != 'i'))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

const char* CheckedIntPrintfFormat(const char* format)
{
    return format != nullptr && IsSingleIntPrintfFormat(format) ? format : "%d";
}
