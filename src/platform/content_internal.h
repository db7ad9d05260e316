// The scene loader's stages and what they hand each other. A scene file is read and parsed
// (content_read.cpp); its prefab instances are expanded into a description of every object,
// which points into the files and keeps the loader's marks beside them: where each object came
// from, which instance roots "./" paths start at, what each instance's "set" overrides
// (content_expand.cpp); each description is checked (content_check.cpp) and compiled into a
// typed template, once however many instances share it (content_compile.cpp); and the objects
// are built from the templates, their references wired (content_build.cpp). Spawning builds
// from the same templates.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "iron/content.h"
#include "platform/templates.h"

namespace iron {

using Json = nlohmann::json;

// --- places ----------------------------------------------------------------------------------

// Where the objects and components of a load came from: a file and a JSON pointer in it, kept
// as the step from the parent's place and made into text only for a message (a prefab's places
// are made once, however many instances share them).
using PlaceId = uint32_t;
constexpr PlaceId kNoPlace = UINT32_MAX;  // an entry that is no object has no place of its own

struct Places {
  enum Step : uint8_t { kFileRoot, kObject, kChild, kComponent };  // "", /objects/i, .../children/i, .../components/i
  struct Place {
    uint32_t file;
    PlaceId parent;
    uint32_t index;
    Step step;
  };
  std::vector<std::string> files;
  std::vector<Place> at;

  uint32_t file(const std::string& f);
  PlaceId add(uint32_t file, PlaceId parent, size_t index, Step step);
  // A child or component of the object at `parent`, in the same file.
  PlaceId below(PlaceId parent, size_t index, Step step) { return add(at[parent].file, parent, index, step); }
  std::string pointer(PlaceId p) const;
  const std::string& fileOf(PlaceId p) const { return files[at[p].file]; }
};

// --- the expanded description (content_expand.cpp) ---------------------------------------------

// The keys of an object description, by slot.
enum ObjectKey { kName, kTag, kLayer, kActive, kPosition, kEuler, kScale, kComponents, kChildren, kObjectKeyCount };
constexpr int kValueKeys = kComponents;  // name .. scale hold a value; components and children a list
constexpr int kOtherKey = -1;            // a key the loader passes over: prefab, set
constexpr int kUnknownKey = -2;          // not a key of an object description
int objectKey(const std::string& k);
// The keys an object description may have, for messages.
inline constexpr const char* kObjectKeyNames = "name, tag, layer, active, position, euler, scale, components, children or prefab";

// A component as its file writes it, with the fields that prefab overrides set over it.
struct ComponentDesc {
  const Json* node = nullptr;
  PlaceId place = kNoPlace;  // none for an entry that is no object
  struct Override {
    const Json* value;
    std::string file, pointer;  // the override's place
  };
  std::map<std::string, Override> set;  // by field name, in the order of the node's keys
  std::shared_ptr<const ComponentTemplate> compiled;  // once compiled without a fault
};

// An object after prefab expansion: an instance is its prefab's description with the instance's
// own keys, its "set" and its added children and components on top. Descriptions that no
// override reaches are shared between the instances of a prefab.
struct ObjectDesc {
  const Json* node = nullptr;  // the description as written (for an instance, its prefab root)
  PlaceId place = kNoPlace;    // where messages about the object point; none for a non-object
  const Json* keys[kValueKeys] = {};    // name .. scale, after the instance's keys and overrides
  const std::string* unknown = nullptr;  // the first key that is none of an object's
  bool instanceRoot = false;             // "./" paths below start here
  template <class T>
  struct List {
    bool present = false;         // the key is there
    const Json* notList = nullptr;  // its value, when that is no list
    std::vector<std::shared_ptr<T>> items;
  };
  List<ComponentDesc> components;
  List<ObjectDesc> children;
  std::shared_ptr<const ObjectTemplate> compiled;  // once compiled without a fault
};

// A scene file's objects expanded: their descriptions, the places they came from and the prefab
// files they point into (the scene file itself is the caller's).
struct Expansion {
  Places places;
  std::vector<std::unique_ptr<Json>> files;
  std::vector<std::shared_ptr<ObjectDesc>> objects;
};
// False with the fault in `errors`.
bool expandObjects(const std::string& contentRoot, const std::string& sceneFile, const Json& objects, Expansion& out,
                   std::vector<std::string>& errors);

// --- compiling (content_compile.cpp, content_check.cpp) ----------------------------------------

// The state of one compilation: the faults found so far, where the value being read sits, and
// the component being read. The place is named lazily: the compiler marks the node (and the key
// below it) as it goes, and the strings are made only when a message or a reference needs them.
class LoadContext {
 public:
  LoadContext(Engine& e, const Places& p) : engine(e), places(p) {}
  Engine& engine;
  const Places& places;
  std::vector<std::string> errors;

  void place(PlaceId node, const char* sub, const std::string* key = nullptr, size_t index = SIZE_MAX) {
    placeNode_ = node;
    placeSub_ = sub;
    placeKey_ = key;
    placeIndex_ = index;
  }
  void setPlace(std::string file, std::string pointer) {
    placeNode_ = kNoPlace;
    file_ = std::move(file);
    pointer_ = std::move(pointer);
  }
  std::string where();
  void error(const std::string& what) { errors.push_back(where() + ": " + what); }
  void enterIndex(size_t i);
  void leaveIndex();

  // The component being read, its template (which takes its references and built steps) and the
  // field being read.
  Component* component = nullptr;
  ComponentTemplate* compiling = nullptr;
  const FieldInfo* field = nullptr;
  // The names from the scene root to the object being compiled.
  std::vector<const std::string*> path;

 private:
  void settle();
  PlaceId placeNode_ = kNoPlace;
  const char* placeSub_ = "";
  const std::string* placeKey_ = nullptr;  // appended after placeSub_, escaped only when named
  size_t placeIndex_ = SIZE_MAX;           // or an index
  std::string file_ = "?";
  std::string pointer_;
  std::vector<std::string> savedPointers_;
};

// The checks of an object description before anything of it is compiled: an object, its keys
// known, a valid name that none of its siblings has. Its name, or null with the fault reported.
const std::string* checkObject(LoadContext& ctx, const ObjectDesc& d,
                               const std::vector<std::shared_ptr<const ObjectTemplate>>& siblings);

// Compiles descriptions into templates, each shared description once (it keeps its template).
class Compiler {
 public:
  explicit Compiler(LoadContext& ctx) : ctx_(ctx) {}
  // Null when the description is refused before its object would exist (not an object, an
  // unknown key, a bad or taken name); faults inside it are reported and the template kept.
  std::shared_ptr<const ObjectTemplate> object(ObjectDesc& d, const std::vector<std::shared_ptr<const ObjectTemplate>>& siblings);

 private:
  void keys(const ObjectDesc& d, ObjectTemplate& t);
  std::shared_ptr<const ComponentTemplate> component(ComponentDesc& d);
  void fields(const ComponentDesc& d, const TypeInfo& info, Component& proto);
  LoadContext& ctx_;
};

// The scene file's look; a key it does not understand keeps its default and is listed.
SceneLook compileLook(const Json& sceneFile);

// --- helpers -----------------------------------------------------------------------------------

// A value for a message, cut short.
std::string describe(const Json& v);
// A key as a JSON pointer token.
std::string escapeToken(const std::string& s);
bool validName(const std::string& n);

}  // namespace iron
