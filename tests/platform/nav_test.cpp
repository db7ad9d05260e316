// The walkable mesh built from the scene's colliders and the agents that walk it.
#include <gtest/gtest.h>

#include <cmath>

#include "iron/nav.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// A 40 x 40 floor with its top at y = 0, an agent at (-10, 0, 0), and `extra` objects.
std::string arena(const std::string& extra, const std::string& agentExtra = "") {
  // Extra goes in as whole objects with their separator added here, since a trailing comma would
  // break the JSON when it is empty. The agent's extra text lands inside the NavAgent component,
  // right after its speed, so it must begin with a comma.
  return R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Agent", "position": [-10, 0, 0], "components": [{"type": "NavAgent", "speed": 5)" + agentExtra + R"(}]})" +
         (extra.empty() ? "" : ",\n" + extra) + "]}";
}

// Heading in degrees about Y, taken from the forward vector with x before z: facing +Z gives 0 and
// facing +X gives 90.
float yawOf(GameObject* o) {
  const vec3 f = o->transform.forward();
  return std::atan2(f.x, f.z) * kRad2Deg;
}

// The content belongs to the fixture, so it outlives the TestGame that each test makes from it as
// a local.
struct NavTest : ::testing::Test {
  TempContent content;
};

// What stands between the agent and its destination, and whether the agent has to go round it.
struct Blocker {
  const char* what;
  const char* json;
  // True demands that the agent stays out of the footprint and swings wide of it; false demands a
  // nearly straight walk.
  bool detours;
};

TEST_F(NavTest, AgentReachesItsDestinationRoundSolidObstaclesOnly) {
  // Each shape covers the same ground, |x| < 1 and |z| < 6, across the straight line to the goal.
  // The rotated box gets there by turning its 12 units from X to Z, so one set of checks fits all
  // rows.
  const Blocker cases[] = {
      {"solid box", R"({"name": "Wall", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 12]}]})",
       true},
      {"static mesh of box shapes",
       R"({"name": "Wall", "components": [{"type": "StaticMeshCollider"}], "children": [
           {"name": "Block", "position": [0, 1, 0], "scale": [2, 2, 12], "components": [{"type": "Shape", "primitive": "box"}]}]})",
       true},
      {"rotated box", R"({"name": "Wall", "position": [0, 1, 0], "euler": [0, 90, 0], "components": [{"type": "BoxCollider", "size": [12, 2, 2]}]})",
       true},
      {"trigger box",
       R"({"name": "Wall", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 12]}]})",
       false},
      {"box on a dynamic body",
       R"({"name": "Wall", "position": [0, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 12]}, {"type": "RigidBody", "mass": 5}]})",
       false},
  };
  for (const Blocker& c : cases) {
    SCOPED_TRACE(c.what);
    content.scene(0, arena(c.json));
    TestGame game(content);
    ASSERT_TRUE(game.start(0));
    EXPECT_GT(navigation(game.engine())->polygonCount(), 0);
    GameObject* agent = game.find("Agent");
    agent->get<NavAgent>()->setDestination({10, 0, 0});
    float widest = 0;
    bool entered = false;
    // 600 frames of 1/60 s are 10 s. The straight way of 20 units takes about 4 s at speed 5 and
    // the way round a wall end about 4.7 s, so the agent has long arrived when its end position is
    // read.
    for (int i = 0; i < 600; ++i) {
      game.frame();
      const vec3 p = agent->transform.position();
      widest = std::max(widest, std::abs(p.z));
      if (std::abs(p.x) < 1 && std::abs(p.z) < 6) entered = true;
    }
    const vec3 end = agent->transform.position();
    EXPECT_NEAR(end.x, 10, 0.1);
    EXPECT_NEAR(end.z, 0, 0.1);
    EXPECT_NEAR(end.y, 0, 0.15);
    if (c.detours) {
      EXPECT_FALSE(entered) << "walked through the obstacle";
      // The wall ends at z = 6 on either side, so a path round it has to take the agent's centre
      // further out than that.
      EXPECT_GT(widest, 6);
    } else {
      EXPECT_LT(widest, 0.5) << "went round something that is not an obstacle";
    }
  }
}

// The floor alone would be walkable, so a count of zero shows that it is the missing NavAgent that
// keeps the mesh from being built.
TEST_F(NavTest, SceneWithoutAgentsBuildsNoMesh) {
  content.scene(0, R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  EXPECT_EQ(navigation(game.engine())->polygonCount(), 0);
}

TEST_F(NavTest, AgentStandsStillAtTimeScaleZeroAndWalksOnAfterwards) {
  content.scene(0, arena(""));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  GameObject* agent = game.find("Agent");
  agent->get<NavAgent>()->setDestination({10, 0, 0});
  game.run(0.5);
  const vec3 held = agent->transform.position();
  // Half a second at speed 5 covers at most 2.5 units; asking for 0.5 leaves room for speeding up.
  EXPECT_GT(held.x, -9.5f);
  game.engine().time.timeScale = 0;
  game.run(1.0);
  // Compared exactly, as a stopped clock must not let the position drift at all.
  EXPECT_EQ(agent->transform.position(), held);
  game.engine().time.timeScale = 1;
  game.run(0.5);
  EXPECT_GT(agent->transform.position().x, held.x + 1);
}

TEST_F(NavTest, AgentTurnsTowardItsMotionAtItsAngularSpeed) {
  // Facing +Z, sent along +X: a quarter turn at 90 degrees per second takes a second.
  content.scene(0, arena("", R"(, "angularSpeed": 90)"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  GameObject* agent = game.find("Agent");
  // 25 units away, about 5 s of walking, so the agent is still under way at both yaw checks.
  agent->get<NavAgent>()->setDestination({15, 0, 0});
  game.run(0.5);
  EXPECT_NEAR(yawOf(agent), 45, 2);
  game.run(1.0);
  EXPECT_NEAR(yawOf(agent), 90, 3);
}

TEST_F(NavTest, AgentMovedByTheGameCarriesOnFromWhereItWasPut) {
  content.scene(0, arena(""));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  GameObject* agent = game.find("Agent");
  // The agent is simulated for a moment at its old place first, so that there is an earlier
  // position it could wrongly return to.
  game.run(0.1);
  agent->transform.setPosition({5, 0, 8});
  game.run(0.1);
  EXPECT_NEAR(agent->transform.position().x, 5, 1e-3) << "snapped back to where the crowd had it";
  EXPECT_NEAR(agent->transform.position().z, 8, 1e-3);
  agent->get<NavAgent>()->setDestination({5, 0, -8});
  game.run(6.0);
  EXPECT_NEAR(agent->transform.position().z, -8, 0.1);
}

}  // namespace
