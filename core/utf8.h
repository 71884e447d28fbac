#pragma once
// Reading UTF-8 text one code point at a time.

// What NextCodePoint gives for a byte that starts no valid sequence.
inline constexpr unsigned kNotACodePoint = 0xFFFFFFFFu;

// The code point at p, moving p past it. A malformed, overlong or cut-off
// sequence is taken as one bad byte: p moves past that byte alone and
// kNotACodePoint comes back. p must be before end.
unsigned NextCodePoint(const char*& p, const char* end);
