// The character select menu: start panel, the panther carousel, the level select and the
// two-second loading panel. Its lasting product is the selected hero, MainMenu::counter.
#pragma once

#include "iron/fields.h"
#include "iron/scheduler.h"

namespace game {

class MainMenu : public iron::Component {
 public:
  static void describe(iron::Fields<MainMenu>& f);
  static int counter;  // the selected hero: 1 robot, 2 male panther, 3 female panther

  iron::ObjRef Startpanel, ButtonSoundd, selectplayer, robot, male, female, Playbtn, SelectLevel, Loadingpanel;

  void created() override;
  void update() override;

  void BtnSound();
  void Playy();
  void BackTostartPanel();
  void Next();
  void previous();
  void StartGame();
  void BackToplayerchooosePanel();
  void LevelSelcter(int hhh);
  void RAte();
  void More();

 private:
  iron::Sequence Loadingg();
  int levlcount = 0;
};

}  // namespace game
