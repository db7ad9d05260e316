// The drawn feedback on a landed hit: the struck model's flash and knock-back, which leave its
// objects where they are, the hit's sound with a little pitch variety, the shake of strong hits
// and the red edges of a struck hero, each gone again in its short time.
#include <gtest/gtest.h>

#include <cmath>

#include "iron/view_fx.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

struct ViewFxTest : ::testing::Test {
  void SetUp() override {
    content.file("sounds/punch.wav", testing_support::readFile(IRONSHIFT_TEST_DIR "/../content/sounds/punch.wav"));
    content.scene(0, R"({"objects": [{"name": "Enemy", "position": [0, 0, 5],
      "children": [{"name": "Body", "components": [{"type": "Shape"}]}]}]})");
    game = std::make_unique<TestGame>(content);
    ASSERT_TRUE(game->start(0));
    fx = viewEffects(game->engine());
    ASSERT_NE(fx, nullptr);
  }
  // The contact lies 0.5 in front of the enemy at z = 5 and the push points along +z, away from
  // it, so a knock-back shows as a positive z offset.
  ViewEffects::Hit blow(bool strong, bool hero) {
    ViewEffects::Hit h;
    h.model = game->find("Enemy");
    h.contact = {0, 1.3f, 4.5f};
    h.push = {0, 0, 1};
    h.sound = "punch";
    h.strong = strong;
    h.hero = hero;
    return h;
  }
  // Null once no struck model is left. Looked up again after each frame, since the entry
  // disappears when its effect is over.
  const ViewEffects::Struck* struck() const {
    return fx->struck().empty() ? nullptr : &fx->struck().front();
  }
  TempContent content;
  std::unique_ptr<TestGame> game;
  ViewEffects* fx = nullptr;
};

TEST_F(ViewFxTest, TheStruckModelFlashesAndIsKnockedBackOnlyWhereItIsDrawn) {
  game->frame();
  fx->hit(blow(false, false));
  // Read before another frame runs, so it is the frame of the hit itself.
  const uint64_t frame = game->engine().time.frame;
  EXPECT_FALSE(fx->sparks().empty()) << "sparks at the contact";
  for (const ViewEffects::Spark& s : fx->sparks()) EXPECT_EQ(s.position, vec3(0, 1.3f, 4.5f));
  ASSERT_EQ(game->engine().sounds().size(), 1u);
  EXPECT_EQ(game->engine().sounds()[0].name, "punch");
  EXPECT_EQ(game->engine().sounds()[0].frame, frame) << "the sound starts in the hit's frame";
  // Over 30 frames (0.5 s) these keep the peak offset, the last time the flash was lit and the
  // first time the model was back; -1 stands for not back yet.
  float farthest = 0, flashSeconds = 0, backAfter = -1;
  for (int i = 1; i <= 30; ++i) {
    game->frame();
    const float t = static_cast<float>(i) / 60;
    const ViewEffects::Struck* s = struck();
    const float off = s ? glm::length(s->offset) : 0;
    farthest = std::max(farthest, off);
    if (s && s->flash > 0) flashSeconds = t;
    // Needs an earlier offset above zero, or a first frame that hasn't moved the model yet would
    // count as its return.
    if (backAfter < 0 && farthest > 0 && off < 1e-4f) backAfter = t;
    if (s) {
      EXPECT_GE(s->offset.z, 0) << "pushed along the blow";
    }
  }
  EXPECT_GT(farthest, 0.1f);
  EXPECT_LE(farthest, 0.2f);
  EXPECT_GT(backAfter, 0);
  EXPECT_LE(backAfter, 0.15f + 1e-4f) << "back in place within 0.15 s";
  // A flash last lit in frame 5 (0.083 s) passes; one last lit in frame 3 (0.05 s) is too short.
  EXPECT_NEAR(flashSeconds, 0.08f, 0.02f) << "a flash of about 0.08 s";
  // Compared exactly: the knock-back lives in the struck entry's offset and must not leak into the
  // transform.
  EXPECT_EQ(game->find("Enemy")->transform.position(), vec3(0, 0, 5)) << "the object itself never moves";
  EXPECT_EQ(game->find("Enemy/Body")->transform.localPosition(), vec3(0, 0, 0));
}

TEST_F(ViewFxTest, PitchesVaryWithinEightPercent) {
  // Both start outside the allowed range, so the first pitch replaces them.
  float lo = 2, hi = 0;
  for (int i = 0; i < 60; ++i) {
    fx->hit(blow(false, false));
    const float p = game->engine().sounds().back().pitch;
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  EXPECT_GE(lo, 0.92f);
  EXPECT_LE(hi, 1.08f);
  EXPECT_GT(hi - lo, 0.05f) << "they do vary";
}

// With kill set, the test calls kill() in place of hit(), so strong and hero have no effect in
// that row.
struct ShakeCase {
  const char* what;
  bool strong, hero, kill;
  bool shakes, edges;
};

class ViewFxShake : public ViewFxTest, public ::testing::WithParamInterface<ShakeCase> {};

TEST_P(ViewFxShake, StrongHitsAndKillsShakeTheViewAStruckHeroReddensTheEdges) {
  const ShakeCase& c = GetParam();
  game->frame();
  if (c.kill) fx->kill();
  else fx->hit(blow(c.strong, c.hero));
  game->frame();
  EXPECT_EQ(glm::length(fx->shake()) > 0, c.shakes);
  // After a single frame the edges must still be near full strength, not merely above zero.
  EXPECT_EQ(fx->edgeFlash() > 0.9f, c.edges);
  game->run(1.0);
  // Exactly zero, not just small: the effects have to finish rather than fade without end.
  EXPECT_EQ(glm::length(fx->shake()), 0) << "settled";
  EXPECT_EQ(fx->edgeFlash(), 0);
  EXPECT_TRUE(fx->sparks().empty());
  EXPECT_TRUE(fx->struck().empty());
}

INSTANTIATE_TEST_SUITE_P(Hits, ViewFxShake,
                         ::testing::Values(ShakeCase{"a punch", false, false, false, false, false},
                                           ShakeCase{"a kick", true, false, false, true, false},
                                           ShakeCase{"a kill", false, false, true, true, false},
                                           ShakeCase{"the hero struck", false, true, false, false, true}),
                         [](const auto& i) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so "a punch" becomes "a_punch".
                           std::string n = i.param.what;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

}  // namespace
