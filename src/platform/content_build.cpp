// Building: a scene's objects made from their templates and their references wired, and the
// whole load of a scene file from reading to building. Spawned copies are built the same way.
#include <unordered_map>

#include "iron/engine.h"
#include "platform/content_internal.h"

namespace iron {

// --- building from templates -------------------------------------------------------------------

GameObject* TemplateBuilder::build(const std::shared_ptr<const ObjectTemplate>& t, GameObject* parent, ObjectId base) {
  const bool top = original_ && !copy_;
  GameObject* o = scene_.create(t->name, parent);
  if (top) {
    scene_.nameUniquely(o, original_->name);
    copy_ = o;
  }
  if (t->instanceRoot) base = o->id();
  scene_.setSource(o, {t, base});
  o->tag = t->tag;
  o->layer = t->layer;
  o->setActive(t->active);
  o->transform.setLocalPosition(t->position);
  o->transform.setLocalRotation(t->rotation);
  o->transform.setLocalScale(t->scale);
  for (auto& c : t->components) {
    std::unique_ptr<Component> copy;
    {
      PoolScope scope(scene_.pool());
      copy = c->prototype->type()->copy(*c->prototype);
    }
    Component* added = o->add(std::move(copy));
    for (const BuiltStep& s : c->built) steps_->push_back({&s, added});
    for (const RefTemplate& r : c->refs) refs_->push_back({&r, added, base});
  }
  for (auto& child : t->children) build(child, o, base);
  return o;
}

namespace {

GameObject* descend(GameObject* from, std::string_view path) {
  GameObject* cur = from;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part.empty()) return nullptr;
    cur = cur->child(part);
    if (!cur) return nullptr;
    start = end + 1;
  }
  return cur;
}

// Root objects by name, so resolving a whole file's references stays linear in their number; a
// spawned copy's few references look along the roots instead (no index built for them).
using RootIndex = std::unordered_map<std::string_view, GameObject*>;

GameObject* fromRoot(const Scene& scene, const RootIndex* roots, std::string_view path) {
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  GameObject* root = nullptr;
  if (roots) {
    auto it = roots->find(first);
    if (it != roots->end()) root = it->second;
  } else {
    for (GameObject* r : scene.roots())
      if (!r->destroyed() && r->name == first) {
        root = r;
        break;
      }
  }
  if (!root) return nullptr;
  return slash == std::string_view::npos ? root : descend(root, path.substr(slash + 1));
}

GameObject* resolvePath(Scene& scene, const RootIndex* roots, std::string_view path, ObjectId base) {
  if (path == ".") return scene.resolve(base);
  if (path.starts_with("./")) {
    GameObject* b = scene.resolve(base);
    if (!b) return fromRoot(scene, roots, path.substr(2));
    return descend(b, path.substr(2));
  }
  return fromRoot(scene, roots, path);
}

// A reference into the original's subtree points at the same place in the copy.
GameObject* remapToCopy(GameObject* target, GameObject* original, GameObject* copy) {
  if (!original || !copy || !target) return target;
  Scratch<GameObject*> chain;  // from the target up to below the original
  for (GameObject* t = target; t; t = t->parent()) {
    if (t == original) {
      GameObject* cur = copy;
      for (auto it = chain->rbegin(); it != chain->rend() && cur; ++it) cur = cur->child((*it)->name);
      return cur ? cur : target;
    }
    chain->push_back(t);
  }
  return target;
}

}  // namespace

std::vector<std::string> TemplateBuilder::wire() {
  std::vector<std::string> errors;
  for (const PendingStep& s : *steps_)
    if (const std::string e = s.step->done(*s.owner); !e.empty()) errors.push_back(s.step->where + ": " + e);
  steps_->clear();
  RootIndex index;
  if (!original_)
    for (GameObject* r : scene_.roots())
      if (!r->destroyed()) index.emplace(r->name, r);
  const RootIndex* roots = original_ ? nullptr : &index;
  for (const Pending& p : *refs_) {
    const RefTemplate& r = *p.ref;
    GameObject* o = remapToCopy(resolvePath(scene_, roots, r.path, p.base), original_, copy_);
    if (!o) {
      errors.push_back(r.where + ": the reference \"" + r.path + "\" resolves to nothing");
      continue;
    }
    if (r.check) {
      const std::string e = r.check(*p.owner, o);
      if (!e.empty()) errors.push_back(r.where + ": " + e);
    } else if (!r.field->bind(*p.owner, r.item, o)) {
      const char* expected = r.field->refType ? registeredName(*r.field->refType) : "the expected";
      errors.push_back(r.where + ": \"" + r.path + "\" has no " + expected + " component");
    }
  }
  refs_->clear();
  return errors;
}

