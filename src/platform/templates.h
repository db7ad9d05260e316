// What the scene and prefab files describe, compiled once at load into typed templates: an
// object's name, tag, layer, flag and pose, its components as prototypes (their fields as the
// files set them; a prototype is never brought to life) and its children. The scene's objects,
// and every copy spawned later, are built by copying templates: no file is read again.
// Templates that no prefab override reaches are shared by all the instances of a prefab.
// Nothing in a template refers to a file, so one may as well be made in code: the nodes of a
// model file, say, as objects whose components are meshes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "iron/object.h"
#include "iron/scene.h"
#include "iron/scratch.h"

namespace iron {

struct FieldInfo;

// A reference that a copy of a component is wired with once every object of the copy exists: an
// object path from the scene root, or with "./" from the instance root the object belongs to.
struct RefTemplate {
  std::string path;
  std::string where;                 // the file and place that wrote it, for a message
  const FieldInfo* field = nullptr;  // a reference field: field->bind(component, item, object)
  size_t item = 0;                   // the entry of a list
  // A custom field's (a button binding): an error message, or "" when the object suits.
  std::function<std::string(Component&, GameObject*)> check;
};

// A step a copy of a component takes once every object of the copy exists, before references
// are wired (a model dressing its object's subtree): an error message, or "".
struct BuiltStep {
  std::string where;  // the file and place that asked for it, for a message
  std::function<std::string(Component&)> done;
};

struct ComponentTemplate {
  std::unique_ptr<Component> prototype;  // its type (prototype->type()) copies it
  std::vector<RefTemplate> refs;
  std::vector<BuiltStep> built;
};

struct ObjectTemplate {
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  vec3 position{0, 0, 0};
  quat rotation{1, 0, 0, 0};
  vec3 scale{1, 1, 1};
  bool instanceRoot = false;  // a prefab instance: "./" paths in it start here
  std::vector<std::shared_ptr<const ComponentTemplate>> components;
  std::vector<std::shared_ptr<const ObjectTemplate>> children;
};

// Builds templates into a scene, not yet brought to life, and wires their references once
// everything it built exists.
class TemplateBuilder {
 public:
  explicit TemplateBuilder(Scene& scene) : scene_(scene) {}
  // Builds `t` and what is below it under `parent` (null: a root). `base` is the object that
  // "./" paths start from until an instance root below takes over.
  GameObject* build(const std::shared_ptr<const ObjectTemplate>& t, GameObject* parent, ObjectId base);
  // For a spawned copy of `original`: the copy's top object takes a name of its own, and
  // references into the original's subtree point at the same place in the copy.
  void copying(GameObject& original) { original_ = &original; }
  // Takes the built steps and wires the references of everything built; the faults.
  std::vector<std::string> wire();

 private:
  struct Pending {
    const RefTemplate* ref;
    Component* owner;
    ObjectId base;
  };
  struct PendingStep {
    const BuiltStep* step;
    Component* owner;
  };
  Scene& scene_;
  GameObject* original_ = nullptr;
  GameObject* copy_ = nullptr;
  Scratch<Pending> refs_;
  Scratch<PendingStep> steps_;
};

}  // namespace iron
