#pragma once
// The global scale window's rules: a scale type placed on a root, and which
// type a mask shows as.
#include <cstdint>

// The interval mask of the type (above 119 read as 119) placed on the root
// (read modulo 12): bit (root + k) mod 12 for every interval k of the type.
uint16_t RotateScalePattern(int type, int root);

// The type a 12-bit mask shows as on the root: the stored type when its
// pattern equals the mask, else the first type from 0 whose pattern does;
// -1 when none does (a custom scale).
int ShownScaleType(uint16_t mask, int storedType, int root);
