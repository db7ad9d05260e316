// Every hit that lands in the walkthroughs of the shipped levels is heard in the frame it lands:
// told apart here from the game's own state (an enemy's or a shooting robot's being-hit flag
// turning true, the hero's or the chased car's bar dropping), each must have a sound of its kind
// starting in that very frame, at a pitch within 8% of the recording. And the drawn feedback
// (the shake above all) leaves the game itself alone: a walkthrough played with nothing of it
// drawn gives the same digest in every frame and the same positions at the end.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "app/state_dump.h"
#include "enemies/enemy_life.h"
#include "enemies/melee_enemy.h"
#include "iron/ui.h"
#include "iron/view_fx.h"
#include "level/player_health.h"
#include "missions/robber_chase.h"
#include "playthroughs/walkthrough_run.h"

namespace {

using iron::GameObject;

// Each landing seen in a frame, with the sounds that may say it.
struct Landing {
  std::string what;
  std::set<std::string> sounds;
};

// What landed in this frame, by comparing with the last frame's flags and fills.
class Watch {
 public:
  std::vector<Landing> frame(iron::Engine& e) {
    std::vector<Landing> out;
    std::map<uint64_t, float> fills;
    e.scene().forEachObject([&](GameObject& o) {
      const uint64_t key = (static_cast<uint64_t>(o.id().index) << 32) | o.id().generation;
      auto rising = [&](bool now, const char* what, std::set<std::string> sounds) {
        auto [it, fresh] = flags_.try_emplace(key, now);
        if (!fresh && now && !it->second) out.push_back({o.path() + " " + what, std::move(sounds)});
        it->second = now;
      };
      if (auto* m = o.get<game::MeleeEnemy>(); m && m->running()) rising(m->healtyh, "struck", {"punch", "kick"});
      if (auto* l = o.get<game::EnmyLife>(); l && l->running()) rising(l->healtyh, "shelled", {"blast"});
      auto bar = [&](iron::Image* img, const char* what, const char* sound) {
        if (!img || fills.count(reinterpret_cast<uintptr_t>(img))) return;
        fills[reinterpret_cast<uintptr_t>(img)] = img->fill();
        auto [it, fresh] = bars_.try_emplace(reinterpret_cast<uintptr_t>(img), img->fill());
        if (!fresh && img->fill() < it->second) out.push_back({img->gameObject->path() + " " + what, {sound}});
        it->second = img->fill();
      };
      if (auto* p = o.get<game::PlayerHealth>(); p && p->running()) bar(p->PlayrHealth.peek(), "hero hurt", "hurt");
      if (auto* c = o.get<game::ChaseCarLife>(); c && c->running()) bar(c->CarLife.peek(), "car hit", "blast");
    });
    return out;
  }

 private:
  std::map<uint64_t, bool> flags_;
  std::map<uintptr_t, float> bars_;
};

class HitSounds : public ::testing::TestWithParam<walkthroughs::Walkthrough> {};

TEST_P(HitSounds, EveryLandedHitStartsItsSoundInTheSameFrame) {
  walkthroughs::Player player(GetParam());
  Watch watch;
  long long landed = 0, heard = 0;
  std::string missed;
  ASSERT_TRUE(player.play([&](iron::Engine& e) {
    for (const Landing& l : watch.frame(e)) {
      ++landed;
      bool found = false;
      for (const iron::SoundPlayed& s : e.sounds())
        if (s.frame == e.time.frame && l.sounds.count(s.name)) {
          found = true;
          EXPECT_NEAR(s.pitch, 1.0f, 0.08f + 1e-6f) << s.name;
        }
      if (found)
        ++heard;
      else if (missed.size() < 400)
        missed += " frame " + std::to_string(e.time.frame) + ": " + l.what + ";";
    }
  })) << player.engine->error();
  std::printf("[ hit sound ] %-16s %lld of %lld landed hits heard in their frame\n",
              walkthroughs::nameOf(GetParam()).c_str(), heard, landed);
  EXPECT_GT(landed, 0);
  EXPECT_EQ(heard, landed) << "not heard:" << missed;
  EXPECT_TRUE(player.faults().empty()) << player.faults()[0];
}

INSTANTIATE_TEST_SUITE_P(Walkthroughs, HitSounds, ::testing::ValuesIn(walkthroughs::kAll),
                         [](const auto& i) { return walkthroughs::nameOf(i.param); });

// The digest of every frame, and the positions at the end, with the feedback drawn or not.
struct Played {
  std::vector<uint64_t> digests;
  nlohmann::json positions = nlohmann::json::array();
  float shook = 0;  // the largest shake drawn
};

Played play(const walkthroughs::Walkthrough& w, bool drawn) {
  walkthroughs::Player player(w);
  Played r;
  iron::viewEffects(*player.engine)->drawn = drawn;
  EXPECT_TRUE(player.play([&](iron::Engine& e) {
    r.digests.push_back(app::stateDigest(e));
    r.shook = std::max(r.shook, glm::length(iron::viewEffects(e)->shake()));
  }));
  // Held here: a loop over a member of the returned state would outlive the state itself.
  const nlohmann::ordered_json state = app::stateJson(*player.engine, player.device());
  for (const auto& o : state["objects"]) r.positions.push_back({o["path"], o["position"], o["euler"]});
  return r;
}

class DrawnOnly : public ::testing::TestWithParam<walkthroughs::Walkthrough> {};

TEST_P(DrawnOnly, TheShakeAndTheRestLeaveTheDigestAndThePositionsAsTheyAre) {
  const Played shown = play(GetParam(), true);
  const Played bare = play(GetParam(), false);
  EXPECT_GT(shown.shook, 0.05f) << "the view did shake";
  EXPECT_EQ(bare.shook, 0);
  ASSERT_EQ(shown.digests.size(), bare.digests.size());
  for (size_t i = 0; i < shown.digests.size(); ++i)
    ASSERT_EQ(shown.digests[i], bare.digests[i]) << "the digests part at frame " << i + 1;
  EXPECT_EQ(shown.positions, bare.positions);
}

// A kill and kicks of the hero (level 1), shells on the chased car (level 6).
INSTANTIATE_TEST_SUITE_P(Walkthroughs, DrawnOnly, ::testing::Values(walkthroughs::kAll[0], walkthroughs::kAll[6]),
                         [](const auto& i) { return walkthroughs::nameOf(i.param); });

}  // namespace
