// Numbers as text for the state file, scripts and recordings, written without std::to_chars and
// read without std::from_chars for floating point (the web build's C++ library has neither).
#pragma once

#include <string>
#include <string_view>

namespace iron {

// The shortest decimal text that reads back as exactly `v`, in the form std::to_chars gives
// with no format argument: fixed or exponent notation, whichever is shorter (fixed on a tie);
// "inf", "-inf", "nan", "-0" as they come.
std::string shortestText(double v);
std::string shortestText(float v);

// The whole of `s` as a decimal number, as std::from_chars reads it: an optional '-', digits
// with an optional point and exponent; no spaces, no '+', no hexadecimal. False when any of `s`
// is left over or the value is out of range.
bool parseDecimal(std::string_view s, double& out);

}  // namespace iron
