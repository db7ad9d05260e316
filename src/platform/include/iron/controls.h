// The on-screen controls as the player arranges them: each scene's controls panels get the
// player's size, opacity, left-handed mirroring and moved positions when the scene starts, and
// again whenever the settings change; their buttons get the gamepad buttons that press them.
//
// A controls panel is an object whose name ends in "Canvas" (but is not "Canvas" itself), such as
// "RobotCanvas" or "PantherCanvas". A control is an element under a panel that takes fingers (a
// button or a joystick), and is known by its key, the panel's name and the path below it
// ("RobotCanvas/Punch"), so that a moved control keeps its place in every level.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "iron/engine.h"

namespace iron {

class UIRect;

bool isControlsPanel(const GameObject& o);
// The control's key, or "" when the object is not a control.
std::string controlKey(const GameObject& o);
// The gamepad buttons that press a control or panel button of this name when its button does
// not name its own (the README's gamepad table).
const std::vector<std::string>& defaultPadButtons(const std::string& name);

class ControlsLayout : public System {
 public:
  void sceneLoaded(Scene& scene) override;
  void sceneUnloading(Scene& scene) override;
  // Lays the controls out again from their authored places with the engine's settings.
  void apply(Engine& engine);
  // The controls of panels whose parents are running (the panels themselves may be hidden), in
  // scene order.
  std::vector<GameObject*> controls(Scene& scene) const;

 private:
  struct Authored {
    vec2 anchorMin, anchorMax, pivot, offset, size;
    vec4 color{1};  // of its Image
    float fontSize = 0;  // of its Text
  };
  Authored& authored(GameObject& o);
  std::map<uint32_t, std::pair<ObjectId, Authored>> authored_;  // by object slot
  Scene* scene_ = nullptr;
};

}  // namespace iron
