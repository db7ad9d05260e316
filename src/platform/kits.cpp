#include "platform/kits.h"

#include <algorithm>
#include <cmath>

#include "platform/anim.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace iron {

bool Joystick::human = false;
bool Joystick::chaal = false;
int Minimap::i = 0;

namespace {

constexpr float kAxisPerUnit = 0.0015f;  // axis value per reference unit of stick travel
constexpr float kStickFrame = 1.0f / 60.0f;  // seconds: the frame time the walkers' steering is tuned at
constexpr float kTurnDeadZone = 10 * kAxisPerUnit;  // axis: a stick this near its rest walks without turning

std::string where(const Component& c) { return c.scene().file() + ": " + c.gameObject->path() + ": " + c.typeName(); }

}  // namespace

// --- on-screen joystick -------------------------------------------------------------------------

void Joystick::describe(Fields<Joystick>& f) {
  f.ref("Robot", &Joystick::Robot)
      .ref("stick", &Joystick::stick)
      .num("range", &Joystick::range)
      .flag("snapToFinger", &Joystick::snapToFinger);
}

void Joystick::created() {
  human = true;
  chaal = true;
  stick.get();
  placeStick();
}

float Joystick::canvasScale() const {
  // The outermost canvas lays out the tree, so its scale is the one in force.
  float scale = 1;
  for (GameObject* o = gameObject; o; o = o->parent())
    if (const Canvas* c = o->get<Canvas>()) scale = c->scale;
  return scale > 0 ? scale : 1;
}

ClipPlayer* Joystick::robotClips() {
  GameObject* r = Robot.get();
  if (!r) return nullptr;
  if (ClipPlayer* c = r->get<ClipPlayer>()) return c;
  // The model's clip player may sit on a part below the hero object.
  std::vector<GameObject*> stack(r->children().rbegin(), r->children().rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (ClipPlayer* c = o->get<ClipPlayer>()) return c;
    for (auto k = o->children().rbegin(); k != o->children().rend(); ++k) stack.push_back(*k);
  }
  reportUnsetRef(Robot.site, "has no clip player");
  return nullptr;
}

void Joystick::placeStick() {
  // Unset is reported once at creation; a knob that went with its joystick is no fault.
  GameObject* s = stick.peek();
  UIRect* r = s ? s->get<UIRect>() : nullptr;
  if (!r) return;
  if (!restKnown_) {
    restOffset_ = r->offset;
    restKnown_ = true;
  }
  r->offset = restOffset_ + displacement;
}

void Joystick::moveStick(vec2 px) {
  vec2 d = (px - origin_) / canvasScale();
  const float len = glm::length(d);
  if (len > range && len > 0) d *= std::max(range, 0.0f) / len;
  displacement = d;
  placeStick();
}

void Joystick::pointerDown(int64_t finger, vec2 px) {
  if (held_) return;  // one finger drives the stick
  held_ = true;
  finger_ = finger;
  const UIRect* r = gameObject->get<UIRect>();
  const vec2 rest = r ? r->rect.center() : px;
  if (snapToFinger) {
    origin_ = rest;
    moveStick(px);
  } else {
    // The stick stays put and measures from where the finger landed; the press counts as a drag.
    origin_ = px;
    pointerDrag(finger, px, {0, 0});
  }
}

void Joystick::pointerDrag(int64_t finger, vec2 px, vec2) {
  if (!held_ || finger != finger_) return;
  // The hero walks while the stick is dragged, unless it is running.
  if (human) {
    if (chaal)
      if (ClipPlayer* clips = robotClips()) {
        clips->stop("idle");
        clips->play("walk");
      }
    if (!chaal)
      if (ClipPlayer* clips = robotClips()) {
        clips->stop("idle");
        clips->stop("walk");
      }
  }
  moveStick(px);
}

void Joystick::pointerUp(int64_t finger, vec2) {
  if (!held_ || finger != finger_) return;
  if (human)
    if (ClipPlayer* clips = robotClips()) {
      clips->play("idle");
      clips->stop("walk");
    }
  held_ = false;
  displacement = {0, 0};
  placeStick();
}

void Joystick::onDisabled() {
  held_ = false;
  displacement = {0, 0};
  placeStick();
}

void Joystick::afterDispatch() {
  if (!held_ || !running()) return;
  InputState& in = engine().input;
  in.addAxis("Horizontal", std::clamp(displacement.x * kAxisPerUnit, -1.0f, 1.0f));
  in.addAxis("Vertical", std::clamp(displacement.y * kAxisPerUnit, -1.0f, 1.0f));
}

// --- walking controller -------------------------------------------------------------------------

void WalkController::describe(Fields<WalkController>& f) {
  f.num("speed", &WalkController::speed)
      .num("turnSpeed", &WalkController::turnSpeed)
      .ref("view", &WalkController::view)
      .num("gravity", &WalkController::gravity);
}

void WalkController::onEnabled() { fallSpeed_ = 0; }

