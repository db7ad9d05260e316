// Stand-in until the kits land.
#include "platform/kits.h"

namespace iron {

bool Joystick::human = false;
bool Joystick::chaal = false;
int Minimap::i = 0;

void Joystick::describe(Fields<Joystick>& f) { f.ref("Robot", &Joystick::Robot).ref("stick", &Joystick::stick).num("range", &Joystick::range); }
void Joystick::created() {}
void Joystick::pointerDown(int64_t, vec2) {}
void Joystick::pointerDrag(int64_t, vec2, vec2) {}
void Joystick::pointerUp(int64_t, vec2) {}
void Joystick::afterDispatch() {}
void WalkController::describe(Fields<WalkController>& f) { f.num("speed", &WalkController::speed); }
void WalkController::update() {}
void Minimap::describe(Fields<Minimap>& f) { f.list("target", &Minimap::target).ref("mapCamera", &Minimap::mapCamera); }
void Minimap::created() {}
void Minimap::update() {}
void VehicleController::describe(Fields<VehicleController>& f) { f.num("maxSpeed", &VehicleController::maxSpeed); }
void VehicleController::AccelDown() { accel_ = true; }
void VehicleController::AccelUp() { accel_ = false; }
void VehicleController::BrakeDown() { brake_ = true; }
void VehicleController::BrakeUp() { brake_ = false; }
void VehicleController::LeftDown() { left_ = true; }
void VehicleController::LeftUp() { left_ = false; }
void VehicleController::RightDown() { right_ = true; }
void VehicleController::RightUp() { right_ = false; }
void VehicleController::physicsStep() {}
void VehicleController::update() {}
void VehicleController::onDisabled() {}
void VehicleCamera::describe(Fields<VehicleCamera>& f) { f.ref("target", &VehicleCamera::target); }
void VehicleCamera::lateUpdate() {}
void registerKitTypes(TypeRegistry& r) {
  r.add<Joystick>("Joystick");
  r.add<WalkController>("WalkController");
  r.add<Minimap>("Minimap");
  r.add<VehicleController>("VehicleController");
  r.add<VehicleCamera>("VehicleCamera");
}

}  // namespace iron
