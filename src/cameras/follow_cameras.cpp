#include "cameras/follow_cameras.h"

#include "iron/engine.h"
#include "iron/object.h"
#include "shell/hero.h"
#include "shell/main_menu.h"

namespace game {

using iron::vec3;

void Cam::describe(iron::Fields<Cam>& f) {
  f.ref("target", &Cam::target)
      .num("distance", &Cam::distance)
      .num("height", &Cam::height)
      .num("heightDamping", &Cam::heightDamping)
      .num("rotationDamping", &Cam::rotationDamping);
}

void Cam::lateUpdate() {
  // Without a target the camera stands still.
  iron::GameObject* t = target.peek();
  if (!t) return;
  const float dt = engine().time.deltaTime;
  iron::Transform& self = transform();
  const vec3 targetPos = t->transform.position();
  const float wantedHeading = t->transform.eulerAngles().y;
  const float wantedHeight = targetPos.y + height;
  const float heading = iron::lerpAngle(self.eulerAngles().y, wantedHeading, rotationDamping * dt);
  const float camHeight = iron::lerp(self.position().y, wantedHeight, heightDamping * dt);
  // The distance is held exactly in the horizontal plane; only heading and height are damped.
  vec3 pos = targetPos - (iron::eulerToQuat(vec3(0, heading, 0)) * iron::kForward) * distance;
  pos.y = camHeight;
  self.setPosition(pos);
  self.lookAt(targetPos);
}

void CameraClass::describe(iron::Fields<CameraClass>& f) { f.ref("target", &CameraClass::target); }

void CameraClass::created() {
  if (iron::Transform* t = target.tf()) transform().setPosition(t->position() + temp);
}

void CameraClass::physicsStep() {
  iron::Transform* t = target.tf();
  if (!t) return;
  // Along the tangent each step, so the circle slowly widens.
  transform().lookAt(t->position());
  transform().translateLocal(iron::kRight * (speed * engine().time.dt()));
}

void CameraFollow::describe(iron::Fields<CameraFollow>& f) { f.ref("player", &CameraFollow::player); }

void CameraFollow::created() {
  if (iron::Transform* t = player.tf()) offset = transform().position() - t->position();
}

void CameraFollow::lateUpdate() {
  if (iron::Transform* t = player.tf()) transform().setPosition(t->position() + offset);
}

void LookAtt::describe(iron::Fields<LookAtt>& f) { f.list("Robot", &LookAtt::Robot).ref("Player", &LookAtt::Player); }

void LookAtt::created() {
  // A hero number with no entry keeps the target set in the scene; that is not a fault.
  const int i = selectedHero().index();
  if (!Robot.has(i)) return;
  if (iron::GameObject* o = Robot.at(i)) Player.set(o);
}

void LookAtt::update() {
  if (iron::Transform* t = Player.tf()) transform().lookAt(t->position());
}

void CameraControl::describe(iron::Fields<CameraControl>& f) {
  f.ref("player", &CameraControl::player)
      .vec("offset", &CameraControl::offset)
      .vec("rotationoffset", &CameraControl::rotationoffset);
}

}  // namespace game
