// Waypoint followers: reaching a node, the pause there, the per-hero path, wrapping round, the
// list-based follower that never overshoots, and the wheel spinner.
#include <gtest/gtest.h>

#include "missions/path_traffic.h"
#include "iron/engine.h"
#include "shell/main_menu.h"
#include "support/test_support.h"

using namespace game;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// Two paths: A along +Z (0,0,2) then (0,0,10); B one node at (5,0,0).
const char* kPaths = R"(
  {"name": "A", "components": [{"type": "PathTraffic", "nodes": ["A/N0", "A/N1"]}],
   "children": [{"name": "N0", "position": [0, 0, 2]}, {"name": "N1", "position": [0, 0, 10]}]},
  {"name": "B", "components": [{"type": "PathTraffic", "nodes": ["B/N0"]}], "children": [{"name": "N0", "position": [5, 0, 0]}]},
  {"name": "Empty", "components": [{"type": "PathTraffic", "nodes": []}]})";

struct AgentTrafficTest : ::testing::Test {
  void start(const std::string& follower, int hero = 1) {
    content.scene(0, std::string(R"({"objects": [)") + kPaths + ",\n" + follower + "]}");
    game = std::make_unique<TestGame>(content);
    MainMenu::counter = hero;
    ASSERT_TRUE(game->start(0));
  }
  iron::Transform& car() { return game->find("Car")->transform; }
  AgentTraffic* agent() { return game->find("Car")->get<AgentTraffic>(); }
  TempContent content;
  std::unique_ptr<TestGame> game;
};

TEST_F(AgentTrafficTest, ASquaredDistanceEqualToTheReachCountsAndPausesOneFrameThere) {
  // 2 units from node 0 with reach 4: reached (2 x 2 = 4), not 4 units.
  start(R"({"name": "Car", "components": [{"type": "AgentTraffic", "path": ["A", "A", "A"], "reachDistance": 4}]})");
  game->frame();
  EXPECT_EQ(agent()->currentNode(), 1);
  EXPECT_EQ(car().position(), iron::vec3(0, 0, 0)) << "no move on the frame of the reach";
  EXPECT_EQ(car().rotation(), iron::quat(1, 0, 0, 0)) << "no turn either";
  game->frame();
  EXPECT_NEAR(car().position().z, 5.0f / 60, 1e-5f) << "heads for node 1 from the next frame";
}

TEST_F(AgentTrafficTest, JustOutsideTheReachItMovesAndTurnsTowardItsNode) {
  start(R"({"name": "Car", "position": [0, 0, -0.01], "euler": [0, 90, 0], "components": [
    {"type": "AgentTraffic", "path": ["A", "A", "A"], "reachDistance": 4}]})");
  game->frame();
  EXPECT_EQ(agent()->currentNode(), 0);
  EXPECT_NEAR(car().position().z, -0.01f + 5.0f / 60, 1e-5f);
  // Turned part of the way from +X toward +Z: slerp factor 10 x 1/60.
  const float expected = 90.0f * (1 - 10.0f / 60);
  EXPECT_NEAR(car().eulerAngles().y, expected, 0.05f);
}

TEST_F(AgentTrafficTest, AfterTheLastNodeItHeadsForTheFirstAgain) {
  start(R"({"name": "Car", "position": [0, 0, 2], "components": [{"type": "AgentTraffic", "path": ["A", "A", "A"]}]})");
  game->frame();  // on node 0
  EXPECT_EQ(agent()->currentNode(), 1);
  car().setPosition({0, 0, 10});
  game->frame();  // on node 1, the last
  EXPECT_EQ(agent()->currentNode(), 0);
  game->frame();
  EXPECT_LT(car().position().z, 10.0f) << "driving back toward node 0";
}

TEST_F(AgentTrafficTest, EachHeroNumberFollowsItsOwnPath) {
  for (int hero : {1, 2, 3}) {
    SCOPED_TRACE(hero);
    start(R"({"name": "Car", "components": [{"type": "AgentTraffic", "path": ["A", "B", "A"]}]})", hero);
    game->frame();
    const iron::vec3 p = car().position();
    if (hero == 2)
      EXPECT_GT(p.x, 0);
    else
      EXPECT_GT(p.z, 0);
  }
}

TEST_F(AgentTrafficTest, AOneNodePathEndsStandingAtItsNode) {
  start(R"({"name": "Car", "components": [{"type": "AgentTraffic", "path": ["B", "B", "B"], "speed": 6}]})");
  game->run(2.0);
  EXPECT_LE(glm::length(car().position() - iron::vec3(5, 0, 0)), 1.0f);
  const iron::vec3 p = car().position();
  game->run(0.5);
  EXPECT_EQ(car().position(), p);
  EXPECT_EQ(agent()->currentNode(), 0);
}

