#include "iron/number_text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace iron {

namespace {

double readBack(const char* s, double) { return std::strtod(s, nullptr); }
float readBack(const char* s, float) { return std::strtof(s, nullptr); }

// Adds one to the last digit of a decimal in exponent form ("9.99e+01" becomes "1.00e+02").
std::string nextUp(const std::string& text) {
  const size_t e = text.find('e');
  std::string mant = text.substr(0, e);
  int exp = std::atoi(text.c_str() + e + 1);
  size_t i = mant.size();
  while (i-- > 0) {
    if (mant[i] == '.' || mant[i] == '-') continue;
    if (mant[i] != '9') {
      ++mant[i];
      break;
    }
    mant[i] = '0';
    if (i == 0 || (i == 1 && mant[0] == '-')) {
      // Every digit carried: 9.99 becomes 1.00 one power up.
      mant[i] = '1';
      ++exp;
      break;
    }
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  return mant + buf;
}

template <class T>
std::string shortest(T v, int maxDigits) {
  if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  // The fewest significant digits that read back as v: the nearest decimal of that many digits,
  // or the one above it (around a power of two the gap below is half the gap above).
  std::string sci;
  char buf[64];
  for (int p = 1; p <= maxDigits; ++p) {
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, static_cast<double>(v));
    if (readBack(buf, v) == v) {
      sci = buf;
      break;
    }
    if (std::fabs(readBack(buf, v)) < std::fabs(v)) {
      const std::string up = nextUp(buf);
      if (readBack(up.c_str(), v) == v) {
        sci = up;
        break;
      }
    }
  }
  if (sci.empty()) sci = buf;  // maxDigits always reads back; kept for safety

  // The same digits in fixed notation.
  const bool negative = sci[0] == '-';
  const size_t e = sci.find('e');
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  const int exp = std::atoi(sci.c_str() + e + 1);
  const int n = static_cast<int>(digits.size());
  std::string fixed = negative ? "-" : "";
  if (exp >= 0) {
    if (exp + 1 >= n) {
      // A whole number in fixed notation shows its exact value (as "%.0f" does), not the
      // shortest digits padded with zeros: a float of 2111731072 reads "2111731072".
      char whole[320];
      std::snprintf(whole, sizeof whole, "%.0f", std::fabs(static_cast<double>(v)));
      fixed += whole;
    } else fixed += digits.substr(0, static_cast<size_t>(exp + 1)) + "." + digits.substr(static_cast<size_t>(exp + 1));
  } else {
    fixed += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  }
  return fixed.size() <= sci.size() ? fixed : sci;
}

}  // namespace

std::string shortestText(double v) { return shortest(v, 17); }
std::string shortestText(float v) { return shortest(v, 9); }

bool parseDecimal(std::string_view s, double& out) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  // strtod would also take spaces, a '+' and hexadecimal; the text format has none of them.
  if (i >= s.size()) return false;
  const char c = s[i];
  const bool digitOrPoint = (c >= '0' && c <= '9') || c == '.';
  const bool word = c == 'i' || c == 'I' || c == 'n' || c == 'N';
  if (!digitOrPoint && !word) return false;
  if (c == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) return false;
  const std::string text(s);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return false;
  if (errno == ERANGE && (v == 0 || std::isinf(v))) return false;
  out = v;
  return true;
}

}  // namespace iron
