// Every level, and free play, left alone for two minutes of real time: no crash, no content fault,
// still in its scene at the end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/run_game.h"
#include "support/test_support.h"

namespace {

struct IdleCase {
  int scene;
  int hero;  // the hero number the menu left (2 or 3; the panther levels differ by it)
  const char* what;
};

const IdleCase kIdle[] = {
    {2, 2, "level 1, the male panther's first fight"},
    {2, 3, "level 1 with the female panther"},
    {3, 2, "level 2, drive and transform"},
    {4, 2, "level 3, robbers' chase: frozen on the briefing"},
    {5, 2, "level 4, robbers' chase"},
    {6, 2, "level 5, robbers' chase"},
    {7, 2, "level 6, gangster hunt: frozen on the briefing"},
    {8, 2, "level 7, gangster hunt"},
    {9, 2, "level 8, gangster hunt with shooting robots"},
    {10, 2, "level 9, timed: waiting on its briefing"},
    {10, 3, "level 9 with the female panther"},
    {11, 2, "level 10, the base: the hunter comes for the idle robot"},
    {12, 2, "free play: the hero chooser"},
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.what; }

class IdleLevel : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleLevel, RunsTwoMinutesWithoutAFault) {
  const IdleCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // Frames of a tenth of a second: five physics steps each, as a slow phone would run them.
  const auto r = testing_support::runGame({"--headless", "--scene", std::to_string(c.scene), "--hero",
                                           std::to_string(c.hero), "--frame-dt", "0.1", "--seconds", "120"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(r.state.is_object()) << r.output;
  EXPECT_EQ(r.state["scene"], c.scene);
  EXPECT_EQ(r.state["frames"], 1200);
  for (const auto& line : r.state["log"])
    EXPECT_NE(line["kind"], "fault") << line["text"].get<std::string>();
}

INSTANTIATE_TEST_SUITE_P(Scenes, IdleLevel, ::testing::ValuesIn(kIdle),
                         [](const ::testing::TestParamInfo<IdleCase>& i) {
                           return "Scene" + std::to_string(i.param.scene) + "Hero" + std::to_string(i.param.hero);
                         });

}  // namespace
