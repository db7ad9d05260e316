// The panther's strikes ride its fists and feet: each punch that lands starts a drain of its own,
// and standing next to an enemy with no strike hurts nothing.
#include <gtest/gtest.h>

#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

// Runs the game headless with a timed script of button presses and returns the enemy's health text
// from the state that run reports. Each call is a fresh run, so calls with different lengths
// sample the same script at different moments. A missing object or text gives a readable word
// instead of a number, which std::stoi in the test below would refuse by throwing.
std::string enemyHealthAfter(const std::string& script, double seconds) {
  const std::string path = tempPath("panther-strikes.txt");
  writeFile(path, script);
  auto r = runGame({"--headless", "--content", IRONSHIFT_TEST_DIR "/../content", "--catalogue",
                    "test/strikes_catalogue.json", "--scene", "0", "--hero", "2", "--seconds",
                    std::to_string(seconds), "--script", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  const nlohmann::json* health = stateObject(r.state, "Enemy/Health");
  return health ? health->value("text", std::string("?")) : "missing";
}

TEST(PantherStrikes, EachHeldPunchThatLandsDrainsTheEnemy) {
  const std::string punches =
      "0.5 press Panther/PantherCanvas/Actions/Punch\n0.9 release Panther/PantherCanvas/Actions/Punch\n"
      "1.5 press Panther/PantherCanvas/Actions/Punch\n1.9 release Panther/PantherCanvas/Actions/Punch\n";
  EXPECT_EQ(enemyHealthAfter("", 2.5), "30") << "no strike, no harm";
  // At 1.2 s the first punch is over and the second, due at 1.5 s, has not begun.
  const int afterOne = std::stoi(enemyHealthAfter(punches, 1.2));
  const int afterTwo = std::stoi(enemyHealthAfter(punches, 2.5));
  EXPECT_LT(afterOne, 30);
  EXPECT_LT(afterTwo, afterOne) << "the second punch enters anew";
  EXPECT_EQ(enemyHealthAfter(punches, 3.5), enemyHealthAfter(punches, 2.5)) << "the drain ends when the fist draws back";
}

}  // namespace
