// Switching a behaviour of another folder on or off through the generic component interface.
#pragma once

#include "iron/object_fwd.h"

namespace game {

// Enables or disables a component found by its type name on an object, so that one folder can
// switch another folder's behaviour (the look-at, the path follower) without calling into it.
// The component is looked up once per object and kept; a missing one is a content fault,
// logged once.
class ComponentSwitch {
 public:
  explicit ComponentSwitch(const char* type) : type_(type) {}
  void set(iron::Component* owner, iron::GameObject* object, bool on);

 private:
  const char* type_;
  iron::ObjectId object_;
  iron::Component* comp_ = nullptr;
};

}  // namespace game
