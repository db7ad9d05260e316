// Scene objects, their transforms and the component base class that every behaviour derives from.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "iron/math.h"
#include "iron/pool.h"
#include "iron/time.h"

namespace iron {

class Component;
class Collider;
class GameObject;
class Scene;
class Engine;

// A handle to an object, checked against the object's generation: a handle to a destroyed
// object reads as absent instead of dangling.
struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0: no object
  bool operator==(const ObjectId&) const = default;
  explicit operator bool() const { return generation != 0; }
};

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
  GameObject* child(const std::string& name) const;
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

// Hook bits: a component that does not override a hook clears its bit the first time the base
// hook runs, so the frame loop stops calling it.
enum Hook : uint32_t {
  kHookUpdate = 1u << 0,
  kHookLate = 1u << 1,
  kHookPhysics = 1u << 2,
  kHookAnimate = 1u << 3,
  kHookAll = 0xffu,
};

// The base of every component: behaviours of the game and the engine's own components alike.
class Component {
 public:
  virtual ~Component() = default;
  // Built in the pool of the scene being built (every type at the default alignment, which
  // the type registry checks), so that a frame's walk over them reads memory in order.
  static constexpr size_t kAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  static void* operator new(size_t n) { return ObjectPool::current().allocate(n, kAlign); }
  static void operator delete(void* p, size_t n) { ObjectPool::deallocate(p, n, kAlign); }

  GameObject* gameObject = nullptr;
  Transform& transform() const { return gameObject->transform; }
  Scene& scene() const;
  Engine& engine() const;
  // The frame's time (the engine's), without going through the scene.
  const Time& time() const { return *time_; }

  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  // Sets the flag without hooks: for the loader, before the object is alive.
  void initEnabled(bool on) { enabled_ = on; }
  // Enabled and on a running object: only then do its hooks run.
  bool running() const { return live_; }
  // The component's type name as scene files spell it.
  const std::string& typeName() const;

  // Hooks. Each has an empty body; override what the behaviour needs.
  virtual void loaded() {}            // the object is first active
  virtual void created() {}           // once, before the first per-frame step while running
  virtual void onEnabled() {}         // became enabled and running
  virtual void onDisabled() {}        // stopped running
  virtual void update() { hooks_ &= ~kHookUpdate; }
  virtual void lateUpdate() { hooks_ &= ~kHookLate; }
  virtual void physicsStep() { hooks_ &= ~kHookPhysics; }
  virtual void animate(float dt) { hooks_ &= ~kHookAnimate; }
  virtual void triggerEnter(Collider& other) {}
  virtual void triggerStay(Collider& other) {}
  virtual void triggerLeave(Collider& other) {}

  // The type as the scene files name it, with its fields and handlers (null for a type that was
  // never registered).
  const struct TypeInfo* type() const { return type_; }
  // Creation order within the scene: a stable id for sorting.
  uint32_t order() const { return order_; }

 private:
  // Engine bookkeeping, kept by the scene (and by the engine's loader and physics world through
  // ComponentBookkeeping, an internal header).
  friend class Scene;
  friend class GameObject;
  friend struct ComponentBookkeeping;
  bool live_ = false;  // enabled and on a running object, kept by the scene for the frame loop
  uint32_t hooks_ = kHookAll;
  bool created_ = false;
  bool loaded_ = false;
  uint32_t order_ = 0;
  const struct TypeInfo* type_ = nullptr;
  const Time* time_ = &kNoTime;  // the engine's, set when the component joins a scene
  static const Time kNoTime;
  bool enabled_ = true;
};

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
