// The walking heroes on their shipped levels, steered by a thumb on the floating stick: where a
// push walks them as seen from their camera, also in a fight with the view swung round, how far
// the camera turns meanwhile, what a thumb resting on the stick does, and the turn to the enemy
// when the hero strikes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

struct Hero {
  const char* name;
  const char* what;
  int scene;
  int hero;            // the hero number the menu gives
  const char* body;    // the object the walking moves
  const char* camera;  // the camera rig following it
  const char* view;    // where the rig's view is drawn from (swung round in a fight)
  const char* enemy;   // the first enemy of the level
  const char* punch;   // the main strike button
};

const Hero kHeroes[] = {
    {"Panther", "the male panther in level 1", 2, 2, "MalePanther", "MalePanther/NormalCamera",
     "MalePanther/NormalCamera/View", "Enemies/Robot1", "MalePanther/PantherCanvas/Actions/Punch"},
    {"FemalePanther", "the female panther in level 1", 2, 3, "FemalePanther", "FemalePanther/NormalCamera",
     "FemalePanther/NormalCamera/View", "Enemies/Robot1", "FemalePanther/PantherCanvas/Actions/Punch"},
    {"Robot", "the robot in level 10", 11, 2, "RobotHero", "RobotHero/RobotCamera", "RobotHero/RobotCamera/View",
     "Enemies/Robot1", "RobotHero/RobotCanvas/Punch"},
};

void PrintTo(const Hero& h, std::ostream* os) { *os << h.what; }

struct Pose {
  double x = 0, z = 0;  // on the ground
  double heading = 0;   // degrees, 0 along +Z, 90 along +X
};

double headingOf(const nlohmann::json& o) { return double(o["euler"][1]); }

// Where the hero, its camera, the view drawn and the first enemy stand after `seconds` of
// `script` (1280x720).
struct Snapshot {
  Pose body, camera, view, enemy;
};

