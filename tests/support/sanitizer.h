#pragma once
// TARNWICK_ASAN: built with AddressSanitizer (gcc says so by a macro, clang
// by __has_feature).
#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_ASAN 1
#endif
#endif
