// Number formats the game shows on screen.
#pragma once

#include <string>

namespace iron {

// The whole-number format "0": the nearest whole number, halves going away from zero, "-" for
// negatives; a value that rounds to zero shows "0" (so -0.3 shows "0", -0.5 shows "-1").
std::string formatWhole(double value);

}  // namespace iron
