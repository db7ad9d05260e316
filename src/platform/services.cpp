/*
 * Produces a repeatable stream of 32-bit numbers from a seed with the PCG generator; both ranges
 * draw from it.
 */
#include "iron/services.h"

namespace iron {

void Random::reseed(uint64_t seed) {
  state_ = 0;
  // The low bit keeps the increment odd, which the generator needs for its full period.
  inc_ = (seed << 1u) | 1u;
  next();
  state_ += 0x853c49e6748fea9bULL + seed;
  next();
}

uint32_t Random::next() {
  const uint64_t old = state_;
  state_ = old * 6364136223846793005ULL + inc_;
  const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  const uint32_t rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
}

float Random::range(float lo, float hi) {
  // 2^24 + 1 evenly spaced values from lo to hi inclusive.
  const uint32_t r = next() % 16777217u;
  return lo + (hi - lo) * (static_cast<float>(r) / 16777216.0f);
}

int Random::range(int lo, int hi) {
  // An empty range draws nothing, leaving the stream where it was.
  if (hi <= lo) return lo;
  return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo));
}

}  // namespace iron
