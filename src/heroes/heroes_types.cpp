// The behaviour classes of this folder, as the scene files name them.
#include "heroes/forward_mover.h"
#include "heroes/joystick_walker.h"
#include "heroes/panther_fighter.h"
#include "heroes/robot_fighter.h"
#include "heroes/submarine.h"
#include "iron/fields.h"

namespace game {

void registerHeroTypes(iron::TypeRegistry& r) {
  r.add<RobotContro>("RobotContro");
  r.add<HitControl>("HitControl");
  r.add<PantharScript>("PantharScript");
  r.add<PlayerJoyStickMouse1>("PlayerJoyStickMouse1");
  r.add<PlayerJoyStick>("PlayerJoyStick");
  r.add<submarinejoystck>("submarinejoystck");
  r.add<submarinejoystickmouse>("submarinejoystickmouse");
  r.add<PlayerControl>("PlayerControl");
}

}  // namespace game
