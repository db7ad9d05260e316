// The music each place plays, as the state file lists the sounds playing at the end of a run: the
// menu's, a fight's, and a chase's, which rides on the chased car until the car reaches the
// hideout, where the fighters that come out bring the fight music with them.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/run_game.h"
#include "support/test_support.h"

namespace {

struct MusicCase {
  const char* what;
  int scene;
  const char* script;  // a walkthrough of tools/levels/walkthroughs/, or "" for none
  const char* seconds;
  std::vector<std::string> music;  // the tracks playing at the end
};

void PrintTo(const MusicCase& c, std::ostream* os) { *os << c.what; }

class Music : public ::testing::TestWithParam<MusicCase> {};

TEST_P(Music, TheStateFileListsThePlacesMusic) {
  const MusicCase& c = GetParam();
  std::vector<std::string> args = {"--headless", "--scene", std::to_string(c.scene), "--seconds", c.seconds};
  if (*c.script) {
    args.push_back("--script");
    args.push_back(std::string(IRONSHIFT_TEST_DIR "/../tools/levels/walkthroughs/") + c.script);
  }
  const auto r = testing_support::runGame(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(r.state.contains("sounds")) << r.output;
  std::vector<std::string> music;
  for (const auto& s : r.state["sounds"])
    if (s["name"].get<std::string>().rfind("music", 0) == 0) music.push_back(s["name"]);
  EXPECT_EQ(music, c.music);
}

INSTANTIATE_TEST_SUITE_P(Places, Music,
                         ::testing::Values(MusicCase{"the menu", 1, "", "1", {"music_menu"}},
                                           MusicCase{"level 1, a fight", 2, "", "1", {"music_fight"}},
                                           MusicCase{"level 3 in the chase", 4, "level03.txt", "20", {"music_chase"}},
                                           MusicCase{"level 3 at the hideout's fight", 4, "level03.txt", "63",
                                                     {"music_fight"}},
                                           MusicCase{"level 6, a gangster hunt", 7, "level06.txt", "20", {"music_chase"}}),
                         [](const ::testing::TestParamInfo<MusicCase>& i) { return "Case" + std::to_string(i.index); });

}  // namespace
