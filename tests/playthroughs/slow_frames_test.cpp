// Level 1 played by its touch walkthrough on a phone that draws only 10 or 8 frames a second (a
// browser on the CPU's WebGL does): the walk, the punches that land and the win do not depend on
// the frame rate.
#include <gtest/gtest.h>

#include <string>

#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::ExeResult;
using testing_support::runGame;
using testing_support::stateObject;

namespace {

bool shown(const nlohmann::json& state, const std::string& path) {
  const nlohmann::json* o = stateObject(state, path);
  return o && (*o)["activeInHierarchy"].get<bool>();
}

TEST(SlowFrames, LevelOneIsWonByItsWalkthroughAtTenAndEightFramesASecond) {
  for (const char* dt : {"0.1", "0.125"}) {
    SCOPED_TRACE(std::string("frame time ") + dt);
    const ExeResult r = runGame({"--headless", "--scene", "2", "--frame-dt", dt, "--seconds", "20", "--script",
                                 std::string(IRONSHIFT_TEST_DIR) + "/../tools/levels/walkthroughs/level01.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(r.state.is_object()) << r.output;
    EXPECT_EQ(r.state["scene"], 2);
    EXPECT_TRUE(shown(r.state, "Panels/Complete"));
    EXPECT_FALSE(shown(r.state, "Panels/Fail"));
    EXPECT_EQ(r.state["timeScale"], 0.0);
    EXPECT_EQ(r.state["prefs"]["levelunlock2"], 2) << r.state["prefs"].dump();
    EXPECT_EQ(stateObject(r.state, "Robot1"), nullptr) << "the robot was punched down and is gone";
    EXPECT_TRUE(r.state["misses"].empty()) << r.state["misses"].dump();
  }
}

}  // namespace
