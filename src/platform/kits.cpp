#include "iron/kits.h"

#include <algorithm>
#include <cmath>

#include "iron/anim.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace iron {

namespace {

KitRouting gNoRouting;
KitRouting* gRouting = &gNoRouting;

constexpr float kAxisPerUnit = 0.0015f;  // axis value per reference unit of stick travel

std::string where(const Component& c) { return c.scene().file() + ": " + c.gameObject->path() + ": " + c.typeName(); }

}  // namespace

void setKitRouting(KitRouting* routing) { gRouting = routing ? routing : &gNoRouting; }

// --- on-screen joystick -------------------------------------------------------------------------

void Joystick::describe(Fields<Joystick>& f) {
  f.ref("Robot", &Joystick::Robot)
      .ref("stick", &Joystick::stick)
      .ref("ring", &Joystick::ring)
      .num("range", &Joystick::range)
      .flag("snapToFinger", &Joystick::snapToFinger)
      .flag("floating", &Joystick::floating);
}

void Joystick::created() {
  gRouting->joystickCreated(*this);
  stick.get();
  if (ring.isSet()) ring.get();
  place();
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

void Joystick::placeAt(const ObjRef& ref, Placed& p, vec2 offset) {
  // Unset is reported once at creation; a knob that went with its joystick is no fault.
  GameObject* o = ref.peek();
  UIRect* r = o ? o->get<UIRect>() : nullptr;
  if (!r) return;
  if (!p.known) {
    p.rest = r->offset;
    p.known = true;
  }
  r->offset = p.rest + offset;
}

void Joystick::place() {
  placeAt(ring, ringPlace_, shift_);
  placeAt(stick, stickPlace_, shift_ + displacement);
}

void Joystick::moveStick(vec2 px) {
  vec2 d = (px - origin_) / canvasScale();
  const float len = glm::length(d);
  if (len > range && len > 0) d *= std::max(range, 0.0f) / len;
  displacement = d;
  place();
}

void Joystick::pointerDown(int64_t finger, vec2 px) {
  if (held_) return;  // one finger drives the stick
  held_ = true;
  finger_ = finger;
  const UIRect* r = gameObject->get<UIRect>();
  const vec2 rest = r ? r->rect.center() : px;
  if (floating) {
    // The ring comes to the thumb: the press is the stick's middle.
    origin_ = px;
    shift_ = (px - rest) / canvasScale();
    moveStick(px);
  } else if (snapToFinger) {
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
  gRouting->joystickDragged(*this);
  moveStick(px);
}

void Joystick::pointerUp(int64_t finger, vec2) {
  if (!held_ || finger != finger_) return;
  gRouting->joystickReleased(*this);
  letGo();
}

void Joystick::letGo() {
  held_ = false;
  displacement = {0, 0};
  shift_ = {0, 0};
  place();
}

void Joystick::onDisabled() { letGo(); }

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
      .num("fullPush", &WalkController::fullPush)
      .num("deadZone", &WalkController::deadZone)
      .ref("view", &WalkController::view)
      .num("gravity", &WalkController::gravity)
      .list("strikes", &WalkController::strikes)
      .texts("targetLayers", &WalkController::targetLayers)
      .num("reach", &WalkController::reach)
      .num("strikeTurnSpeed", &WalkController::strikeTurnSpeed);
}

void WalkController::loaded() {
  targetMask_ = 0;
  for (const std::string& name : targetLayers) {
    const int l = engine().catalogue().layer(name);
    if (l >= 0 && l < 32) targetMask_ |= 1u << l;
    else engine().contentFault(where(*this) + ".targetLayers names no layer \"" + name + "\"", where(*this) + "|layer|" + name);
  }
}

void WalkController::onEnabled() {
  fallSpeed_ = 0;
  pushing_ = false;
  push_ = {};
  facingLeft_ = 0;
}

void WalkController::readStick() {
  const InputState& in = engine().input;
  const vec2 axes{in.axis("Horizontal"), in.axis("Vertical")};
  const float full = std::max(fullPush, 1e-4f);
  const float rest = std::clamp(deadZone, 0.0f, 0.95f) * full;
  const float length = glm::length(axes);
  if (!(length > rest)) {
    pushing_ = false;
    push_ = {};
    return;
  }
  if (!pushing_) {
    // The heading the player sees now holds for this whole push: a camera's as it is drawn (from
    // its CameraView child, swung round the hero in a fight), anything else's own.
    pushing_ = true;
    viewYaw_ = 0;
    if (GameObject* v = view.isSet() ? view.get() : nullptr) {
      const Camera* camera = v->get<Camera>();
      const vec3 f = (camera ? viewPose(*camera).rotation : v->transform.rotation()) * kForward;
      if (f.x * f.x + f.z * f.z > 1e-8f) viewYaw_ = std::atan2(f.x, f.z) * kRad2Deg;
    }
  }
  const float yaw = viewYaw_ * kDeg2Rad;
  const vec3 fwd{std::sin(yaw), 0, std::cos(yaw)};
  const vec3 right = glm::cross(kUp, fwd);
  push_.way = glm::normalize(fwd * axes.y + right * axes.x);
  push_.amount = std::min(1.0f, (length - rest) / (full - rest));
}

void WalkController::watchStrikes() {
  strikeHeld_.resize(strikes.items.size(), false);
  bool struck = false;
  for (size_t i = 0; i < strikes.items.size(); ++i) {
    GameObject* o = strikes.items[i].peek();
    const Button* b = o ? o->get<Button>() : nullptr;
    const bool held = b && b->held > 0;
    struck = struck || (held && !strikeHeld_[i]);
    strikeHeld_[i] = held;
  }
  PhysicsSystem* ph = struck && targetMask_ ? physics(engine()) : nullptr;
  if (!ph) return;
  const vec3 at = transform().position();
  GameObject* nearest = nullptr;
  float best = reach;
  for (Collider* c : ph->overlapSphere(at + kUp, reach, targetMask_)) {
    GameObject* o = c->gameObject;
    bool mine = false;
    for (GameObject* p = o; p && !mine; p = p->parent()) mine = p == gameObject;
    const vec3 d = o->transform.position() - at;
    const float flat = std::sqrt(d.x * d.x + d.z * d.z);
    if (mine || flat > best) continue;
    best = flat;
    nearest = o;
  }
  if (!nearest) return;
  facing_ = nearest->id();
  facingLeft_ = 0.4f;  // seconds: long enough for a half turn, short enough not to fight the stick
}

void WalkController::turn(vec3 toward, float maxDegrees) {
  // A camera carried by the walker keeps its place in the world: it follows the walker's turn
  // at its own pace instead of being swung round with it.
  GameObject* v = view.peek();
  bool carried = false;
  for (GameObject* p = v ? v->parent() : nullptr; p && !carried; p = p->parent()) carried = p == gameObject;
  const vec3 viewAt = carried ? v->transform.position() : vec3(0);
  const quat viewTurn = carried ? v->transform.rotation() : quat(1, 0, 0, 0);
  transform().turnToward(toward, maxDegrees);
  if (!carried) return;
  v->transform.setPosition(viewAt);
  v->transform.setRotation(viewTurn);
}

void WalkController::update() {
  CharacterMover* mover = gameObject->get<CharacterMover>();
  if (!mover) {
    engine().contentFault(where(*this) + " needs a CharacterMover on its object", where(*this) + "|mover");
    return;
  }
  watchStrikes();
  const float dt = engine().time.deltaTime;
  if (dt <= 0) return;
  readStick();
  // Held to the ground: a grounded walker keeps a small downward push so it stays grounded.
  if (mover->grounded && fallSpeed_ < 0) fallSpeed_ = -1;
  fallSpeed_ -= gravity * dt;
  mover->move(push_.way * (speed * push_.amount * dt) + vec3(0, fallSpeed_ * dt, 0));
  if (facingLeft_ > 0) {
    facingLeft_ -= dt;
    GameObject* target = scene().resolve(facing_);
    const vec3 d = target ? target->transform.position() - transform().position() : vec3(0);
    const vec3 f = transform().forward();
    const float off = std::abs(wrap180((std::atan2(d.x, d.z) - std::atan2(f.x, f.z)) * kRad2Deg));
    if (target && d.x * d.x + d.z * d.z > 1e-6f && off > 0.5f) {
      turn(d, strikeTurnSpeed * dt);
      return;
    }
    facingLeft_ = 0;
  }
  if (push_.amount > 0) turn(push_.way, turnSpeed * dt);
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
  const int entry = gRouting->minimapEntry(*this);
  if (!target.has(entry)) return;
  GameObject* f = target.peekAt(entry);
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
      if (GameObject* o = w.peek()) o->transform.setLocalRotation(o->transform.localRotation() * eulerToQuat({spin, 0, 0}));
  const float pitch = 0.7f + 1.3f * std::min(1.0f, std::abs(speed_) / std::max(1.0f, maxSpeed));
  e.setEngineHum(true, pitch, humVolume);
  humOn_ = true;
}

void VehicleController::onDisabled() {
  if (humOn_) engine().setEngineHum(false, 1, 0);
  humOn_ = false;
}

VehicleController::~VehicleController() {
  // A scene that ends under a running car silences it too.
  if (humOn_ && gameObject && gameObject->scene()) engine().setEngineHum(false, 1, 0);
}

void VehicleCamera::describe(Fields<VehicleCamera>& f) {
  f.ref("target", &VehicleCamera::target)
      .num("distance", &VehicleCamera::distance)
      .num("height", &VehicleCamera::height)
      .num("damping", &VehicleCamera::damping)
      .num("lookHeight", &VehicleCamera::lookHeight);
}

void VehicleCamera::onEnabled() {
  placed_ = false;
  probe_.reset();
}

void VehicleCamera::lateUpdate() {
  GameObject* car = target.get();
  if (!car) return;
  // `distance` behind the car on the ground plane unless something solid comes between; the
  // heading swings round and the height follows with damping, so turns and bumps are smoothed
  // but speed never stretches it.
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
  const vec3 look = at + vec3(0, lookHeight, 0);
  GameObject* root = car;
  while (root->parent()) root = root->parent();
  // In front of a wall or a van that comes between, and back out once the way is clear.
  t.setPosition(probe_.place(engine(), look, {at.x - back.x * distance, height_, at.z - back.z * distance}, root,
                             engine().time.unscaledDeltaTime));
  t.lookAt(look);
}

void registerKitTypes(TypeRegistry& r) {
  r.add<Joystick>("Joystick");
  r.add<WalkController>("WalkController");
  r.add<Minimap>("Minimap");
  r.add<VehicleController>("VehicleController");
  r.add<VehicleCamera>("VehicleCamera");
}

}  // namespace iron