// --- loading a scene file ----------------------------------------------------------------------

namespace {

// The scene file read and parsed, its own keys checked; false with the fault.
bool readScene(const Catalogue& cat, const std::string& file, Json& j, std::vector<std::string>& errors) {
  auto text = readContentFile(cat.root, file, ContentKind::Scene);
  if (!text) {
    errors.push_back(file + ": " + text.why);
    return false;
  }
  std::string why;
  if (!parseContentJson(*text, j, why)) {
    errors.push_back(file + ": " + why);
    return false;
  }
  if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
    errors.push_back(file + ": /objects: expected a list of objects");
    return false;
  }
  for (auto& [k, v] : j.items())
    if (k != "objects" && k != "name" && k != "ambient" && k != "light" && k != "fog" && k != "sky") {
      errors.push_back(file + ": /" + k + ": unknown key; expected objects, name, ambient, light, fog or sky");
      return false;
    }
  return true;
}

// The templates of the scene's objects; empty with the faults in `errors` (compiling stops after
// the first object with a fault).
std::vector<std::shared_ptr<const ObjectTemplate>> compileObjects(Engine& engine, const std::string& file,
                                                                  Expansion& ex,
                                                                  std::vector<std::string>& errors) {
  LoadContext ctx(engine, ex.places);
  Compiler compiler(ctx);
  std::vector<std::shared_ptr<const ObjectTemplate>> roots;
  roots.reserve(ex.objects.size());
  for (size_t i = 0; i < ex.objects.size(); ++i) {
    ctx.setPlace(file, "/objects/" + std::to_string(i));
    if (auto t = compiler.object(*ex.objects[i], roots)) roots.push_back(std::move(t));
    if (!ctx.errors.empty()) break;
  }
  errors = std::move(ctx.errors);
  if (!errors.empty()) roots.clear();
  return roots;
}

// The scene's objects built from their templates and their references wired; null with the
// faults in `errors`.
std::unique_ptr<Scene> buildScene(Engine& engine, int index, const std::string& file, SceneLook look,
                                  const std::vector<std::shared_ptr<const ObjectTemplate>>& roots,
                                  std::vector<std::string>& errors) {
  auto scene = std::make_unique<Scene>(&engine, index, file);
  scene->look = std::move(look);
  TemplateBuilder builder(*scene);
  for (auto& t : roots) builder.build(t, nullptr, ObjectId{});
  errors = builder.wire();
  return errors.empty() ? std::move(scene) : nullptr;
}

}  // namespace

// A scene read, expanded and compiled into its templates: all of a load but the building, so it
// can be done ahead (under the splash) and built later without the disk.
struct CompiledScene {
  int index = -1;
  Json file;
  Expansion ex;
  std::vector<std::shared_ptr<const ObjectTemplate>> roots;
};

std::shared_ptr<const CompiledScene> compileScene(Engine& engine, int index, std::vector<std::string>& errors) {
  const Catalogue& cat = engine.catalogue();
  const std::string& file = cat.scenes.at(static_cast<size_t>(index));
  auto c = std::make_shared<CompiledScene>();
  c->index = index;
  if (!readScene(cat, file, c->file, errors)) return nullptr;
  if (!expandObjects(cat.root, file, c->file["objects"], c->ex, errors)) return nullptr;
  c->roots = compileObjects(engine, file, c->ex, errors);
  if (!errors.empty()) return nullptr;
  return c;
}

// One function a stage: read, expand the prefab instances, check and compile each object into its
// template (or take them from `compiled`), build the scene from the templates.
LoadResult loadScene(Engine& engine, int index, const CompiledScene* compiled) {
  LoadResult res;
  std::shared_ptr<const CompiledScene> own;
  if (!compiled || compiled->index != index) {
    own = compileScene(engine, index, res.errors);
    if (!own) return res;
    compiled = own.get();
  }
  const std::string& file = engine.catalogue().scenes.at(static_cast<size_t>(index));
  res.scene = buildScene(engine, index, file, compileLook(compiled->file), compiled->roots, res.errors);
  return res;
}

GameObject* buildCopy(Scene& scene, GameObject& original, std::vector<std::string>& errors) {
  const ObjectSource* src = scene.source(&original);
  if (!src || !src->tmpl) {
    errors.push_back(scene.file() + ": " + original.path() + ": only objects described in a scene or prefab can be copied");
    return nullptr;
  }
  // Held here: building adds slots to the scene, which may move the original's.
  const std::shared_ptr<const ObjectTemplate> tmpl = src->tmpl;
  TemplateBuilder builder(scene);
  builder.copying(original);
  GameObject* o = builder.build(tmpl, original.parent(), src->base);
  errors = builder.wire();
  return errors.empty() ? o : nullptr;
}

}  // namespace iron
