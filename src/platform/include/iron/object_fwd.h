// The names of the scene's types and the object handle, for headers that only point at objects
// and components. Using an object (its transform, name, components) needs iron/object.h.
#pragma once

#include <cstdint>

namespace iron {

class Collider;
class Component;
class Engine;
class GameObject;
class Scene;
class Transform;
struct TypeInfo;

// A handle to an object, checked against the object's generation: a handle to a destroyed
// object reads as absent instead of dangling.
struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0: no object
  bool operator==(const ObjectId&) const = default;
  explicit operator bool() const { return generation != 0; }
};

}  // namespace iron
