// Prefab expansion: every object of a scene file described as it will be built, prefab instances
// replaced by what their prefab files describe with the instance's own keys, its "set" and its
// added children and components on top. The files are never changed: the descriptions point
// into them and hold the loader's marks (places, instance roots, overrides) beside them. Each
// prefab file is read and expanded once per load; its instances share its descriptions, copying
// only the objects and components that an override reaches.
#include <cstring>
#include <unordered_set>

#include "platform/content_internal.h"

namespace iron {

// --- places ----------------------------------------------------------------------------------

uint32_t Places::file(const std::string& f) {
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i] == f) return static_cast<uint32_t>(i);
  files.push_back(f);
  return static_cast<uint32_t>(files.size() - 1);
}

PlaceId Places::add(uint32_t file, PlaceId parent, size_t index, Step step) {
  at.push_back({file, parent, static_cast<uint32_t>(index), step});
  return static_cast<PlaceId>(at.size() - 1);
}

std::string Places::pointer(PlaceId id) const {
  const Place& p = at[id];
  switch (p.step) {
    case kFileRoot: return std::string();
    case kObject: return "/objects/" + std::to_string(p.index);
    case kChild: return pointer(p.parent) + "/children/" + std::to_string(p.index);
    case kComponent: return pointer(p.parent) + "/components/" + std::to_string(p.index);
  }
  return std::string();
}

namespace {

// True when `k` is the literal (a compare of known length, for keys met on every node).
template <size_t N>
bool is(const std::string& k, const char (&literal)[N]) {
  return k.size() == N - 1 && std::memcmp(k.data(), literal, N - 1) == 0;
}

}  // namespace

int objectKey(const std::string& k) {
  switch (k.size()) {
    case 3: return is(k, "tag") ? kTag : is(k, "set") ? kOtherKey : kUnknownKey;
    case 4: return is(k, "name") ? kName : kUnknownKey;
    case 5: return is(k, "layer") ? kLayer : is(k, "euler") ? kEuler : is(k, "scale") ? kScale : kUnknownKey;
    case 6: return is(k, "active") ? kActive : is(k, "prefab") ? kOtherKey : kUnknownKey;
    case 8: return is(k, "position") ? kPosition : is(k, "children") ? kChildren : kUnknownKey;
    case 10: return is(k, "components") ? kComponents : kUnknownKey;
    default: return kUnknownKey;
  }
}

namespace {

class Expander {
 public:
  Expander(const std::string& root, Expansion& out, std::vector<std::string>& errors)
      : root_(root), places_(out.places), files_(out.files), errors_(errors) {}

  // The description of an entry of a list of objects (`place`: none for one that is no object),
  // prefab instances expanded; null on a fault.
  std::shared_ptr<ObjectDesc> object(const Json& node, PlaceId place) {
    if (node.is_object() && node.contains("prefab")) return instance(node, place);
    auto d = std::make_shared<ObjectDesc>();
    d->node = &node;
    if (!node.is_object()) return d;
    d->place = place;
    const Json* components = nullptr;
    const Json* children = nullptr;
    for (auto& [k, v] : node.get_ref<const Json::object_t&>()) {
      const int slot = objectKey(k);
      if (slot >= 0 && slot < kValueKeys) d->keys[slot] = &v;
      else if (slot == kComponents) components = &v;
      else if (slot == kChildren) children = &v;
      else if (slot == kUnknownKey && !d->unknown) d->unknown = &k;
    }
    if (components) {
      d->components.present = true;
      if (!components->is_array()) d->components.notList = components;
      else addComponents(*components, place, *d);
    }
    if (children) {
      d->children.present = true;
      if (!children->is_array()) d->children.notList = children;
      else if (!addChildren(*children, place, *d)) return nullptr;
    }
    return d;
  }

 private:
  struct Expanded {
    std::shared_ptr<ObjectDesc> desc;
    int nested = 0;  // the instances its expansion holds
  };
  static constexpr int kMaxInstances = 20000;
  // The descriptions that the instance being expanded has copied out of the shared ones.
  using Owned = std::unordered_set<const void*>;

  void err(PlaceId place, const std::string& sub, const std::string& what) {
    const std::string ptr = places_.pointer(place) + sub;
    errors_.push_back(places_.fileOf(place) + ": " + (ptr.empty() ? "/" : ptr) + ": " + what);
  }

  void addComponents(const Json& list, PlaceId owner, ObjectDesc& d) {
    d.components.items.reserve(d.components.items.size() + list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      auto c = std::make_shared<ComponentDesc>();
      c->node = &list[i];
      if (list[i].is_object()) c->place = places_.below(owner, i, Places::kComponent);
      d.components.items.push_back(std::move(c));
    }
  }
  bool addChildren(const Json& list, PlaceId owner, ObjectDesc& d) {
    d.children.items.reserve(d.children.items.size() + list.size());
    for (size_t i = 0; i < list.size(); ++i) {
      auto c = object(list[i], list[i].is_object() ? places_.below(owner, i, Places::kChild) : kNoPlace);
      if (!c) return false;
      d.children.items.push_back(std::move(c));
    }
    return true;
  }

