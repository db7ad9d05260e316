// Scene objects and their transforms. The component base is in iron/component.h; headers that
// only point at objects include iron/object_fwd.h.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "iron/component.h"
#include "iron/math.h"
#include "iron/object_fwd.h"
#include "iron/pool.h"

namespace iron {

// Position, rotation and scale relative to the parent, with world-space accessors. Every write
// goes through a setter, which marks the object moved (the render world keeps the world poses it
// draws and looks again only at what moved).
class Transform {
 public:
  explicit Transform(GameObject* owner) : owner_(owner) {}

  const vec3& localPosition() const { return localPosition_; }
  const quat& localRotation() const { return localRotation_; }
  const vec3& localScale() const { return localScale_; }
  inline void setLocalPosition(vec3 p);
  inline void setLocalRotation(quat r);
  inline void setLocalScale(vec3 s);

  // World pose. A root object's pose is its local one: those reads and writes stay inline.
  inline vec3 position() const;
  inline void setPosition(vec3 world);
  inline quat rotation() const;
  inline void setRotation(quat world);
  vec3 eulerAngles() const { return quatToEuler(rotation()); }
  void setEulerAngles(vec3 degrees) { setRotation(eulerToQuat(degrees)); }
  vec3 localEulerAngles() const { return quatToEuler(localRotation_); }
  mat4 worldMatrix() const;
  mat4 localMatrix() const;

  vec3 forward() const { return rotation() * kForward; }
  vec3 right() const { return rotation() * kRight; }
  vec3 up() const { return rotation() * kUp; }
  // Direction from this object's space into world space, and back (no scale, no translation).
  vec3 transformDirection(vec3 local) const { return rotation() * local; }
  vec3 inverseTransformDirection(vec3 world) const { return glm::inverse(rotation()) * world; }

  // Translate by a vector in this object's own space (rotation x vector) or in world space.
  void translateLocal(vec3 v) { setPosition(position() + rotation() * v); }
  void translateWorld(vec3 v) { setPosition(position() + v); }
  // Rotate by Euler degrees in the object's own space (post-multiplied).
  void rotateLocal(vec3 eulerDegrees) { setRotation(rotation() * eulerToQuat(eulerDegrees)); }
  void rotateLocal(quat q) { setRotation(rotation() * q); }
  // Turn so +Z points at `target` (world up).
  void lookAt(vec3 target);
  // Turn about the world up toward the horizontal part of `direction`, by at most `maxDegrees`.
  void turnToward(vec3 direction, float maxDegrees);

  GameObject* owner() const { return owner_; }
  inline Transform* parent() const;

 private:
  vec3 childPosition() const;
  void setChildPosition(vec3 world);
  quat childRotation() const;
  void setChildRotation(quat world);
  inline void moved();
  vec3 localPosition_{0, 0, 0};
  quat localRotation_{1, 0, 0, 0};
  vec3 localScale_{1, 1, 1};
  GameObject* owner_;
};

// A named node of the scene with a tag, a layer, an active flag, a transform and components.
// What every frame reads (parent, flags, transform) comes first, in the object's first 64 bytes.
class alignas(64) GameObject {
 private:
  GameObject* parent_ = nullptr;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;  // true once the scene has brought the object to life
  bool born_ = false;  // built completely and brought to life by the scene
  bool destroyed_ = false;
  bool destroyQueued_ = false;
  bool moveNoted_ = false;  // on its scene's list of moved objects

 public:
  Transform transform{this};

  GameObject(Scene* scene, std::string name);
  ~GameObject();
  // Built in the pool of the scene being built, beside the objects built before it.
  static void* operator new(size_t n, std::align_val_t a) { return ObjectPool::current().allocate(n, static_cast<size_t>(a)); }
  static void operator delete(void* p, size_t n, std::align_val_t a) { ObjectPool::deallocate(p, n, static_cast<size_t>(a)); }
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;
  std::string tag = "Untagged";
  int layer = 0;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool active);
  bool destroyed() const { return destroyed_; }

  // Its transform, its parent or the look of something drawn on it changed: the render world
  // brings what it keeps of it up to date. The transform's setters call it.
  void markMoved() {
    if (!moveNoted_ && born_) noteMoved();
  }

  GameObject* parent() const { return parent_; }
  const std::vector<GameObject*>& children() const { return children_; }
  void setParent(GameObject* parent, bool keepWorld = true);
  GameObject* child(std::string_view name) const;
  // Object path from the scene root, names joined by '/'.
  std::string path() const;

  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> getAll() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  Component* add(std::unique_ptr<Component> c);
  template <class T, class... A>
  T* add(A&&... a) {
    return static_cast<T*>(add(std::make_unique<T>(std::forward<A>(a)...)));
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  Scene* scene() const { return scene_; }
  ObjectId id() const { return id_; }

 private:
  friend class Scene;
  void refreshActive(bool parentActive, std::vector<std::pair<GameObject*, bool>>& changed);
  void noteMoved();

  Scene* scene_;
  ObjectId id_;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

inline Transform& Component::transform() const { return gameObject->transform; }
inline Transform* Transform::parent() const { return owner_->parent() ? &owner_->parent()->transform : nullptr; }
inline vec3 Transform::position() const { return owner_->parent() ? childPosition() : localPosition_; }
inline quat Transform::rotation() const { return owner_->parent() ? childRotation() : localRotation_; }
// A write of the same value (bit for bit) is no move.
inline void Transform::setLocalPosition(vec3 p) {
  if (std::memcmp(&p, &localPosition_, sizeof p) == 0) return;
  localPosition_ = p;
  moved();
}
inline void Transform::setLocalRotation(quat r) {
  if (std::memcmp(&r, &localRotation_, sizeof r) == 0) return;
  localRotation_ = r;
  moved();
}
inline void Transform::setLocalScale(vec3 s) {
  if (std::memcmp(&s, &localScale_, sizeof s) == 0) return;
  localScale_ = s;
  moved();
}
inline void Transform::moved() { owner_->markMoved(); }
inline void Transform::setPosition(vec3 w) {
  if (owner_->parent()) setChildPosition(w);
  else setLocalPosition(w);
}
inline void Transform::setRotation(quat w) {
  if (owner_->parent()) setChildRotation(w);
  else setLocalRotation(glm::normalize(w));
}

}  // namespace iron
