#pragma once
#include <array>

// The next colour of a 12-entry pastel wheel (RGBA, alpha 1). Any thread; the
// engine calls it for every monitor event.
std::array<float, 4> NextActivityColor();

// The wheel itself, in index order.
const std::array<std::array<float, 4>, 12>& ActivityColorWheel();