void WalkController::update() {
  CharacterMover* mover = gameObject->get<CharacterMover>();
  if (!mover) {
    engine().contentFault(where(*this) + " needs a CharacterMover on its object", where(*this) + "|mover");
    return;
  }
  Engine& e = engine();
  const float dt = e.time.deltaTime;
  if (dt <= 0) return;
  vec2 in{e.input.axis("Horizontal"), e.input.axis("Vertical")};
  if (glm::length(in) > 1) in = glm::normalize(in);
  vec3 fwd = kForward;
  bool viewTurnsAlong = false;  // the view is carried by the walker (its chase camera)
  if (view.isSet())
    if (GameObject* v = view.get()) {
      const vec3 f = v->transform.forward();
      if (f.x * f.x + f.z * f.z > 1e-8f) fwd = glm::normalize(vec3(f.x, 0, f.z));
      for (GameObject* p = v; p && !viewTurnsAlong; p = p->parent()) viewTurnsAlong = p == gameObject;
    }
  const vec3 right = glm::cross(kUp, fwd);
  const vec3 walk = (fwd * in.y + right * in.x) * speed;
  // Held to the ground: a grounded walker keeps a small downward push so it stays grounded.
  if (mover->grounded && fallSpeed_ < 0) fallSpeed_ = -1;
  fallSpeed_ -= gravity * dt;
  mover->move(walk * dt + vec3(0, fallSpeed_ * dt, 0));
  // A thumb resting on the stick's middle drifts by a pixel or so, which points the walk anywhere:
  // the walker keeps its heading until the stick is pushed.
  if (glm::length(in) < kTurnDeadZone) return;
  if (viewTurnsAlong && dt > kStickFrame && walk.x * walk.x + walk.z * walk.z > 1e-10f) {
    // A view that turns with the walker measures the stick's lean afresh every frame, so the lean
    // never closes and turning by it once a frame would make the turn rate follow the frame rate
    // (a phone at 10 frames a second turning six times slower). Frames longer than the 1/60 s the
    // game is tuned at turn by the lean once per 1/60 s of the frame, at most turnSpeed.
    const vec3 f = transform().forward();
    const float lean = wrap180((std::atan2(walk.x, walk.z) - std::atan2(f.x, f.z)) * kRad2Deg);
    const float turn = std::clamp(lean * (dt / kStickFrame), -turnSpeed * dt, turnSpeed * dt);
    const float limited = std::clamp(turn, -180.0f, 180.0f);
    if (limited != 0) transform().setRotation(glm::angleAxis(limited * kDeg2Rad, kUp) * transform().rotation());
    return;
  }
  transform().turnToward(walk, turnSpeed * dt);
}

// --- minimap ------------------------------------------------------------------------------------

void Minimap::describe(Fields<Minimap>& f) {
  f.list("target", &Minimap::target).ref("mapCamera", &Minimap::mapCamera).num("height", &Minimap::height);
}

void Minimap::created() { follow(); }
void Minimap::update() { follow(); }

void Minimap::follow() {
  // An index past the list, a missing entry or camera: the map simply waits (a level with
  // fewer hero forms than the index, a camera not yet shown).
  if (!target.has(i)) return;
  GameObject* f = target.peekAt(i);
  followed.set(f);
  GameObject* cam = mapCamera.peek();
  if (!f || !cam) return;
  // Straight down, keeping the map's authored heading.
  const float heading = cam->transform.eulerAngles().y;
  cam->transform.setPosition(f->transform.position() + vec3(0, height, 0));
  cam->transform.setRotation(eulerToQuat({90, heading, 0}));
}

// --- vehicle ------------------------------------------------------------------------------------

void VehicleController::describe(Fields<VehicleController>& f) {
  f.num("motorForce", &VehicleController::motorForce)
      .num("maxSpeed", &VehicleController::maxSpeed)
      .num("brakeForce", &VehicleController::brakeForce)
      .num("steerRate", &VehicleController::steerRate)
      .flag("useKeys", &VehicleController::useKeys)
      .num("grip", &VehicleController::grip)
      .num("wheelRadius", &VehicleController::wheelRadius)
      .num("humVolume", &VehicleController::humVolume)
      .list("wheels", &VehicleController::wheels)
      .ref("backLights", &VehicleController::backLights)
      .handler("AccelDown", &VehicleController::AccelDown)
      .handler("AccelUp", &VehicleController::AccelUp)
      .handler("BrakeDown", &VehicleController::BrakeDown)
      .handler("BrakeUp", &VehicleController::BrakeUp)
      .handler("LeftDown", &VehicleController::LeftDown)
      .handler("LeftUp", &VehicleController::LeftUp)
      .handler("RightDown", &VehicleController::RightDown)
      .handler("RightUp", &VehicleController::RightUp);
}

void VehicleController::AccelDown() { accel_ = true; }
void VehicleController::AccelUp() { accel_ = false; }
void VehicleController::BrakeDown() { brake_ = true; }
void VehicleController::BrakeUp() { brake_ = false; }
void VehicleController::LeftDown() { left_ = true; }
void VehicleController::LeftUp() { left_ = false; }
void VehicleController::RightDown() { right_ = true; }
void VehicleController::RightUp() { right_ = false; }

