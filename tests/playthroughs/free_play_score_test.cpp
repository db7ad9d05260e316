// Free play scores each of its heroes on the HUD while it is out: the walker's seconds out of
// the hunters' reach, the submarine's metres sailed, the fighter's attacks that land. Each rises
// on what it counts and on nothing else, and nothing of it reaches the progress store.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/ui.h"
#include "level/play_score.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "shell/game_state.h"
#include "support/test_support.h"

using namespace iron;

namespace {

constexpr int kFreePlay = 12;

class FreePlay : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::registerAllTypes();
    game::resetSharedStatics();
    std::string err;
    catalogue_ = Catalogue::load(IRONSHIFT_TEST_DIR "/../content", err);
    ASSERT_TRUE(catalogue_) << err;
    EngineConfig cfg;
    cfg.contentRoot = IRONSHIFT_TEST_DIR "/../content";
    cfg.width = 844;
    cfg.height = 390;
    cfg.platform = PlatformKind::Phone;  // the knobs follow fingers
    engine = std::make_unique<Engine>(cfg, catalogue_, &prefs, game::sharedStatics());
    attachCoreSystems(*engine);
    engine->input.screenWidth = 844;
    engine->input.screenHeight = 390;
    ASSERT_TRUE(engine->start(kFreePlay));
    run(0.5);
  }
  void TearDown() override {
    ASSERT_TRUE(engine);
    EXPECT_TRUE(prefs.all().empty()) << "free play stores nothing";
    for (const auto& l : engine->log()) EXPECT_NE(l.kind, "fault") << l.text;
  }

  bool frame(const std::vector<InputEvent>& events = {}) { return engine->frame(events, 1.0 / 60.0); }
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) ASSERT_TRUE(frame());
  }
  void tap(const std::string& path) {
    InputEvent press{InputEvent::Press};
    press.path = path;
    ASSERT_TRUE(frame({press}));
    InputEvent release{InputEvent::Release};
    release.path = path;
    ASSERT_TRUE(frame({release}));
  }
  // Picks a hero on the chooser: its score, and the HUD text that shows it.
  game::PlayScore* pick(const std::string& button, const std::string& zone) {
    tap("Panels/Choose/" + button);
    run(0.2);
    GameObject* score = engine->scene().findByPath("Zones/" + zone + "/Score");
    if (!score || !score->activeInHierarchy()) return nullptr;
    return score->get<game::PlayScore>();
  }
  std::string shown(const std::string& zone) {
    GameObject* t = engine->scene().findByPath("Zones/" + zone + "/Score/Strip/Text");
    return t && t->activeInHierarchy() ? t->get<Text>()->text : "";
  }
  vec3 at(const std::string& path) { return engine->scene().findByPath(path)->transform.position(); }
  float nearestHunter(const std::string& zone, const std::string& hero) {
    float best = 1e9f;
    for (int k = 1; k <= 3; ++k)
      if (GameObject* h = engine->scene().findByPath("Zones/" + zone + "/Hunter" + std::to_string(k))) {
        vec3 d = h->transform.position() - at(hero);
        d.y = 0;
        best = std::min(best, glm::length(d));
      }
    return best;
  }

  SqlitePrefs prefs{":memory:"};
  std::shared_ptr<Catalogue> catalogue_;
  std::unique_ptr<Engine> engine;
};

TEST_F(FreePlay, TheWalkerScoresTheSecondsItKeepsOutOfTheHuntersReach) {
  game::PlayScore* score = pick("Walker", "Arena");
  ASSERT_NE(score, nullptr);
  // The hunters start across the arena: standing still, the run grows by the second.
  run(3);
  EXPECT_GE(score->score(), 2);
  EXPECT_LE(score->score(), 3);
  EXPECT_EQ(shown("Arena"), "Clear " + std::to_string(score->score()) + " s  Best " + std::to_string(score->best()) + " s");
  const int before = score->best();
  // Caught: the run starts again from nothing, the best of the session stays.
  for (int i = 0; i < 20 * 60 && nearestHunter("Arena", "Zones/Arena/Walker") > score->reach; ++i) ASSERT_TRUE(frame());
  ASSERT_LE(nearestHunter("Arena", "Zones/Arena/Walker"), score->reach) << "the hunters reach a walker that stands";
  ASSERT_TRUE(frame());
  EXPECT_EQ(score->score(), 0);
  EXPECT_GE(score->best(), before);
  EXPECT_EQ(shown("Arena"), "Clear 0 s  Best " + std::to_string(score->best()) + " s");
}

TEST_F(FreePlay, TheSubmarineScoresTheMetresItSails) {
  game::PlayScore* score = pick("Submarine", "Harbour");
  ASSERT_NE(score, nullptr);
  run(2);
  EXPECT_EQ(score->score(), 0) << "lying still sails nothing";
  EXPECT_EQ(shown("Harbour"), "Sailed 0 m");
  // The knob pushed up sails it ahead; the score is the way it made over the water.
  GameObject* knob = engine->scene().findByPath("Zones/Harbour/Submarine/SubCanvas/Knob");
  ASSERT_NE(knob, nullptr);
  const vec2 grab = knob->get<UIRect>()->rect.center();
  const vec3 from = at("Zones/Harbour/Submarine");
  ASSERT_TRUE(frame({testing_support::touch(InputEvent::TouchDown, 1, grab)}));
  ASSERT_TRUE(frame({testing_support::touch(InputEvent::TouchMove, 1, grab + vec2(0, 25))}));
  run(4);
  ASSERT_TRUE(frame({testing_support::touch(InputEvent::TouchUp, 1, grab + vec2(0, 25))}));
  vec3 way = at("Zones/Harbour/Submarine") - from;
  way.y = 0;
  ASSERT_GT(glm::length(way), 5.0f) << "the submarine sailed";
  EXPECT_GE(score->score(), static_cast<int>(glm::length(way)) - 1);
  EXPECT_LE(score->score(), static_cast<int>(glm::length(way) * 1.3f) + 1);
  EXPECT_EQ(shown("Harbour"), "Sailed " + std::to_string(score->score()) + " m");
  const int sailed = score->score();
  run(3);
  EXPECT_LE(score->score(), sailed + 3) << "coasting to a stop adds only the way it makes";
}

TEST_F(FreePlay, TheFighterScoresTheAttacksThatLandOnAHunter) {
  game::PlayScore* score = pick("Fighter", "Ring");
  ASSERT_NE(score, nullptr);
  const std::string punch = "Zones/Ring/Fighter/FighterCanvas/Punch";
  // Punches at the air while the hunters are across the arena land nothing.
  for (int k = 0; k < 3; ++k) {
    tap(punch);
    run(0.8);
  }
  EXPECT_EQ(score->score(), 0);
  EXPECT_EQ(shown("Ring"), "Hits 0");
  // The hunters come to a fighter that stands; each punch with one in reach before it lands.
  for (int i = 0; i < 20 * 60 && nearestHunter("Ring", "Zones/Ring/Fighter") > 1.9f; ++i) ASSERT_TRUE(frame());
  ASSERT_LE(nearestHunter("Ring", "Zones/Ring/Fighter"), 1.9f);
  run(1);
  for (int k = 0; k < 4; ++k) {
    tap(punch);
    run(0.8);
  }
  EXPECT_EQ(score->score(), 4);
  EXPECT_EQ(shown("Ring"), "Hits 4");
  // A tap during an attack's lock starts no attack and scores nothing.
  tap(punch);
  run(0.1);
  tap(punch);
  run(0.8);
  EXPECT_EQ(score->score(), 5);
}

}  // namespace
