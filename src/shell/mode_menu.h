// The mode and level select menu: four modes of three levels each, a loading panel, and the
// exit dialog on the back key.
#pragma once

#include "iron/fields.h"
#include "iron/scheduler.h"

namespace game {

class Mainh : public iron::Component {
 public:
  static void describe(iron::Fields<Mainh>& f);
  // Which of the twelve level buttons was pressed last.
  static bool one, two, three, four, five, six, seven, eight, nine, ten, eleven, twelve;
  static bool* flag(int k);  // k = 1 to 12

  iron::ObjRef Startpanel, ButtonSoundd, Loadingpanel, SelectLevel, firstmode, secondmode, thirdmode, fourthmode, ExitPanel;

  void update() override;

  void BtnSound();
  void Playy();
  void BackTostartPanel();
  void Mode1();
  void Mode2();
  void Mode3();
  void Mode4();
  void Backbuton();
  void Mode1level1();
  void Mode1level2();
  void Mode1level3();
  void Mode2level1();
  void Mode2level2();
  void Mode2level3();
  void Mode3level1();
  void Mode3level2();
  void Mode3level3();
  void Mode4level1();
  void Mode4level2();
  void Mode4level3();
  void RAte();
  void More();
  void YesExit();
  void NoExit();

 private:
  void startLevel(int k);
  iron::Sequence Loadingg();
};

}  // namespace game