  // The expansion of a prefab file, read and expanded on first use; null on a fault, named at
  // the instance.
  const Expanded* prefab(const Json& instanceNode, PlaceId place) {
    const Json& p = *instanceNode.find("prefab");
    if (!p.is_string() || !safeContentPath(p.get<std::string>())) {
      err(place, "/prefab", "expected a prefab path inside content/ (no '..', no leading '/'), got " + describe(p));
      return nullptr;
    }
    const std::string& path = p.get_ref<const std::string&>();
    for (auto& s : stack_)
      if (s == path) {
        err(place, "/prefab", "prefab cycle: " + path + " includes itself");
        return nullptr;
      }
    // Prefabs that instance prefabs many times over could multiply without end.
    auto tooMany = [&] {
      if (instances_ <= kMaxInstances) return false;
      err(place, "/prefab", "the scene expands to more than " + std::to_string(kMaxInstances) + " prefab instances");
      return true;
    };
    ++instances_;
    if (tooMany()) return nullptr;
    if (auto it = cache_.find(path); it != cache_.end()) {
      instances_ += it->second.nested;
      return tooMany() ? nullptr : &it->second;
    }
    auto text = readContentFile(root_, path, ContentKind::Prefab);
    if (!text) {
      err(place, "/prefab", "prefab file " + path + " " + text.why);
      return nullptr;
    }
    auto j = std::make_unique<Json>();
    std::string why;
    if (!parseContentJson(*text, *j, why)) {
      err(place, "/prefab", "prefab file " + path + " is " + why);
      return nullptr;
    }
    if (!j->is_object()) {
      err(place, "/prefab", "prefab file " + path + " is not a JSON object");
      return nullptr;
    }
    const int before = instances_;
    stack_.push_back(path);
    const bool outer = inPrefab_;
    inPrefab_ = true;
    auto d = object(*j, places_.add(places_.file(path), kNoPlace, 0, Places::kFileRoot));
    inPrefab_ = outer;
    stack_.pop_back();
    if (!d) return nullptr;
    files_.push_back(std::move(j));
    return &cache_.emplace(path, Expanded{std::move(d), instances_ - before}).first->second;
  }

  // An instance: its prefab's description with the instance's keys, overrides and additions.
  std::shared_ptr<ObjectDesc> instance(const Json& node, PlaceId place) {
    const Expanded* e = prefab(node, place);
    if (!e) return nullptr;
    // An instance in the scene file that only names its own keys: those are checked when it is
    // compiled, with the prefab root's.
    const bool plain = !inPrefab_ && !node.contains("children") && !node.contains("components") && !node.contains("set");
    if (!plain && !knownKeys(node, place)) return nullptr;
    auto d = std::make_shared<ObjectDesc>(*e->desc);
    d->place = place;
    d->instanceRoot = true;
    for (auto& [k, v] : node.get_ref<const Json::object_t&>())
      if (const int slot = objectKey(k); slot >= 0 && slot < kValueKeys) d->keys[slot] = &v;
    if (plain) {
      if (!d->unknown)
        for (auto& [k, v] : node.get_ref<const Json::object_t&>())
          if (objectKey(k) == kUnknownKey) {
            d->unknown = &k;
            break;
          }
      return d;
    }
    Owned own{d.get()};
    if (!applySet(node, place, node.find("prefab")->get_ref<const std::string&>(), *d, own)) return nullptr;
    return additions(node, place, *d) ? d : nullptr;
  }

  // An instance that sets or adds something names only keys an object or an instance has.
  bool knownKeys(const Json& node, PlaceId place) {
    for (auto& [k, v] : node.get_ref<const Json::object_t&>())
      if (objectKey(k) == kUnknownKey) {
        err(place, "/" + escapeToken(k), "unknown key '" + k + "'; expected " + kObjectKeyNames);
        return false;
      }
    return true;
  }

  // The instance's own copy of the object at a path of names inside its expansion ("" or "."
  // for its root; of siblings that share a name, the last), with the names that the overrides
  // so far gave; null when there is none. The objects on the way are copied out of the shared
  // descriptions as the path goes through them.
  ObjectDesc* findForWrite(ObjectDesc& root, const std::string& rel, Owned& own) {
    if (rel.empty() || rel == ".") return &root;
    ObjectDesc* cur = &root;
    size_t start = 0;
    while (start <= rel.size()) {
      size_t end = rel.find('/', start);
      if (end == std::string::npos) end = rel.size();
      const std::string part = rel.substr(start, end - start);
      std::shared_ptr<ObjectDesc>* next = nullptr;
      for (auto& c : cur->children.items)
        if (c->node->is_object() && c->keys[kName] && *c->keys[kName] == part) next = &c;
      if (!next) return nullptr;
      if (!own.count(next->get())) {
        *next = std::make_shared<ObjectDesc>(**next);
        own.insert(next->get());
      }
      cur = next->get();
      start = end + 1;
    }
    return cur;
  }

