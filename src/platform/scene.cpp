/*
 * Keeps a scene's objects in slots addressed by index and generation, and takes their components
 * from activation through the hook passes to destruction. Objects come from create or spawn;
 * activated loads their components and queues them for runCreation, and dispatch then calls the
 * hooks. Destroying is split: destroy only queues, and endFrame marks the subtrees dead, compacts
 * the component lists, frees the components and recycles the slots. The lists hold bare pointers,
 * so compact has to come before the freeing.
 */
#include "iron/scene.h"

#include <algorithm>
#include <charconv>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/scratch.h"

namespace iron {

Scene::Scene(Engine* engine, int index, std::string file) : engine_(engine), index_(index), file_(std::move(file)) {}

Scene::~Scene() {
  // Components go before the objects they point at; children before parents does not matter.
  for (auto& s : slots_)
    if (s.object) s.object->destroyed_ = true;
  for (auto& h : handles_) h.live = nullptr;
  for (auto& s : slots_)
    if (s.object) s.object->components_.clear();
  slots_.clear();
  spare_.clear();
  pool_->release();
}

// Takes the slot freed last, or grows the table. A freed slot comes back with a higher generation:
// an object that was {5, 3} is followed in its slot by {5, 4}, so the old id does not name the
// newcomer.
GameObject* Scene::create(const std::string& name, GameObject* parent) {
  uint32_t index;
  if (!freeSlots_.empty()) {
    index = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
    handles_.emplace_back();
  }
  Slot& s = slots_[index];
  if (!spare_.empty()) {
    // Built again in place, the memory of its name and lists kept.
    GameObject* o = spare_.back().release();
    spare_.pop_back();
    std::string keptName = std::move(o->name);
    std::vector<GameObject*> keptChildren = std::move(o->children_);
    std::vector<std::unique_ptr<Component>> keptComponents = std::move(o->components_);
    // The unique_ptr has released the object, so ending it by hand frees no memory and the next
    // line builds in the same storage.
    o->~GameObject();
    ::new (static_cast<void*>(o)) GameObject(this, std::move(keptName));
    o->name.assign(name);
    // Destruction leaves the old child list filled; clear drops those stale pointers and keeps the
    // capacity.
    keptChildren.clear();
    keptComponents.clear();
    o->children_.swap(keptChildren);
    o->components_.swap(keptComponents);
    s.object.reset(o);
  } else {
    PoolScope scope(*pool_);
    s.object = std::make_unique<GameObject>(this, name);
  }
  s.source = {};
  GameObject* o = s.object.get();
  handles_[index].live = o;
  o->id_ = {index, handles_[index].generation};
  o->parent_ = parent;
  if (parent) parent->children_.push_back(o);
  else roots_.push_back(o);
  return o;
}

GameObject* resolveObject(Scene* scene, ObjectId id) { return scene ? scene->resolve(id) : nullptr; }

GameObject* Scene::findByPath(const std::string& path) const {
  if (path.empty()) return nullptr;
  size_t start = 0;
  GameObject* cur = nullptr;
  // The <= lets a trailing slash fail: for "a/" the second pass starts at 2, the path's size, and
  // finds an empty part. "/a" and "a//b" fail the same way.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty()) return nullptr;
    GameObject* next = nullptr;
    if (!cur) {
      // No break here: of several live roots with the name, the last in the list is taken.
      for (GameObject* r : roots_)
        if (r->name == part && !r->destroyed_) next = r;
    } else {
      next = cur->child(part);
    }
    if (!next) return nullptr;
    cur = next;
    start = end + 1;
  }
  return cur;
}

// Searches in slot order, which is not creation order once slots are reused; inactive objects are
// passed over.
GameObject* Scene::findWithTag(const std::string& tag) const {
  for (auto& s : slots_)
    if (s.object && !s.object->destroyed_ && s.object->activeInHierarchy_ && s.object->tag == tag) return s.object.get();
  return nullptr;
}

std::vector<GameObject*> Scene::findAllWithTag(const std::string& tag) const {
  std::vector<GameObject*> out;
  for (auto& s : slots_)
    if (s.object && !s.object->destroyed_ && s.object->activeInHierarchy_ && s.object->tag == tag)
      out.push_back(s.object.get());
  return out;
}