Snapshot run(const Hero& h, const std::string& name, const std::string& script, double seconds) {
  const std::string path = tempPath(std::string("stick_") + name + ".txt");
  writeFile(path, script);
  std::ostringstream secs;
  secs << seconds;
  auto r = runGame({"--headless", "--scene", std::to_string(h.scene), "--hero", std::to_string(h.hero), "--script",
                    path, "--seconds", secs.str()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  Snapshot s;
  auto pose = [&](const char* p, Pose& out) {
    const nlohmann::json* o = stateObject(r.state, p);
    EXPECT_TRUE(o) << p;
    if (o) out = {(*o)["position"][0], (*o)["position"][2], headingOf(*o)};
  };
  pose(h.body, s.body);
  pose(h.camera, s.camera);
  pose(h.view, s.view);
  pose(h.enemy, s.enemy);
  EXPECT_TRUE(r.state["log"].empty()) << r.state["log"].dump();
  return s;
}

double wrap(double degrees) { return std::remainder(degrees, 360.0); }

// A thumb lands at (x, y) and slides by (dx, dy) pixels, held for `hold` seconds from 0.5 s.
std::string thumb(int x, int y, int dx, int dy, double hold) {
  std::ostringstream s;
  s << "0.5 touch-down 1 " << x << " " << y << "\n0.55 touch-move 1 " << x + dx << " " << y + dy << "\n"
    << 0.5 + hold << " touch-up 1 " << x + dx << " " << y + dy << "\n";
  return s.str();
}

class Stick : public ::testing::TestWithParam<Hero> {};

// Held for three seconds, a push up and to the right walks the hero diagonally across the view it
// had when the thumb went down, and up and to the left about a right angle from that; the camera
// swings after the hero slowly, by well under a quarter turn. The thumb lands anywhere on the left
// part of the screen, away from where the stick is drawn at rest.
TEST_P(Stick, ADiagonalPushWalksDiagonallyAcrossTheView) {
  const Hero& h = GetParam();
  const Snapshot before = run(h, "rest", "", 0.5);
  double ways[2];
  for (int side = 0; side < 2; ++side) {
    const int dx = side == 0 ? 106 : -106;
    SCOPED_TRACE(side == 0 ? "up and to the right" : "up and to the left");
    const Snapshot after = run(h, side == 0 ? "upright" : "upleft", thumb(300, 260, dx, 106, 3.0), 3.55);
    const double mx = after.body.x - before.body.x, mz = after.body.z - before.body.z;
    const double metres = std::hypot(mx, mz);
    // The walk's direction seen from the camera as it was: 0 straight away, positive to the right.
    const double way = wrap(std::atan2(mx, mz) * 180 / M_PI - before.camera.heading);
    const double viewTurn = std::abs(wrap(after.camera.heading - before.camera.heading));
    ways[side] = way;
    EXPECT_GE(metres, 6.0);
    EXPECT_NEAR(std::abs(way), 45, 20) << "walked at " << way << " degrees across the view";
    EXPECT_LT(viewTurn, 90);
    EXPECT_NEAR(std::abs(wrap(after.camera.heading - after.body.heading)), 45 - viewTurn, 1)
        << "the camera is still catching up";
    std::printf("%s, %s: %.2f m at %.1f degrees across the view it started from (%.1f across the view at the end), "
                "the view turned %.1f degrees\n",
                h.what, side == 0 ? "up-right" : "up-left", metres, way, wrap(way + before.camera.heading - after.camera.heading),
                viewTurn);
  }
  EXPECT_NEAR(ways[0] - ways[1], 90, 20) << "up-right and up-left walk about a right angle apart";
}

// In a fight the view is drawn swung round the hero, toward the enemy; a push up then walks the
// hero up the screen as drawn, not up the rig's line. The hero walks to about four metres from
// its first enemy and stands while the framing swings in before the thumb goes down.
TEST_P(Stick, APushUpInAFightWalksUpTheScreenAsDrawn) {
  const Hero& h = GetParam();
  const Snapshot start = run(h, "rest", "", 0.5);
  const double gap = std::hypot(start.enemy.x - start.body.x, start.enemy.z - start.body.z);
  const double walk = (gap - 4) / 4.5;
  const std::string approach = thumb(200, 200, 0, 150, walk);
  const double t = 0.6 + walk + 1.2;
  const Snapshot framed = run(h, "framed", approach, t);
  const double swing = wrap(framed.view.heading - framed.camera.heading);
  ASSERT_GT(std::abs(swing), 20) << "the fight's framing has swung the view round";
  std::ostringstream s;
  s << approach << t << " touch-down 1 200 200\n" << t + 0.05 << " touch-move 1 200 350\n";
  const Snapshot pushed = run(h, "pushedup", s.str(), t + 0.7);
  const double mx = pushed.body.x - framed.body.x, mz = pushed.body.z - framed.body.z;
  const double way = wrap(std::atan2(mx, mz) * 180 / M_PI - framed.view.heading);
  EXPECT_GE(std::hypot(mx, mz), 2.0);
  EXPECT_NEAR(way, 0, 20) << "walked " << way << " degrees off the screen's up";
  std::printf("%s: the view swung %.1f degrees round; a push up walks %.2f m at %.1f degrees off the screen's up\n",
              h.what, swing, std::hypot(mx, mz), way);
}

// A thumb resting inside the dead zone (a tenth of the stick's travel) does not walk or turn the
// hero, wherever on the stick's area it rests.
TEST_P(Stick, AThumbRestingInsideTheDeadZoneNeitherWalksNorTurns) {
  const Hero& h = GetParam();
  const Snapshot before = run(h, "rest", "", 0.5);
  for (auto [dx, dy] : {std::pair{6, -8}, std::pair{-10, 0}, std::pair{0, 11}}) {
    SCOPED_TRACE(testing::Message() << "resting " << dx << ", " << dy << " pixels off where it landed");
    const Snapshot after = run(h, "resting", thumb(240, 180, dx, dy, 2.5), 3.0);
    EXPECT_NEAR(std::hypot(after.body.x - before.body.x, after.body.z - before.body.z), 0, 0.01);
    EXPECT_NEAR(wrap(after.body.heading - before.body.heading), 0, 0.01);
  }
}

// The hero walks up to its first enemy, a light push to the side turns it away, and a punch turns
// it back to face the enemy.
TEST_P(Stick, AStrikeWithAnEnemyInReachTurnsTheHeroToIt) {
  const Hero& h = GetParam();
  const Snapshot start = run(h, "rest", "", 0.5);
  const double gap = std::hypot(start.enemy.x - start.body.x, start.enemy.z - start.body.z);
  const double walk = (gap - 1.6) / 4.5;  // metres to go at the full push's 4.5 a second
  std::ostringstream s;
  s << thumb(200, 200, 0, 150, walk);
  const double t = 0.6 + walk;
  s << t << " touch-down 1 200 200\n" << t + 0.05 << " touch-move 1 230 200\n" << t + 0.4 << " touch-up 1 230 200\n";
  const Snapshot turned = run(h, "turned", s.str(), t + 0.5);
  const double toEnemy = std::atan2(turned.enemy.x - turned.body.x, turned.enemy.z - turned.body.z) * 180 / M_PI;
  ASSERT_LT(std::hypot(turned.enemy.x - turned.body.x, turned.enemy.z - turned.body.z), 4.0) << "in reach";
  ASSERT_GT(std::abs(wrap(turned.body.heading - toEnemy)), 45) << "turned away from the enemy";
  s << t + 0.6 << " press " << h.punch << "\n" << t + 0.9 << " release " << h.punch << "\n";
  const Snapshot struck = run(h, "struck", s.str(), t + 0.9);
  const double facing = std::atan2(struck.enemy.x - struck.body.x, struck.enemy.z - struck.body.z) * 180 / M_PI;
  EXPECT_NEAR(wrap(struck.body.heading - facing), 0, 5);
  std::printf("%s: turned %.0f degrees away, faces the enemy within %.1f degrees 0.3 s after the punch\n", h.what,
              std::abs(wrap(turned.body.heading - toEnemy)), std::abs(wrap(struck.body.heading - facing)));
}

INSTANTIATE_TEST_SUITE_P(Heroes, Stick, ::testing::ValuesIn(kHeroes),
                         [](const ::testing::TestParamInfo<Hero>& i) { return std::string(i.param.name); });

}  // namespace
