// The heroes as the menu numbers them (MainMenu::counter holds one of these), and the slot of a
// per-hero list that a number picks.
#pragma once

namespace game {

constexpr int kRobotHero = 1, kMalePanther = 2, kFemalePanther = 3;
constexpr int kHeroCount = 3;  // the entries of a per-hero list

struct HeroSlot {
  int number = 0;  // the menu's number: kRobotHero, kMalePanther or kFemalePanther

  // The entry of a per-hero list (robot, male panther, female panther) for this hero.
  int index() const { return number - 1; }
  bool panther() const { return number == kMalePanther || number == kFemalePanther; }
  bool robot() const { return number == kRobotHero; }
};

// The hero the menu selected (MainMenu::counter).
HeroSlot selectedHero();

}  // namespace game
