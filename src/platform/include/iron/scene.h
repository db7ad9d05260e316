// One loaded scene: its objects, the per-hook lists of its components, and spawning and
// destroying at the end of the frame.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "iron/object.h"
#include "iron/refs.h"

namespace iron {

class Engine;
struct ObjectTemplate;

// The scene file's look ("sky", "fog", "ambient", "light"), read by the loader: the clear colour,
// distance fog, the light in shadow and the sun that lights a scene without a Light component.
// Colours are sRGB.
struct SceneLook {
  vec3 sky{0x8E / 255.0f, 0xC5 / 255.0f, 0xE8 / 255.0f};
  bool fog = false;
  vec3 fogColor{0xB9 / 255.0f, 0xD7 / 255.0f, 0xEA / 255.0f};
  float fogStart = 60, fogEnd = 250, fogAmount = 1;
  vec3 ambient{0x5A / 255.0f, 0x68 / 255.0f, 0x78 / 255.0f};
  vec3 sunColor{1, 0.97f, 0.9f};
  float sunIntensity = 1;
  vec3 sunEuler{50, -30, 0};
  bool sunShadows = true;
  // The keys whose values were not understood (they keep the defaults), for the renderer to
  // report when it first draws the scene.
  std::vector<std::string> notUnderstood;
};

// What an object was built from, kept so that copies can be spawned: its template, and the
// object that its "./" paths start from (the prefab instance root it belongs to, if any).
struct ObjectSource {
  std::shared_ptr<const ObjectTemplate> tmpl;
  ObjectId base;
};

// The objects' handles are the ObjectTable the scene derives from (iron/refs.h).
class Scene : public ObjectTable {
 public:
  Scene(Engine* engine, int index, std::string file);
  ~Scene();

  Engine* engine() const { return engine_; }
  int index() const { return index_; }
  const std::string& file() const { return file_; }

  GameObject* create(const std::string& name, GameObject* parent = nullptr);
  const std::vector<GameObject*>& roots() const { return roots_; }
  // Every live object, in creation order.
  template <class F>
  void forEachObject(F&& f) const {
    for (auto& s : slots_)
      if (s.object && !s.object->destroyed()) f(*s.object);
  }
  GameObject* findByPath(const std::string& path) const;
  // The first running object with this tag.
  GameObject* findWithTag(const std::string& tag) const;
  std::vector<GameObject*> findAllWithTag(const std::string& tag) const;

  // A copy of `original` (built again from its template, with its current transform and active
  // flag), named after it with #2, #3, ...
  GameObject* spawn(GameObject& original, const vec3* position = nullptr, const quat* rotation = nullptr);
  void destroy(GameObject* o, float delaySeconds = 0);

  // Brings newly built objects to life: active flags, loaded and enabled hooks.
  void start();

  // Frame steps.
  void runCreation();
  void runUpdate();
  void runLate();
  void runPhysics();
  void runAnimate(float dt);
  void endFrame();

  // Object bookkeeping used by GameObject and Component.
  void onComponentAdded(Component* c);
  void onBecameRunning(Component* c);
  void onStoppedRunning(Component* c);
  void activated(GameObject* o);
  void deactivated(GameObject* o);
  void setSource(GameObject* o, ObjectSource src);
  const ObjectSource* source(const GameObject* o) const;
  std::string uniqueChildName(GameObject* parent, const std::string& base) const;
  // Names `o` as uniqueChildName would among its parent's children (or the roots), `o` itself
  // left out, in the memory its name already has.
  void nameUniquely(GameObject* o, const std::string& base) const;
  void adoptRoot(GameObject* o);
  void dropRoot(GameObject* o);
  bool started() const { return started_; }
  // Some running behaviour may not have had its creation step yet.
  bool creationPending() const { return !pendingCreate_.empty(); }
  // Objects whose transform, parent or drawn look changed since the list was last taken, each
  // once (GameObject::markMoved): the render world brings its copies of them up to date.
  void noteMoved(GameObject* o);
  // Hands every object on the list that is still alive to `f` and empties the list. False when
  // objects were let go untaken since the last call (a frame began with the list still full, as
  // in a run that draws nothing), so the caller must look at every object instead.
  template <class F>
  bool takeMoved(F&& f) {
    for (ObjectId id : moved_)
      if (GameObject* o = resolve(id)) {
        o->moveNoted_ = false;
        f(o);
      }
    moved_.clear();
    const bool whole = !movesDropped_;
    movesDropped_ = false;
    return whole;
  }
  SceneLook look;
  size_t componentCount() const { return all_.size(); }
  // The order() the next component added will have; every component added since one of them,
  // oldest first (their objects may have been destroyed since).
  uint32_t nextOrder() const { return nextOrder_; }
  template <class F>
  void forEachComponentFrom(uint32_t order, F&& f) const {
    auto it = std::lower_bound(all_.begin(), all_.end(), order, [](const Component* c, uint32_t o) { return c->order() < o; });
    for (; it != all_.end(); ++it) f(**it);
  }
  // Where this scene's objects and components are built (content loading builds in it).
  ObjectPool& pool() { return *pool_; }

 private:
  struct Slot {
    std::unique_ptr<GameObject> object;
    ObjectSource source;
  };
  struct PendingDestroy {
    ObjectId id;
    double due;
  };
  template <class F>
  void dispatch(std::vector<Component*>& list, uint32_t bit, F&& call);
  void dropMoved();
  void compact();
  void destroyNow(GameObject* o);

  ObjectPool* pool_ = new ObjectPool;  // released by the destructor, after the objects
  Engine* engine_;
  int index_;
  std::string file_;
  std::vector<Slot> slots_;
  std::vector<uint32_t> freeSlots_;
  std::vector<GameObject*> roots_;
  std::vector<Component*> all_;
  std::vector<Component*> updates_, lates_, physics_, animates_;
  std::vector<Component*> pendingCreate_;
  std::vector<PendingDestroy> destroyQueue_;
  std::vector<GameObject*> awakening_;
  std::vector<ObjectId> moved_;
  // Destroyed objects kept for the next ones built: their names' and lists' memory is reused.
  std::vector<std::unique_ptr<GameObject>> spare_;
  uint64_t movedFrame_ = 0;  // the engine frame the list was begun in
  bool movesDropped_ = false;
  uint32_t nextOrder_ = 0;
  bool listsDirty_ = false;
  bool started_ = false;
  int activationDepth_ = 0;
};

}  // namespace iron
