// The panther heroes' controls: run, strikes and combos on the ground, and flying.
#pragma once

#include "iron/fields.h"
#include "iron/scheduler.h"

namespace iron {
class ClipPlayer;
}

namespace game {

// Runs, strikes and combos the panther on the ground and flies it with six direction buttons
// (Oper up, Nichay down, Agay forward, Pichay back); its struck flag is up only while a strike
// button is held.
class PantharScript : public iron::Component {
 public:
  static void describe(iron::Fields<PantharScript>& f);
  // True from a strike press to the next strike release of any strike button.
  static bool PuchON;

  iron::ObjRef Panthar;          // the model; its clip player plays every panther clip
  iron::ObjRef PantharHero;      // moved by running and flying; carries the mover and walker
  iron::ObjRef Flycontrol;       // the flying buttons panel
  iron::ObjRef Joystickcontrol;  // the on-screen joystick panel
  iron::ObjRef hudcanvas;        // shown while flying
  bool fly = false;
  bool operr = false, nichay = false, left = false, right = false, agay = false, pichay = false;
  bool abc = false;  // run is held
  iron::CompRef<iron::ClipPlayer> pantharanim;  // "run" speed; its default clip times the combo
  iron::ObjRef punch, kick;  // hidden while their strike buttons are held
  iron::ObjRef run, quadrun;  // shown while run is held
  iron::ObjRef flyuppartcile;  // the effect shown while rising or sinking
  iron::ObjRef Normalcamera, Flycamera;

  void update() override;

  void RunDown();
  void Run();
  void PunchDown();
  void Punch();
  void KickDown();
  void Kick();
  void ComboDown();
  void comborelase();
  void Ccombo1down();
  void combo1relase();

  void FlyingOn();
  void FlyingOff();
  void OperPress();
  void OperRelesase();
  void NichayPress();
  void NichayRelesase();
  void LeftPress();
  void LeftRelesase();
  void RightPress();
  void RightRelesase();
  void AgayPress();
  void AgayRelesase();
  void PichayPress();
  void PichayRelesase();

 private:
  iron::ClipPlayer* clips() const;
  void playClip(const char* name) const;
  void setWalker(bool on) const;
  iron::Sequence comboend();
};

}  // namespace game
