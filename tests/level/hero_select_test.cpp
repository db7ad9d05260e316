// Putting the menu's hero in play, and picking one by a button.
#include <gtest/gtest.h>

#include "shell/main_menu.h"
#include "support/test_support.h"

using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// Two panthers, both authored inactive, and a chooser panel with a button per entry. The list
// gives the male panther for heroes 1 and 2, as a panther level does.
std::string selectScene(bool pickOnCreation) {
  return std::string(R"({"objects": [
    {"name": "Level", "components": [{"type": "HeroSelect", "heroes": ["Male", "Male", "Female"],
      "panel": "Canvas/Choose", "pickOnCreation": )") +
         (pickOnCreation ? "true" : "false") + R"(}]},
    {"name": "Male", "active": false},
    {"name": "Female", "active": false},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Choose", "children": [
        {"name": "Second", "components": [{"type": "UIRect", "anchor": [0.3, 0.5], "size": [120, 120]},
          {"type": "Button", "onRelease": [{"target": "Level", "type": "HeroSelect", "handler": "Pick", "arg": 2}]}]},
        {"name": "Tenth", "components": [{"type": "UIRect", "anchor": [0.7, 0.5], "size": [120, 120]},
          {"type": "Button", "onRelease": [{"target": "Level", "type": "HeroSelect", "handler": "Pick", "arg": 9}]}]}
      ]}
    ]}
  ]})";
}

struct HeroSelectTest : ::testing::Test {
  TempContent content;
};

struct HeroCase {
  int counter;
  bool male, female;
};

TEST_F(HeroSelectTest, OnCreationTheMenusHeroIsInPlayAndTheOtherIsNot) {
  const HeroCase cases[] = {{1, true, false}, {2, true, false}, {3, false, true}};
  for (const HeroCase& c : cases) {
    SCOPED_TRACE(c.counter);
    content.scene(0, selectScene(true));
    TestGame game(content);
    game::MainMenu::counter = c.counter;
    ASSERT_TRUE(game.start(0));
    game.frame();
    EXPECT_EQ(game.find("Male")->activeSelf(), c.male);
    EXPECT_EQ(game.find("Female")->activeSelf(), c.female);
    EXPECT_TRUE(game.find("Canvas/Choose")->activeSelf()) << "only a button's pick hides the panel";
    EXPECT_TRUE(game.faults().empty());
  }
}

TEST_F(HeroSelectTest, AButtonPicksAHeroAndHidesThePanelAnIndexOutsideTheListChangesNothing) {
  content.scene(0, selectScene(false));
  TestGame game(content);
  game::MainMenu::counter = 2;
  ASSERT_TRUE(game.start(0));
  game.frame();
  EXPECT_FALSE(game.find("Male")->activeSelf()) << "nothing is picked on creation when told so";
  EXPECT_FALSE(game.find("Female")->activeSelf());

  game.tap("Canvas/Choose/Second");
  EXPECT_FALSE(game.find("Male")->activeSelf());
  EXPECT_TRUE(game.find("Female")->activeSelf());
  EXPECT_FALSE(game.find("Canvas/Choose")->activeSelf());

  // A tenth hero does not exist: the fault is logged once and the hero in play stays.
  game.find("Canvas/Choose")->setActive(true);
  game.tap("Canvas/Choose/Tenth");
  game.tap("Canvas/Choose/Tenth");
  EXPECT_TRUE(game.find("Female")->activeSelf());
  EXPECT_FALSE(game.find("Male")->activeSelf());
  EXPECT_EQ(game.faults().size(), 1u);
}

}  // namespace
