// Feedback on every hit that lands, seen from outside the fighters: in the frame in which a
// melee enemy's or a shooting robot's being-hit flag turns true, or the hero's or the chased
// car's health bar drops, the hit's sound starts (a punch, a kick, a shell's blast or the hero's
// hurt) and the view effects flash and knock back the struck model, throw sparks from the contact,
// shake the view for strong hits and kills, and redden the screen's edges when the hero is
// struck. It only reads what the behaviours show (their fields and bars): it adds no step to them
// and calls none of their handlers.
#pragma once

#include <string>
#include <vector>

#include "iron/fields.h"

namespace game {

class HitFeedback : public iron::Component {
 public:
  static void describe(iron::Fields<HitFeedback>& f);
  // Sounds of content/sounds, each played at a pitch varied by up to 8%.
  std::string punchSound = "punch";
  std::string kickSound = "kick";
  std::string shellSound = "blast";  // a shell landing on a shooting robot or the chased car
  std::string hurtSound = "hurt";    // the hero struck
  void loaded() override;
  void lateUpdate() override;

 private:
  enum Kind { Melee, Shooter, HeroBar, CarBar };
  struct Watched {
    iron::ObjectId object;  // the watched behaviour's object
    Kind kind;
    bool hit;     // the being-hit flag in the last frame
    float value;  // health, or the bar's fill, in the last frame
    // The behaviour itself, found when the list is made: it lasts as long as its object, which
    // is looked up by its id each frame first.
    iron::Component* behaviour;
  };
  void rescan();
  bool read(const Watched& w, bool& hit, float& value, bool& live) const;
  void landed(const Watched& w, iron::GameObject& o);
  template <class T>
  static T* as(const Watched& w) {
    return static_cast<T*>(w.behaviour);
  }
  iron::GameObject* nearestStriker(iron::vec3 at) const;
  std::vector<Watched> watched_;
  size_t seen_ = 0;  // the scene's component count in the last frame
  uint32_t scanned_ = 0;  // components from this order on are not looked at yet
};

}  // namespace game
