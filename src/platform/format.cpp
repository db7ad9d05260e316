#include "iron/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace iron {

std::string formatWhole(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  const double r = std::round(value);  // halves away from zero
  if (r == 0) return "0";              // no "-0"
  // Health bars and timers show such numbers every frame: integer digits, not printf's.
  if (std::fabs(r) < 1e15) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<long long>(r)).ptr;
    return std::string(digits, end);
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", r);
  return buf;
}

}  // namespace iron
