// References that scene files wire into behaviour fields: to objects, to components, and lists of
// them. Reading an unset or out-of-range reference logs the content fault once and gives null,
// so the step that needs it is skipped instead of crashing.
#pragma once

#include <string>
#include <vector>

#include "iron/object_fwd.h"

namespace iron {

// A scene's handles: beside each object slot, its generation and its object while that is alive
// (null once destroyed). The scene is one; a reference reads it without the scene's class.
class ObjectTable {
 public:
  // The live object of a handle, or null: one look at a dense table, no object visited.
  GameObject* resolve(ObjectId id) const {
    if (id.index >= handles_.size()) return nullptr;
    const Handle& h = handles_[id.index];
    return h.generation == id.generation ? h.live : nullptr;
  }

 protected:
  struct Handle {
    GameObject* live = nullptr;
    uint32_t generation = 1;
  };
  std::vector<Handle> handles_;
};

// Where a reference lives, for the one-time fault message.
struct RefSite {
  const Component* owner = nullptr;
  const char* field = nullptr;
};

void reportUnsetRef(const RefSite& site, const char* what);
GameObject* resolveObject(Scene* scene, ObjectId id);

class ObjRef {
 public:
  ObjRef() = default;
  ObjRef(GameObject* o) { set(o); }

  void set(GameObject* o);
  void clear() { id_ = {}; table_ = nullptr; }
  bool isSet() const { return id_.generation != 0; }
  // The object, or null (logging the fault once) when unset or destroyed.
  GameObject* get() const {
    GameObject* o = peek();
    if (!o) [[unlikely]] reportMissing();
    return o;
  }
  // The object or null, silently: for references that may legitimately be absent.
  GameObject* peek() const { return table_ ? table_->resolve(id_) : nullptr; }
  Transform* tf() const;
  void setActive(bool on) const;
  // The object's component of type T, or null with the fault logged once. O is GameObject: a
  // parameter of the template so that only a file that asks for a component needs the object's
  // class (iron/object.h).
  template <class T, class O = GameObject>
  T* comp() const {
    O* o = get();
    if (!o) return nullptr;
    T* c = o->template get<T>();
    if (!c) reportUnsetRef(site, "the object lacks the expected component");
    return c;
  }

  RefSite site;
  ObjectId id() const { return id_; }

 private:
  [[gnu::cold]] void reportMissing() const;
  ObjectId id_;
  const ObjectTable* table_ = nullptr;  // its object's scene
};

template <class T>
class CompRef {
 public:
  CompRef() = default;
  void set(T* c) {
    ptr_ = c;
    obj_.set(c ? c->gameObject : nullptr);
  }
  bool isSet() const { return obj_.isSet(); }
  T* get() const { return obj_.get() ? ptr_ : nullptr; }
  T* peek() const { return obj_.peek() ? ptr_ : nullptr; }
  T* operator->() const = delete;  // use get() and test it
  RefSite& site() { return obj_.site; }
  const RefSite& site() const { return obj_.site; }
  const ObjRef& object() const { return obj_; }

 private:
  ObjRef obj_;
  T* ptr_ = nullptr;
};

// A list of references indexed by the game, usually by hero number - 1.
template <class R>
class RefListOf {
 public:
  std::vector<R> items;
  RefSite site;
  size_t size() const { return items.size(); }
  bool has(int i) const { return i >= 0 && static_cast<size_t>(i) < items.size(); }
  // The entry, or null with the fault logged once when the index is outside the list.
  auto at(int i) const -> decltype(items[0].get()) {
    if (!has(i)) [[unlikely]] {
      reportUnsetRef(site, "index outside the list");
      return nullptr;
    }
    return items[static_cast<size_t>(i)].get();
  }
  auto peekAt(int i) const -> decltype(items[0].peek()) {
    return has(i) ? items[static_cast<size_t>(i)].peek() : nullptr;
  }
};

using RefList = RefListOf<ObjRef>;
template <class T>
using CompList = RefListOf<CompRef<T>>;

}  // namespace iron
