// The car-robot transformation: at a press the old form gives way to an animation object that
// plays the change in slow motion, and after 2 s of game time the new form, its controls and
// its camera take over.
#include "level/level_controller.h"
#include "cameras/kit_routing.h"
#include "iron/engine.h"
#include "iron/kits.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace game {

namespace {

// The car camera carries the vehicle kit's follow camera and the circling camera, of which one
// is enabled at a time. The circling camera is found by its type name, as the scene names it.
void setCarCameraMode(const iron::ObjRef& carCamera, bool circling) {
  iron::GameObject* cam = carCamera.get();
  if (!cam) return;
  if (auto* follow = carCamera.comp<iron::VehicleCamera>()) follow->setEnabled(!circling);
  bool found = false;
  for (auto& c : cam->components())
    if (c->typeName() == "CameraClass") {
      c->setEnabled(circling);
      found = true;
    }
  if (!found)
    cam->scene()->engine()->contentFault(cam->scene()->file() + ": " + cam->path() +
                                             ": the car camera has no CameraClass to circle with",
                                         "Genral.CarCamera.CameraClass");
}

// World position and local rotation of `from`, given to `to`.
void placeLike(const iron::ObjRef& to, const iron::ObjRef& from, bool rotationToo) {
  iron::Transform* t = to.tf();
  iron::Transform* f = from.tf();
  if (!t || !f) return;
  t->setPosition(f->position());
  if (rotationToo) t->setLocalRotation(f->localRotation());
}

}  // namespace

void Genral::CarToRobot() {
  placeLike(Caranimation, CAr, false);
  setCarCameraMode(CarCamera, true);
  engine().time.timeScale = 0.5f;
  Toggle.setActive(false);
  game::Minimap::i = game::Minimap::kRobotForm;
  placeLike(RobotParent, CAr, true);
  placeLike(RobotCamera, CarCamera, false);
  Caranimation.setActive(true);
  CAr.setActive(false);
  engine().scheduler.start(this, "TransformToRobot", TransformToRobot());
}

iron::Sequence Genral::TransformToRobot() {
  co_await iron::wait(2.0f);  // 4 s of real time at time scale 0.5
  Robot.setActive(true);
  CarCamera.setActive(false);
  CArcontroler.setActive(false);
  Caranimation.setActive(false);
  RobotControler.setActive(true);
  engine().time.timeScale = 1;
  // The car camera is in its driving state when it is next shown.
  setCarCameraMode(CarCamera, false);
  engine().scheduler.stop(this, "TransformToRobot");
}

void Genral::RobotToCar() {
  RobotCameRotate.setActive(true);
  RobotCamera.setActive(false);
  engine().time.timeScale = 0.7f;
  Toggle.setActive(false);
  game::Minimap::i = game::Minimap::kCarForm;
  placeLike(CAr, RobotParent, true);
  placeLike(CarCamera, RobotCamera, false);
  Robotanimation.setActive(true);
  Robot.setActive(false);
  engine().scheduler.start(this, "TransformToCar", TransformToCar());
}

iron::Sequence Genral::TransformToCar() {
  co_await iron::wait(2.0f);  // about 2.86 s of real time at time scale 0.7
  CArcontroler.setActive(true);
  CarCamera.setActive(true);
  CAr.setActive(true);
  Robotanimation.setActive(false);
  RobotControler.setActive(false);
  engine().time.timeScale = 1;
  RobotCameRotate.setActive(false);
  RobotCamera.setActive(true);
  engine().scheduler.stop(this, "TransformToCar");
}

}  // namespace game