namespace {
// The base without a "#N" of its own.
std::string_view stemOf(std::string_view base) {
  const size_t hash = base.rfind('#');
  // "Coin#12" gives "Coin"; "Coin#" and "Coin#x" stay whole. Only the last number goes, so "a#1#2"
  // gives "a#1".
  if (hash != std::string_view::npos && hash + 1 < base.size() &&
      base.find_first_not_of("0123456789", hash + 1) == std::string_view::npos)
    return base.substr(0, hash);
  return base;
}

// The first "stem#N" from N = 2 that no live sibling other than `self` has.
int freeNumber(const std::vector<GameObject*>& siblings, const GameObject* self, std::string_view stem) {
  auto taken = [&](int i) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
    const std::string_view num(digits, static_cast<size_t>(end - digits));
    for (const GameObject* s : siblings) {
      if (s == self || s->destroyed()) continue;
      const std::string_view n = s->name;
      // Compares piece by piece to avoid building a string for each try. The exact length comes
      // first, which keeps the index in range and means "Coin#02" does not take number 2.
      if (n.size() == stem.size() + 1 + num.size() && n.starts_with(stem) && n[stem.size()] == '#' && n.ends_with(num))
        return true;
    }
    return false;
  };
  // The plain name counts as the first, and gaps are filled: beside "Coin#2" and "Coin#4" the
  // answer is 3.
  int i = 2;
  while (taken(i)) ++i;
  return i;
}

void writeNumbered(std::string& out, std::string_view stem, int i) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, i).ptr;
  out.assign(stem);
  out += '#';
  out.append(digits, end);
}
}  // namespace

std::string Scene::uniqueChildName(GameObject* parent, const std::string& base) const {
  const std::string_view stem = stemOf(base);
  std::string n;
  writeNumbered(n, stem, freeNumber(parent ? parent->children() : roots_, nullptr, stem));
  return n;
}

void Scene::nameUniquely(GameObject* o, const std::string& base) const {
  const std::string_view stem = stemOf(base);
  const int i = freeNumber(o->parent_ ? o->parent_->children() : roots_, o, stem);
  // When base is the object's own name, the stem points into the string about to be rewritten. The
  // number is found before any change, and cutting the name to its stem leaves writeNumbered
  // copying the string's start onto itself.
  if (&base == &o->name) {
    const size_t keep = stem.size();
    o->name.resize(keep);
    writeNumbered(o->name, std::string_view(o->name).substr(0, keep), i);
  } else {
    writeNumbered(o->name, stem, i);
  }
}

// The list belongs to one frame number; the first move noted under another drops the leftovers.
// Duplicates are not looked for here: moveNoted_ records that an object is listed.
void Scene::noteMoved(GameObject* o) {
  // A list nobody took in the frame it was made for goes (a run that draws nothing keeps none).
  const uint64_t frame = engine_ ? engine_->time.frame : 0;
  if (frame != movedFrame_) {
    if (!moved_.empty()) dropMoved();
    movedFrame_ = frame;
  }
  o->moveNoted_ = true;
  moved_.push_back(o->id());
}

void Scene::dropMoved() {
  for (ObjectId id : moved_)
    if (GameObject* o = resolve(id)) o->moveNoted_ = false;
  moved_.clear();
  // Tells that moves were lost, so the list alone no longer accounts for everything that moved.
  movesDropped_ = true;
}

void Scene::adoptRoot(GameObject* o) { roots_.push_back(o); }
void Scene::dropRoot(GameObject* o) { std::erase(roots_, o); }

void Scene::setSource(GameObject* o, ObjectSource src) { slots_[o->id_.index].source = std::move(src); }

const ObjectSource* Scene::source(const GameObject* o) const { return &slots_[o->id_.index].source; }

