// The game's own content under a random player, and the soak: every scene loaded again and again
// in one process. No crash, no content fault, and memory that does not creep.
//
// IRONSHIFT_MONKEY_SECONDS sets the monkey's game time (five minutes by default; tools/monkey.sh
// runs the hour), IRONSHIFT_MONKEY_SEED its seed and IRONSHIFT_SOAK_CYCLES the soak's rounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "monkey/monkey.h"
#include "cameras/kit_routing.h"
#include "iron/ui.h"

#if defined(__SANITIZE_ADDRESS__)
#define MONKEY_UNDER_ASAN 1
#else
#define MONKEY_UNDER_ASAN 0
#endif

namespace {

// The game's content folder, or another one (IRONSHIFT_MONKEY_CONTENT).
const std::string kContent = std::getenv("IRONSHIFT_MONKEY_CONTENT") ? std::getenv("IRONSHIFT_MONKEY_CONTENT")
                                                                     : IRONSHIFT_TEST_DIR "/../content";

double envNumber(const char* name, double fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atof(v) : fallback;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (size_t i = 0; i < lines.size() && i < 20; ++i) s += lines[i] + "\n";
  return s;
}

// Frames of a thirtieth of a second: one or two physics steps each.
constexpr double kDt = 1.0 / 30.0;

TEST(Monkey, RandomTouchesTapsAndKeysThroughEveryScene) {
  const double total = envNumber("IRONSHIFT_MONKEY_SECONDS", 300);
  const auto seed = static_cast<uint64_t>(envNumber("IRONSHIFT_MONKEY_SEED", 20261223));
  monkey::Monkey m(seed, kContent);
  const int scenes = m.sceneCount();
  ASSERT_GT(scenes, 0);
  // The first minute visits every scene briefly, so memory reaches what the largest scene needs;
  // then each scene in turn for its share of the time, with the two panthers by turns.
  const double warmEach = 60.0 / scenes;
  const double segment = std::clamp((total - 60.0) / scenes, 5.0, 30.0);
  struct Sample {
    double t;
    long rssKiB;
    size_t heap;
  };
  std::vector<Sample> curve;
  double t = 0, nextSample = 0;
  int visit = 0;
  auto play = [&](int scene, double seconds) {
    const int hero = 2 + (visit / scenes) % 2;
    ++visit;
    if (visit == 1) {
      if (!m.restart(scene, hero)) return false;
    } else {
      game::Minimap::i = hero;  // as the menu's hero choice leaves it
      m.load(scene);
    }
    for (double end = t + seconds; t < end; t += kDt) {
      if (!m.frame(kDt, true)) return false;
      if (t >= nextSample) {
        curve.push_back({t, monkey::residentKiB(), monkey::heapInUse()});
        nextSample += 10;
      }
    }
    return true;
  };
  for (int s = 0; s < scenes; ++s) ASSERT_TRUE(play(s, warmEach)) << m.error();
  for (int s = 0; t < total; s = (s + 1) % scenes) ASSERT_TRUE(play(s, std::min(segment, total - t))) << m.error();

  const auto& c = m.counts();
  std::printf("monkey: seed %llu, %.0f s of game time, %llu frames, %llu touches, %llu button taps, %llu keys, "
              "%llu scene loads, %llu quits (engine restarted)\n",
              static_cast<unsigned long long>(seed), t, static_cast<unsigned long long>(c.frames),
              static_cast<unsigned long long>(c.touches), static_cast<unsigned long long>(c.taps),
              static_cast<unsigned long long>(c.keys), static_cast<unsigned long long>(c.loads),
              static_cast<unsigned long long>(c.quits));
  std::printf("monkey: t(s) rss(KiB) heap-in-use(KiB)\n");
  for (auto& s : curve) std::printf("monkey: %6.0f %8ld %8zu\n", s.t, s.rssKiB, s.heap / 1024);
  EXPECT_TRUE(m.faults().empty()) << joined(m.faults());
  EXPECT_GT(c.taps, 0u);

  // Flat after the first minute: never above the first minute's peak by more than the allocator's
  // slack. Under AddressSanitizer freed memory sits in quarantine, so only the leak checker judges.
  if (!MONKEY_UNDER_ASAN && total >= 120) {
    long peak = 0;
    size_t heapPeak = 0;
    for (auto& s : curve)
      if (s.t <= 60) peak = std::max(peak, s.rssKiB), heapPeak = std::max(heapPeak, s.heap);
    for (auto& s : curve) {
      if (s.t <= 60) continue;
      EXPECT_LE(s.rssKiB, peak + 16 * 1024) << "resident memory at " << s.t << " s";
      EXPECT_LE(s.heap, heapPeak + 8 * 1024 * 1024) << "heap in use at " << s.t << " s";
    }
  }
}

// Every scene of the catalogue loaded in turn, fifty times in one process, played for a second
// each: by the monkey in odd rounds, untouched in even ones. After each load memory comes back to
// what that scene took in the first rounds.
TEST(Soak, EverySceneFiftyTimesInOneProcess) {
  // Under the sanitizers each load is ten times slower: a few rounds there (the leak checker
  // judges them at exit), fifty in the plain build.
  const int cycles = static_cast<int>(envNumber("IRONSHIFT_SOAK_CYCLES", MONKEY_UNDER_ASAN ? 4 : 50));
  monkey::Monkey m(7, kContent);
  const int scenes = m.sceneCount();
  std::vector<std::vector<long>> rss(scenes);
  std::vector<std::vector<size_t>> heap(scenes);
  ASSERT_TRUE(m.restart(0, 2)) << m.error();
  for (int c = 0; c < cycles; ++c) {
    for (int s = 0; s < scenes; ++s) {
      game::Minimap::i = 2 + c % 2;
      m.load(s);
      ASSERT_TRUE(m.frame(kDt, false)) << m.error();  // the load takes effect at this frame's end
      ASSERT_EQ(m.engine().sceneIndex(), s);
      rss[s].push_back(monkey::residentKiB());
      heap[s].push_back(monkey::heapInUse());
      for (int f = 0; f < 30; ++f) ASSERT_TRUE(m.frame(kDt, c % 2 == 1)) << m.error();
    }
  }
  EXPECT_TRUE(m.faults().empty()) << joined(m.faults());
  std::printf("soak: %d rounds of %d scenes, %llu loads, %llu frames; the engine's records: %zu log lines, %zu sounds, "
              "%zu vibrations, %zu missed presses\n",
              cycles, scenes, static_cast<unsigned long long>(m.counts().loads),
              static_cast<unsigned long long>(m.counts().frames), m.engine().log().size(), m.engine().sounds().size(),
              m.device().vibrations().size(), m.engine().ui().misses().size());
  for (int s = 0; s < scenes; ++s) {
    std::printf("soak: scene %2d rss(KiB) after load:", s);
    for (int c = 0; c < cycles; c += std::max(1, cycles / 10)) std::printf(" %ld", rss[s][c]);
    std::printf(" ... %ld; heap in use (KiB): %zu ... %zu\n", rss[s].back(), heap[s].front() / 1024,
                heap[s].back() / 1024);
  }
  if (MONKEY_UNDER_ASAN || cycles < 4) return;
  // Baseline: the most a load of this scene took in the first rounds (caches warm up, both heroes
  // and both kinds of round seen).
  for (int s = 0; s < scenes; ++s) {
    const long rssBase = *std::max_element(rss[s].begin(), rss[s].begin() + 4);
    const size_t heapBase = *std::max_element(heap[s].begin(), heap[s].begin() + 4);
    for (int c = 4; c < cycles; ++c) {
      EXPECT_LE(rss[s][c], rssBase + 4 * 1024) << "scene " << s << ", round " << c;
      EXPECT_LE(heap[s][c], heapBase + 256 * 1024) << "scene " << s << ", round " << c;
    }
  }
}

}  // namespace
