// The particle emitter: its duration, destroy-after-duration, the particle cap, direction, and
// runs that repeat with the same seed.
#include <gtest/gtest.h>

#include <cstring>

#include "iron/particles.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// The fields are spliced in after the type and a comma, so they must hold at least one JSON member
// and no comma at the end. The emitter stands at (1, 2, 3), which the position checks below count
// from.
std::string emitterScene(const std::string& fields, const std::string& euler = "[0, 0, 0]") {
  return R"({"objects": [{"name": "Fx", "position": [1, 2, 3], "euler": )" + euler +
         R"(, "components": [{"type": "ParticleEmitter", )" + fields + "}]}]}";
}

// Emission runs from 0 to 1 s and each particle lives 0.5 s, so the last one dies at about 1.5 s.
// The checks fall at 0.75, 1.05, 1.45 and 1.6 s, on both sides of each of these ends.
TEST(Particles, EmitForTheDurationThenTheObjectGoesAfterItsLastParticle) {
  TempContent content;
  content.scene(0, emitterScene(R"("rate": 20, "burst": 5, "lifetime": 0.5, "duration": 1, "loop": false,
                                    "destroyAfterDuration": true)"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  ParticleEmitter* fx = game.find("Fx")->get<ParticleEmitter>();
  EXPECT_EQ(fx->particles().size(), 5u) << "the burst comes with the activation";
  game.run(0.75);
  EXPECT_TRUE(fx->playing());
  // The burst of 5 has already died at 0.75 s; what is left is the steady stream of the last half
  // second, about 10 particles.
  EXPECT_NEAR(static_cast<double>(fx->particles().size()), 20 * 0.5, 1.0) << "rate x lifetime alive";
  game.run(0.3);
  EXPECT_FALSE(fx->playing()) << "emission ends with the duration";
  EXPECT_FALSE(fx->particles().empty());
  game.run(0.4);
  ASSERT_NE(game.find("Fx"), nullptr) << "kept while its last particles live";
  game.run(0.15);
  // Looked up by name, because the emitter pointer must not be used once the object is gone.
  EXPECT_EQ(game.find("Fx"), nullptr);
}

TEST(Particles, ALoopingEmitterKeepsGoingWithinItsCap) {
  TempContent content;
  content.scene(0, emitterScene(R"("rate": 1000, "lifetime": 5, "duration": 0.5, "loop": true, "maxParticles": 50,
                                    "destroyAfterDuration": true)"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  // Read before running, to compare with afterwards. Uncapped, 1000 per second living 5 s would
  // head for 5000 particles; the cap of 50 is reached in about 0.05 s.
  const size_t capacity = game.find("Fx")->get<ParticleEmitter>()->particles().capacity();
  // Four durations long, so destroyAfterDuration would have had its chance to act if it applied to
  // a looping emitter.
  game.run(2.0);
  ParticleEmitter* fx = game.find("Fx")->get<ParticleEmitter>();
  EXPECT_TRUE(fx->playing());
  EXPECT_EQ(fx->particles().size(), 50u);
  EXPECT_EQ(fx->particles().capacity(), capacity) << "no allocation while it runs";
}

TEST(Particles, ParticlesLeaveAlongTheObjectsUpAxisAndFall) {
  TempContent content;
  // Turned 90 degrees about Z, the emitter's up axis points along -X.
  content.scene(0, emitterScene(R"("rate": 0, "burst": 1, "spread": 0, "speed": 2, "lifetime": 5,
                                    "gravity": [0, -4, 0], "loop": false)",
                                "[0, 0, 90]"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  // Four frames of 1/8 s, a step that floating point holds exactly, which keeps the sums below
  // free of rounding in the time.
  game.run(0.5, 0.125);
  const auto& ps = game.find("Fx")->get<ParticleEmitter>()->particles();
  ASSERT_EQ(ps.size(), 1u);
  // The expected positions rest on this direction, so a wrong turn of the object stops the test
  // here.
  ASSERT_NEAR(game.find("Fx")->transform.up().x, -1, 1e-6);
  EXPECT_NEAR(ps[0].position.x, 1 - 2 * 0.5f, 1e-5);
  EXPECT_NEAR(ps[0].position.z, 3, 1e-5);
  // Semi-implicit steps of 1/8 s: the fall after four of them is g * dt^2 * (1 + 2 + 3 + 4).
  EXPECT_NEAR(ps[0].position.y, 2 - 4 * 0.125f * 0.125f * 10, 1e-5);
  EXPECT_NEAR(ps[0].velocity.y, -2.0f, 1e-5);
}

TEST(Particles, TheSameSeedGivesTheSameParticles) {
  // Every run has its own content and game, and the particles are returned by value because the
  // game ends with the lambda. A failed start gives an empty vector, which the size check below
  // catches.
  auto runWith = [](uint64_t seed) {
    TempContent content;
    content.scene(0, emitterScene(R"("rate": 40, "burst": 10, "spread": 60, "speed": 3, "lifetime": 2,
                                      "gravity": [0, -9.8, 0], "duration": 3)"));
    EngineConfig cfg;
    cfg.seed = seed;
    TestGame game(content, cfg);
    if (!game.start(0)) return std::vector<ParticleEmitter::Particle>{};
    game.run(1.0);
    return game.find("Fx")->get<ParticleEmitter>()->particles();
  };
  const auto a = runWith(7), b = runWith(7), c = runWith(8);
  // The burst of 10 and a second at rate 40 make about 50, all still alive with a lifetime of 2 s.
  ASSERT_GT(a.size(), 40u);
  ASSERT_EQ(a.size(), b.size());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])), 0) << "bit for bit";
  // The seed changes where particles go but not how many there are, so the bytes can be compared
  // over the same length.
  ASSERT_EQ(a.size(), c.size());
  EXPECT_NE(std::memcmp(a.data(), c.data(), a.size() * sizeof(a[0])), 0) << "another seed, other directions";
}

TEST(Particles, NegativeAmountsAreLoadErrors) {
  TempContent content;
  content.scene(0, emitterScene(R"("lifetime": -1)"));
  TestGame game(content);
  EXPECT_FALSE(game.start(0));
  // The message must lead to the field by its JSON path, so the test looks for path and reason
  // together.
  EXPECT_NE(game.engine().error().find("/objects/0/components/0/lifetime: expected a number from 0"), std::string::npos)
      << game.engine().error();
}

}  // namespace
