#pragma once
// Locale texts used as printf formats for one int: only a text with exactly
// one %d or %i conversion (flags and width allowed, "%%" as a literal) is
// handed to printf; anything else would read past the arguments.
#include <string_view>

bool IsSingleIntPrintfFormat(std::string_view format);
// The format itself when it passes the check, else "%d".
const char* CheckedIntPrintfFormat(const char* format);