// The original's local pose is copied first, then a given position or rotation replaces that part
// in world space. Returns null, with each error reported, when the copy cannot be built.
GameObject* Scene::spawn(GameObject& original, const vec3* position, const quat* rotation) {
  std::vector<std::string> errors;
  GameObject* copy = buildCopy(*this, original, errors);
  if (!copy) {
    for (auto& e : errors) engine_->contentFault(e, "spawn:" + e);
    return nullptr;
  }
  copy->transform.setLocalPosition(original.transform.localPosition());
  copy->transform.setLocalRotation(original.transform.localRotation());
  copy->transform.setLocalScale(original.transform.localScale());
  if (position) copy->transform.setPosition(*position);
  if (rotation) copy->transform.setRotation(*rotation);
  copy->activeSelf_ = original.activeSelf_;
  Scratch<std::pair<GameObject*, bool>> changed;
  Scratch<GameObject*> stack;
  stack->push_back(copy);
  while (!stack->empty()) {
    GameObject* o = stack->back();
    stack->pop_back();
    o->born_ = true;
    for (auto* c : o->children_) stack->push_back(c);
  }
  // Active flags are settled for the whole copy before the first hook runs. A copy of an inactive
  // original stays inactive, and its hooks wait.
  copy->refreshActive(copy->parent_ ? copy->parent_->activeInHierarchy_ : true, *changed);
  for (auto& [o, on] : *changed)
    if (on) activated(o);
  return copy;
}

// A due time of -1 means the next endFrame. Only such requests set destroyQueued_, so an object
// waiting on a delay can still be destroyed at once; its later entry then resolves to nothing and
// is discarded.
void Scene::destroy(GameObject* o, float delay) {
  if (!o || o->destroyed_) return;
  if (delay <= 0) {
    if (o->destroyQueued_) return;
    o->destroyQueued_ = true;
    destroyQueue_.push_back({o->id(), -1});
  } else {
    destroyQueue_.push_back({o->id(), engine_->time.clock + delay});
  }
}

void Scene::start() {
  // Flags first for every object, then the hooks in creation order.
  std::vector<std::pair<GameObject*, bool>> changed;
  for (auto& s : slots_)
    if (s.object) s.object->born_ = true;
  const std::vector<GameObject*> roots = roots_;
  for (GameObject* r : roots) r->refreshActive(true, changed);
  started_ = true;
  // Asked again because an earlier object's hook may have switched this one off. The pointers
  // hold, since destroy only queues.
  for (auto& [o, on] : changed)
    if (on && o->activeInHierarchy_) activated(o);
}

void Scene::activated(GameObject* o) {
  // By index, because a hook may add components to this object; the object's state is checked
  // again each round for the same reason.
  for (size_t i = 0; i < o->components_.size(); ++i) {
    Component* c = o->components_[i].get();
    if (!o->activeInHierarchy_ || o->destroyed_) return;
    c->live_ = c->enabled();
    // Happens once per component, even a disabled one, while onEnabled below comes with each
    // activation.
    if (!c->loaded_) {
      c->loaded_ = true;
      c->loaded();
    }
    if (c->enabled() && o->activeInHierarchy_) {
      c->onEnabled();
      onBecameRunning(c);
    }
  }
}

// Sequences end here but delayed calls stay: the scheduler skips them while their owner is not
// running, so a repeating call goes on after reactivation.
void Scene::deactivated(GameObject* o) {
  for (size_t i = 0; i < o->components_.size(); ++i) {
    Component* c = o->components_[i].get();
    c->live_ = false;
    if (c->loaded_ && c->enabled()) c->onDisabled();
    engine_->scheduler.stopAll(c);
  }
}

// Joins every list whatever its hooks; dispatch skips a component without the bit, and compact
// removes it later.
void Scene::onComponentAdded(Component* c) {
  c->order_ = nextOrder_++;
  if (engine_) c->time_ = &engine_->time;
  all_.push_back(c);
  updates_.push_back(c);
  lates_.push_back(c);
  physics_.push_back(c);
  animates_.push_back(c);
}

void Scene::onBecameRunning(Component* c) {
  if (!c->created_) pendingCreate_.push_back(c);
}

void Scene::onStoppedRunning(Component*) {}

void Scene::runCreation() {
  // Creation steps may activate more objects; those join this pass.
  for (size_t i = 0; i < pendingCreate_.size(); ++i) {
    Component* c = pendingCreate_[i];
    // One that stopped running since it was queued is forgotten by the clear below;
    // onBecameRunning queues it again.
    if (c->created_ || !c->running()) continue;
    c->created_ = true;
    c->created();
  }
  pendingCreate_.clear();
}

