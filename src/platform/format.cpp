#include "iron/format.h"

#include <cmath>
#include <cstdio>

namespace iron {

std::string formatWhole(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  const double r = std::round(value);  // halves away from zero
  if (r == 0) return "0";              // no "-0"
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.0f", r);
  return buf;
}

}  // namespace iron