TEST_F(AgentTrafficTest, WithNoPathForTheHeroOrAnEmptyPathItStandsStillAndLogsOnce) {
  for (const char* paths : {R"(["A"])", R"(["Empty", "Empty", "Empty"])"}) {
    SCOPED_TRACE(paths);
    start(std::string(R"({"name": "Car", "components": [{"type": "AgentTraffic", "path": )") + paths + "}]}", 2);
    game->run(1.0);
    EXPECT_EQ(car().position(), iron::vec3(0, 0, 0));
    EXPECT_EQ(game->faults().size(), 1u);
  }
}

TEST_F(AgentTrafficTest, ALongStepCanPassTheNodeAndSwingBack) {
  // 12 units per frame against a reach of radius 1: it cannot land within the zone.
  start(R"({"name": "Car", "components": [{"type": "AgentTraffic", "path": ["B", "B", "B"], "speed": 720}]})");
  float maxX = 0, minX = 100;
  for (int i = 0; i < 6; ++i) {
    game->frame();
    maxX = std::max(maxX, car().position().x);
    if (i > 0) minX = std::min(minX, car().position().x);
  }
  EXPECT_GT(maxX, 6.0f);
  EXPECT_LT(minX, 4.0f);
}

struct MoveOnTest : ::testing::Test {
  void start(float speed, int startId = 0) {
    content.scene(0, R"({"objects": [
      {"name": "Route", "components": [{"type": "Tr", "path_objs": ["Route/W0", "Route/W1"]}],
       "children": [{"name": "W0", "position": [0, 0, 3]}, {"name": "W1", "position": [4, 0, 3]}]},
      {"name": "Walker", "components": [{"type": "MoveOn", "pathtofollow": "Route", "speed": )" +
                         std::to_string(speed) + R"(, "currentwaypointid": )" + std::to_string(startId) + "}]}]}");
    game = std::make_unique<TestGame>(content);
    ASSERT_TRUE(game->start(0));
  }
  iron::Transform& walker() { return game->find("Walker")->transform; }
  MoveOn* mover() { return game->find("Walker")->get<MoveOn>(); }
  TempContent content;
  std::unique_ptr<TestGame> game;
};

TEST_F(MoveOnTest, NeverOvershootsItsWaypoint) {
  for (float speed : {1.0f, 60.0f, 180.0f, 1000.0f}) {
    SCOPED_TRACE(speed);
    start(speed);
    for (int i = 0; i < 240; ++i) {
      const int target = mover()->currentwaypointid;
      const iron::vec3 w = target == 0 ? iron::vec3(0, 0, 3) : iron::vec3(4, 0, 3);
      const iron::vec3 before = walker().position();
      game->frame();
      const float was = glm::length(w - before), now = glm::length(w - walker().position());
      ASSERT_LE(now, was + 1e-5f) << "frame " << i;
      ASSERT_LE(glm::length(walker().position() - before), was + 1e-5f) << "never past the waypoint";
    }
  }
}

TEST_F(MoveOnTest, AdvancesByTheDistanceBeforeTheMoveAndWraps) {
  start(60.0f);  // 1 unit per frame, 3 from W0
  game->frame();
  game->frame();
  EXPECT_EQ(mover()->currentwaypointid, 0) << "2 away before this frame's move";
  game->frame();  // 1 away before the move: lands on W0 and advances in the same frame
  EXPECT_EQ(walker().position(), iron::vec3(0, 0, 3));
  EXPECT_EQ(mover()->currentwaypointid, 1);
  for (int i = 0; i < 4; ++i) game->frame();
  EXPECT_EQ(walker().position(), iron::vec3(4, 0, 3));
  EXPECT_EQ(mover()->currentwaypointid, 0) << "wraps after the last waypoint";
}

TEST_F(MoveOnTest, AStartIndexOutsideTheListStartsAtTheFirstWaypoint) {
  start(60.0f, 7);
  game->frame();
  EXPECT_NEAR(walker().position().z, 1.0f, 1e-5f);
}

TEST(RotationTest, SpinsByForwardSpeedTimesRotateAmountDegreesPerSecond) {
  TempContent content;
  content.scene(0, R"({"objects": [{"name": "Wheel", "components": [
    {"type": "Rotation", "RotateAmount": [0, 2, 0], "forwardSpeed": 25}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.run(1.5);  // 2 x 25 = 50 degrees per second
  EXPECT_NEAR(game.find("Wheel")->transform.eulerAngles().y, 75.0f, 0.01f);
}

TEST(TrTest, TheAuthoringAidCollectsActiveDescendantsDepthFirst) {
  TempContent content;
  content.scene(0, R"({"objects": [{"name": "Route", "components": [{"type": "Tr"}], "children": [
    {"name": "A", "children": [{"name": "A1"}, {"name": "A2", "active": false, "children": [{"name": "Hidden"}]}]},
    {"name": "B"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  Tr* tr = game.find("Route")->get<Tr>();
  tr->ONdrawGizmos();
  std::vector<std::string> names;
  for (auto& r : tr->path_objs.items) names.push_back(r.peek() ? r.peek()->name : "?");
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A1", "B"}));
}

}  // namespace