  // The instance's own copy of the first component of `type` on `object`, or null.
  ComponentDesc* componentForWrite(ObjectDesc& object, const std::string& type, Owned& own) {
    for (auto& c : object.components.items) {
      if (!c->node->is_object()) continue;
      auto over = c->set.find("type");
      const Json* t = over != c->set.end() ? over->second.value : nullptr;
      if (!t)
        if (auto f = c->node->find("type"); f != c->node->end()) t = &*f;
      if (!t || *t != type) continue;
      if (!own.count(c.get())) {
        c = std::make_shared<ComponentDesc>(*c);
        own.insert(c.get());
      }
      return c.get();
    }
    return nullptr;
  }

  // The instance's "set", checked in the order of its keys: object keys and component fields by
  // path inside the prefab. False on a fault, named at the instance.
  bool applySet(const Json& node, PlaceId place, const std::string& path, ObjectDesc& d, Owned& own) {
    auto setAt = node.find("set");
    if (setAt == node.end()) return true;
    if (!setAt->is_object()) {
      err(place, "/set", "expected an object of overrides by path inside the prefab");
      return false;
    }
    for (auto& [rel, ov] : setAt->get_ref<const Json::object_t&>()) {
      ObjectDesc* target = findForWrite(d, rel, own);
      const std::string sub = "/set/" + escapeToken(rel);
      if (!target) {
        err(place, sub, "no object '" + rel + "' in prefab " + path);
        return false;
      }
      if (!ov.is_object()) {
        err(place, sub, "expected an object of overrides");
        return false;
      }
      for (auto& [k, val] : ov.get_ref<const Json::object_t&>()) {
        const int slot = objectKey(k);
        if (slot == kComponents) {
          if (!setFields(place, sub, rel, path, val, *target, own)) return false;
        } else if (slot >= 0 && slot < kValueKeys) {
          target->keys[slot] = &val;
        } else {
          err(place, sub + "/" + escapeToken(k),
              "unknown override '" + k + "'; expected name, tag, layer, active, position, euler, scale or components");
          return false;
        }
      }
    }
    return true;
  }

  bool setFields(PlaceId place, const std::string& sub, const std::string& rel, const std::string& path,
                 const Json& byType, ObjectDesc& target, Owned& own) {
    if (!byType.is_object()) {
      err(place, sub + "/components", "expected an object of component overrides by type");
      return false;
    }
    for (auto& [type, fields] : byType.get_ref<const Json::object_t&>()) {
      ComponentDesc* comp = componentForWrite(target, type, own);
      const std::string at = sub + "/components/" + escapeToken(type);
      if (!comp) {
        err(place, at, "no component " + type + " on '" + rel + "' in prefab " + path);
        return false;
      }
      if (!fields.is_object()) {
        err(place, at, "expected an object of field values");
        return false;
      }
      for (auto& [f, v] : fields.get_ref<const Json::object_t&>())
        comp->set[f] = {&v, places_.fileOf(place), places_.pointer(place) + at + "/" + escapeToken(f)};
    }
    return true;
  }

  // An added list, checked against the prefab's value of it: null becomes a list, a value that
  // is no list takes nothing.
  template <class T>
  bool mayAdd(const Json& added, ObjectDesc::List<T>& into, PlaceId place, const char* key, const char* noList) {
    if (!added.is_array()) {
      err(place, std::string("/") + key, "expected a list");
      return false;
    }
    into.present = true;
    if (into.notList && !added.empty()) {
      if (!into.notList->is_null()) {
        err(place, std::string("/") + key, noList);
        return false;
      }
      into.notList = nullptr;
    }
    return true;
  }

  // The instance's added children and components, after the prefab's own.
  bool additions(const Json& node, PlaceId place, ObjectDesc& d) {
    auto children = node.find("children");
    auto components = node.find("components");
    if (children != node.end() && !mayAdd(*children, d.children, place, "children", "expected a list of objects"))
      return false;
    if (components != node.end() &&
        !mayAdd(*components, d.components, place, "components", "expected a list of components"))
      return false;
    if (components != node.end()) addComponents(*components, place, d);
    return children == node.end() || addChildren(*children, place, d);
  }

  const std::string& root_;
  Places& places_;
  std::vector<std::unique_ptr<Json>>& files_;  // the prefab files that the descriptions point into
  std::vector<std::string>& errors_;
  std::map<std::string, Expanded> cache_;
  std::vector<std::string> stack_;            // the prefab files being expanded, outermost first
  bool inPrefab_ = false;                     // expanding a prefab file, not the scene file
  int instances_ = 0;
};

}  // namespace

bool expandObjects(const std::string& contentRoot, const std::string& sceneFile, const Json& objects, Expansion& out,
                   std::vector<std::string>& errors) {
  Expander ex(contentRoot, out, errors);
  const uint32_t file = out.places.file(sceneFile);
  for (size_t i = 0; i < objects.size(); ++i) {
    const Json& o = objects[i];
    auto d = ex.object(o, o.is_object() ? out.places.add(file, kNoPlace, i, Places::kObject) : kNoPlace);
    if (!d) return false;
    out.objects.push_back(std::move(d));
  }
  return true;
}

}  // namespace iron
