// The component base class that every behaviour derives from: its hooks and its enabled flag.
// What a component does with its object (transform, components, name) needs iron/object.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "iron/object_fwd.h"
#include "iron/pool.h"
#include "iron/time.h"

namespace iron {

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
  // Defined with the object (iron/object.h), which a file that uses the transform includes.
  inline Transform& transform() const;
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

}  // namespace iron
