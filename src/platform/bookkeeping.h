// The engine's own access to a component's bookkeeping, outside the scene: the loader names a
// component's type, the physics world runs the creation step of the colliders it builds and
// gives its copies their original's identity. Engine-internal.
#pragma once

#include "iron/object.h"

namespace iron {

struct ComponentBookkeeping {
  static void setType(Component& c, const TypeInfo* type) { c.type_ = type; }
  // Marks the creation step done; true if it was not yet.
  static bool markCreated(Component& c) { return !c.created_ && (c.created_ = true); }
  // A stand-in built by the engine takes the original's place in sorting and its type.
  static void copyIdentity(Component& to, const Component& from) {
    to.order_ = from.order_;
    to.type_ = from.type_;
  }
  static void setOrder(Component& c, uint32_t order) { c.order_ = order; }
};

}  // namespace iron
