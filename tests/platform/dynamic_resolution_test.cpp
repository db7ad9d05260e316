// The dynamic resolution against simulated devices: a frame costs a fixed part and a part that
// grows with the 3D view's pixels (the scale squared), and a display with vsync shows it at the
// next whole refresh.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/dynamic_resolution.h"

using namespace iron;

namespace {

constexpr double kTarget = 1.0 / 60.0;

struct Device {
  double fixed;     // seconds a frame costs whatever the resolution
  double perView;   // seconds the full-resolution 3D view costs
  bool vsync = true;
  double interval(float scale) const {
    const double cost = fixed + perView * scale * scale;
    return vsync ? std::ceil(cost / kTarget - 1e-9) * kTarget : std::max(cost, kTarget);
  }
};

struct Played {
  float scale = 1;
  double longSeconds = 0;  // time spent in frames a tenth or more above the aimed frame time
  int changes = 0;
};

// Plays `seconds` of frames on `device`; `from` is when the figures start being gathered.
Played play(DynamicResolution& d, const Device& device, double seconds, double from = 0, float floor = 0.3f,
         float ceiling = 1.0f) {
  Played r;
  const int changesBefore = d.changes();
  int changesAtFrom = changesBefore;
  bool counting = from <= 0;
  float scale = d.scale() < 0 ? ceiling : d.scale();
  for (double t = 0; t < seconds;) {
    const double dt = device.interval(scale);
    t += dt;
    if (!counting && t >= from) {
      counting = true;
      changesAtFrom = d.changes();
    }
    if (counting && dt > kTarget * 1.1) r.longSeconds += dt;
    scale = d.frame(dt, kTarget, floor, ceiling);
  }
  r.scale = scale;
  r.changes = d.changes() - changesAtFrom;
  return r;
}

TEST(DynamicResolution, SettlesWhereTheDeviceKeepsTheFrameRate) {
  struct Case {
    const char* name;
    Device device;
    float lowest, highest;  // where the scale ends
  };
  const Case cases[] = {
      {"a fast device keeps the full resolution", {0.004, 0.006}, 1.0f, 1.0f},
      {"a device far too slow goes to the floor", {0.1, 0.3}, 0.3f, 0.3f},
      // Frames run long above a scale of about 0.87.
      {"a device on the edge stays just under it", {0.004, 0.0167}, 0.7f, 0.875f},
      {"without vsync as well", {0.004, 0.0167, false}, 0.7f, 0.91f},
  };
  for (const Case& c : cases) {
    DynamicResolution d;
    const Played r = play(d, c.device, 90, 30);
    EXPECT_GE(r.scale, c.lowest) << c.name;
    EXPECT_LE(r.scale, c.highest) << c.name;
    // Settled: a few tries upward a minute at most, and long frames a small share of the time.
    EXPECT_LE(r.changes, 10) << c.name;
    if (c.lowest == c.highest) {
      EXPECT_EQ(r.changes, 0) << c.name;
    }
    if (c.device.fixed + c.device.perView * c.lowest * c.lowest < kTarget) {
      EXPECT_LT(r.longSeconds, 60 * 0.05) << c.name;
    }
  }
}

TEST(DynamicResolution, ComesBackUpWhenTheLoadGoesAndIgnoresASingleStall) {
  DynamicResolution d;
  const Device heavy{0.03, 0.05}, light{0.004, 0.006};
  EXPECT_LE(play(d, heavy, 10).scale, 0.35f);
  EXPECT_EQ(play(d, light, 15).scale, 1.0f) << "back to the ceiling once frames hold";

  // A scene load: one frame of half a second among steady ones.
  const int before = d.changes();
  for (int i = 0; i < 200; ++i) d.frame(i == 100 ? 0.5 : kTarget, kTarget, 0.3f, 1.0f);
  EXPECT_EQ(d.changes(), before);
  EXPECT_EQ(d.scale(), 1.0f);
}

TEST(DynamicResolution, TheRenderScaleSettingIsTheCeiling) {
  DynamicResolution d;
  const Device light{0.004, 0.006};
  EXPECT_EQ(play(d, light, 5, 0, 0.3f, 0.75f).scale, 0.75f);
  // Lowered by the player: at once, without waiting for a window.
  EXPECT_EQ(d.frame(kTarget, kTarget, 0.3f, 0.5f), 0.5f);
  // A floor above the ceiling gives way to it, even on a device far too slow.
  EXPECT_EQ(play(d, {0.1, 0.3}, 5, 0, 0.6f, 0.5f).scale, 0.5f);
  // Raised again: the scale climbs back to it.
  EXPECT_EQ(play(d, light, 15, 0, 0.3f, 1.0f).scale, 1.0f);
}

TEST(DynamicResolution, TheFloorKeepsEnoughLinesOfTheView) {
  struct Case {
    int w, h;
    float floor;
  };
  const Case cases[] = {
      {844, 390, 270.0f / 390}, {1688, 780, 270.0f / 780}, {390, 844, 270.0f / 390},  // a phone at 1x, 2x, upright
      {320, 200, 1.0f},                                                                // a tiny window: never above 1
      {3840, 2160, DynamicResolution::kMinScale},                                       // 4K: never below the least
      {0, 0, 1.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DynamicResolution::floorFor(c.w, c.h), c.floor) << c.w << "x" << c.h;
}

}  // namespace