// The count is taken first, so components added during the pass wait for the next one. A component
// that missed runCreation gets created() just before its first hook, and may stop itself there. If
// a call clears its own hook bit, the lists are marked for compacting.
template <class F>
void Scene::dispatch(std::vector<Component*>& list, uint32_t bit, F&& call) {
  const size_t n = list.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = list[i];
    if (!(c->hooks_ & bit)) continue;
    if (!c->running()) continue;
    if (!c->created_) {
      c->created_ = true;
      c->created();
      if (!c->running()) continue;
    }
    call(c);
    if (!(c->hooks_ & bit)) listsDirty_ = true;
  }
}

void Scene::runUpdate() {
  dispatch(updates_, kHookUpdate, [](Component* c) { c->update(); });
}
void Scene::runLate() {
  dispatch(lates_, kHookLate, [](Component* c) { c->lateUpdate(); });
}
void Scene::runPhysics() {
  dispatch(physics_, kHookPhysics, [](Component* c) { c->physicsStep(); });
}
void Scene::runAnimate(float dt) {
  dispatch(animates_, kHookAnimate, [dt](Component* c) { c->animate(dt); });
}

// Reads each component's object, so the components must still exist. A bit of 0 drops only those
// of destroyed objects.
void Scene::compact() {
  auto keep = [](std::vector<Component*>& v, uint32_t bit) {
    std::erase_if(v, [bit](Component* c) { return c->gameObject->destroyed() || (bit && !(c->hooks_ & bit)); });
  };
  keep(all_, 0);
  keep(updates_, kHookUpdate);
  keep(lates_, kHookLate);
  keep(physics_, kHookPhysics);
  keep(animates_, kHookAnimate);
  std::erase_if(pendingCreate_, [](Component* c) { return c->gameObject->destroyed(); });
  listsDirty_ = false;
}

// Works on a copy of the child list, as hooks may change the real one. A second call for the same
// object does nothing, which covers an object queued twice. Its memory stays until endFrame
// recycles the slot.
void Scene::destroyNow(GameObject* o) {
  if (o->destroyed_) return;
  // Children first, then the object itself.
  Scratch<GameObject*> kids;
  *kids = o->children_;
  for (GameObject* c : *kids) destroyNow(c);
  if (o->activeInHierarchy_) {
    o->activeInHierarchy_ = false;
    deactivated(o);
  }
  // Also reaches objects that were already inactive, and cancels the delayed calls that
  // deactivated leaves.
  for (auto& c : o->components_) {
    engine_->scheduler.stopAll(c.get());
    engine_->scheduler.cancelAll(c.get());
  }
  o->destroyed_ = true;
  handles_[o->id_.index].live = nullptr;
  listsDirty_ = true;
}

void Scene::endFrame() {
  const double clock = engine_->time.clock;
  Scratch<GameObject*> doomedList;
  std::vector<GameObject*>& doomed = *doomedList;
  // Due objects are gathered before any is destroyed, because their hooks may call destroy and
  // grow the queue; such requests wait for the next endFrame.
  for (auto& d : destroyQueue_) {
    if (d.due >= 0 && clock + 1e-6 < d.due) continue;
    GameObject* o = resolve(d.id);
    if (o) doomed.push_back(o);
    d.id = {};
  }
  std::erase_if(destroyQueue_, [](const PendingDestroy& d) { return !d.id; });
  for (GameObject* o : doomed) destroyNow(o);
  if (listsDirty_) compact();
  if (doomed.empty()) return;
  // Free the memory: detach the roots of the destroyed subtrees, then release their slots.
  for (GameObject* o : doomed) {
    // Only the top of a destroyed subtree needs unlinking; below it, parent and child go together.
    if (o->parent_ && !o->parent_->destroyed_) std::erase(o->parent_->children_, o);
    else if (!o->parent_) std::erase(roots_, o);
  }
  // A pass of its own, so that component destructors run while all the dead objects still exist.
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (s.object && s.object->destroyed_) {
      s.object->components_.clear();
    }
  }
  for (uint32_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (s.object && s.object->destroyed_) {
      spare_.push_back(std::move(s.object));
      s.source = {};
      // Raised before the index is offered again, which makes ids of the old object stale.
      ++handles_[i].generation;
      freeSlots_.push_back(i);
    }
  }
}

}  // namespace iron
