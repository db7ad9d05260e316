// The fight as the HUD shows it: over each enemy in view a health bar with its number, the
// robots still to defeat in a level won by kills, and the enemies as dots on the minimap. Like
// HitFeedback it only reads what the enemies show (their health and the kill count): it adds no
// step to them.
#pragma once

#include <string>
#include <vector>

#include "iron/fields.h"
#include "iron/render.h"
#include "iron/ui.h"

namespace game {

class MeleeEnemy;
class EnmyLife;

class FightHud : public iron::Component {
 public:
  static void describe(iron::Fields<FightHud>& f);
  iron::RefList views;  // the play cameras: the running one of highest depth is the screen's
  // Bar slots: screen-space elements, each with a filled image "Fill" and a text "Number" below
  // it. The nearest enemies in view take them.
  iron::RefList bars;
  float barReach = 32;    // metres from the view within which an enemy gets a bar
  float barRaise = 0.25f;  // metres above the enemy's health point
  float topBand = 150;    // reference units under the screen's top kept clear (health, objective, clock)
  // The count of the robots left to defeat: shown while a counted enemy is within countReach of
  // the view, in levels won by kills.
  iron::ObjRef left;
  iron::CompRef<iron::Text> leftText;
  float countReach = 45;
  // The minimap: its camera, its round view and the dot slots drawn over it.
  iron::CompRef<iron::Camera> mapCamera;
  iron::CompRef<iron::UIRect> mapView;
  iron::RefList marks;

  void lateUpdate() override;

  // Where a world point falls on the screen through `camera`, 0..1 from the bottom-left, for a
  // screen of this aspect; false when it is behind the camera.
  static bool onScreen(const iron::Camera& camera, iron::vec3 point, float aspect, iron::vec2& at);

 private:
  enum Kind { Melee, Shooter, Hunter };
  struct Seen {
    iron::ObjectId object;
    Kind kind;
    float full;  // the health when first seen: the bar's whole length
    // Found when the list is made, as long-lived as the object, which is looked up by its id
    // first each frame: the melee enemy (an EnemyPuch or not) or the shooter's life.
    MeleeEnemy* melee;
    EnmyLife* life;
    bool puch;  // a melee enemy that counts toward the level's kills
  };
  struct Shown {
    float health, full, distance;
    iron::vec2 at;
  };
  void rescan();
  const iron::Camera* screenCamera() const;
  void placeBars(const iron::Camera* cam, float aspect);
  // Whether a bar at `at` would cover a bar placed before it or another screen element; if not,
  // its place is kept.
  bool covers(const iron::UIRect& bar, iron::vec2 at, float scale);
  void placeMarks();
  void showCount(const iron::Camera* cam);
  std::vector<Seen> seen_;
  std::vector<Shown> shown_;
  std::vector<iron::Rect> placed_;
  size_t components_ = 0;  // the scene's component count in the last frame
  uint32_t scanned_ = 0;    // components from this order on are not looked at yet
};

}  // namespace game
