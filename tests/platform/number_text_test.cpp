// Numbers as text: the shortest round-trip form that the state file and recordings write, and
// the strict reading of numbers in scripts and on the command line.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "iron/number_text.h"

using namespace iron;

namespace {

TEST(NumberText, ShortestFormsOfKnownValues) {
  struct Case {
    double value;
    const char* text;
  };
  const Case doubles[] = {
      {0.0, "0"},           {-0.0, "-0"},         {1.0, "1"},          {-2.5, "-2.5"},
      {0.1, "0.1"},         {1.0 / 60.0, "0.016666666666666666"},     {100.0, "100"},
      {123456.0, "123456"}, {1e20, "1e+20"},      {1e-5, "1e-05"},     {0.001, "0.001"},
      {0.0001, "1e-04"},    {1.5e300, "1.5e+300"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {9.5, "9.5"},         {0.3, "0.3"},         {2.0 / 3.0, "0.6666666666666666"},
  };
  for (const Case& c : doubles) EXPECT_EQ(shortestText(c.value), c.text) << c.value;
  EXPECT_EQ(shortestText(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(shortestText(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(shortestText(std::nan("")), "nan");

  struct FloatCase {
    float value;
    const char* text;
  };
  const FloatCase floats[] = {
      {0.1f, "0.1"}, {1.0f / 3.0f, "0.33333334"}, {16777216.0f, "16777216"}, {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"}, {-0.75f, "-0.75"}, {0.5f, "0.5"},
  };
  for (const FloatCase& c : floats) EXPECT_EQ(shortestText(c.value), c.text) << c.value;
}

// Every text reads back as the value it came from; where the C++ library writes floating point
// itself, the texts are the same as its own, character for character.
TEST(NumberText, RoundTripsAndAgreesWithTheLibrary) {
  std::mt19937_64 rng(7);
  int compared = 0;
  for (int i = 0; i < 200000; ++i) {
    const uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    float f;
    const uint32_t fbits = static_cast<uint32_t>(bits >> 32);
    std::memcpy(&f, &fbits, sizeof f);
    // Plain values too (frame times, positions), not only random bit patterns.
    const double plain = static_cast<double>(static_cast<int64_t>(bits % 2000001) - 1000000) / 1000.0;
    for (double v : {d, plain}) {
      if (!std::isfinite(v)) continue;
      const std::string t = shortestText(v);
      ASSERT_EQ(std::strtod(t.c_str(), nullptr), v) << t;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, v);
      ASSERT_EQ(t, std::string(buf, r.ptr));
      ++compared;
#endif
    }
    for (float v : {f, static_cast<float>(plain)}) {
      if (!std::isfinite(v)) continue;
      const std::string t = shortestText(v);
      ASSERT_EQ(std::strtof(t.c_str(), nullptr), v) << t;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
      char buf[64];
      auto r = std::to_chars(buf, buf + sizeof buf, v);
      ASSERT_EQ(t, std::string(buf, r.ptr));
      ++compared;
#endif
    }
  }
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  EXPECT_GT(compared, 500000);
#endif
  // Powers of two, where the gap to the next value below is half the gap above.
  for (int e = -1074; e <= 1023; ++e) {
    const double v = std::ldexp(1.0, e);
    ASSERT_EQ(std::strtod(shortestText(v).c_str(), nullptr), v) << e;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    ASSERT_EQ(shortestText(v), std::string(buf, r.ptr)) << e;
#endif
  }
  for (int e = -149; e <= 127; ++e) {
    const float v = std::ldexp(1.0f, e);
    ASSERT_EQ(std::strtof(shortestText(v).c_str(), nullptr), v) << e;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    ASSERT_EQ(shortestText(v), std::string(buf, r.ptr)) << e;
#endif
  }
}

TEST(NumberText, ParsesWholeTextsOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"0", true, 0},          {"-1.5", true, -1.5},   {"0.016666666666666666", true, 1.0 / 60.0},
      {".5", true, 0.5},       {"-.25", true, -0.25},  {"1e3", true, 1000},
      {"2.5E-1", true, 0.25},  {"007", true, 7},       {"", false, 0},
      {"-", false, 0},         {".", false, 0},        {"+1", false, 0},
      {" 1", false, 0},        {"1 ", false, 0},       {"1e", false, 0},
      {"1.2.3", false, 0},     {"0x10", false, 0},     {"-0x1p3", false, 0},
      {"1e400", false, 0},     {"-1e400", false, 0},   {"1e-400", false, 0},
      {"abc", false, 0},       {"12abc", false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(parseDecimal(c.text, v), c.ok) << '"' << c.text << '"';
    if (c.ok) EXPECT_EQ(v, c.value) << c.text;
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    double lib = 0;
    const std::string s = c.text;
    auto r = std::from_chars(s.data(), s.data() + s.size(), lib);
    const bool libOk = r.ec == std::errc() && r.ptr == s.data() + s.size();
    EXPECT_EQ(libOk, c.ok) << "the library reads \"" << c.text << "\" otherwise";
#endif
  }
  // The words parse as the library reads them; callers refuse what is not finite.
  double v = 0;
  EXPECT_TRUE(parseDecimal("inf", v));
  EXPECT_TRUE(std::isinf(v));
  EXPECT_TRUE(parseDecimal("nan", v));
  EXPECT_TRUE(std::isnan(v));
}

}  // namespace