void VehicleController::physicsStep() {
  RigidBody* body = gameObject->get<RigidBody>();
  if (!body) {
    engine().contentFault(where(*this) + " needs a RigidBody on its object", where(*this) + "|body");
    return;
  }
  Engine& e = engine();
  const float dt = e.time.dt();
  const InputState& in = e.input;
  const bool gas = accel_ || (useKeys && in.key("Up"));
  const bool brake = brake_ || (useKeys && in.key("Down"));
  const float steer = float((right_ || (useKeys && in.key("Right"))) - (left_ || (useKeys && in.key("Left"))));

  vec3 fwd = transform().forward();
  fwd.y = 0;
  fwd = fwd.x * fwd.x + fwd.z * fwd.z > 1e-8f ? glm::normalize(fwd) : kForward;
  const vec3 v = body->velocity();
  float along = glm::dot(v, fwd);
  vec3 side = vec3(v.x, 0, v.z) - fwd * along;

  braking_ = brake;
  if (brake && along > 0.5f) along = std::max(0.0f, along - brakeForce * dt);  // brakes, then reverses
  else if (brake) along = std::max(-maxSpeed * 0.3f, along - motorForce * 0.5f * dt);
  else if (gas) along = std::min(maxSpeed, along + (along < 0 ? brakeForce : motorForce) * dt);
  else along = along > 0 ? std::max(0.0f, along - 3 * dt) : std::min(0.0f, along + 3 * dt);  // rolls to a stop
  side *= std::max(0.0f, 1 - grip * dt);

  // Steering bites with speed: none standing still, full lock from 8 units per second; reversed
  // when reversing.
  const float bite = std::min(1.0f, std::abs(along) / 8.0f) * (along < 0 ? -1.0f : 1.0f);
  const float yaw = steerRate * steer * bite * dt;
  if (yaw != 0) {
    const quat turn = glm::angleAxis(yaw * kDeg2Rad, kUp);
    body->moveRotation(turn * transform().rotation());
    fwd = turn * fwd;
    side = turn * side;
  }
  body->setVelocity(fwd * along + side + vec3(0, v.y, 0));
  speed_ = along;
}

void VehicleController::update() {
  Engine& e = engine();
  if (GameObject* lights = backLights.peek(); lights && lights->activeSelf() != braking_) lights->setActive(braking_);
  const float spin = speed_ / std::max(0.05f, wheelRadius) * e.time.deltaTime * kRad2Deg;
  if (spin != 0)
    for (const ObjRef& w : wheels.items)
      if (GameObject* o = w.peek()) o->transform.localRotation = o->transform.localRotation * eulerToQuat({spin, 0, 0});
  const float pitch = 0.7f + 1.3f * std::min(1.0f, std::abs(speed_) / std::max(1.0f, maxSpeed));
  e.audio().setEngineHum(true, pitch, humVolume);
  humOn_ = true;
}

void VehicleController::onDisabled() {
  if (humOn_) engine().audio().setEngineHum(false, 1, 0);
  humOn_ = false;
}

VehicleController::~VehicleController() {
  // A scene that ends under a running car silences it too.
  if (humOn_ && gameObject && gameObject->scene()) engine().audio().setEngineHum(false, 1, 0);
}

void VehicleCamera::describe(Fields<VehicleCamera>& f) {
  f.ref("target", &VehicleCamera::target)
      .num("distance", &VehicleCamera::distance)
      .num("height", &VehicleCamera::height)
      .num("damping", &VehicleCamera::damping)
      .num("lookHeight", &VehicleCamera::lookHeight);
}

void VehicleCamera::onEnabled() { placed_ = false; }

void VehicleCamera::lateUpdate() {
  GameObject* car = target.get();
  if (!car) return;
  // Always `distance` behind the car on the ground plane; the heading swings round and the
  // height follows with damping, so turns and bumps are smoothed but speed never stretches it.
  const vec3 at = car->transform.position();
  const vec3 f = car->transform.forward();
  const float wantYaw = f.x * f.x + f.z * f.z > 1e-8f ? std::atan2(f.x, f.z) * kRad2Deg : yaw_;
  const float wantHeight = at.y + height;
  if (!placed_) {
    // Switched on: start in place rather than sweeping in from wherever the camera was.
    yaw_ = wantYaw;
    height_ = wantHeight;
    placed_ = true;
  } else {
    const float k = 1 - std::exp(-std::max(0.0f, damping) * engine().time.deltaTime);
    yaw_ += wrap180(wantYaw - yaw_) * k;
    height_ += (wantHeight - height_) * k;
  }
  const vec3 back{std::sin(yaw_ * kDeg2Rad), 0, std::cos(yaw_ * kDeg2Rad)};
  Transform& t = transform();
  t.setPosition({at.x - back.x * distance, height_, at.z - back.z * distance});
  t.lookAt(at + vec3(0, lookHeight, 0));
}

void registerKitTypes(TypeRegistry& r) {
  r.add<Joystick>("Joystick");
  r.add<WalkController>("WalkController");
  r.add<Minimap>("Minimap");
  r.add<VehicleController>("VehicleController");
  r.add<VehicleCamera>("VehicleCamera");
}

}  // namespace iron
