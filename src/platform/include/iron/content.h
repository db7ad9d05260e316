// Content files: the scene catalogue, the settings file, scene files and prefabs. Every fault
// names the file, the place in it (a JSON pointer) and what was expected.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "iron/fields.h"

namespace iron {

class Engine;
class Scene;

// The kinds of content file, each with the most bytes the game reads of it (docs/content.md lists
// them): a larger file is refused from its size, before it is read.
enum class ContentKind { Catalogue, Scene, Prefab, Clips, Sound, Font, WalkableMesh, Model };
uint64_t contentLimit(ContentKind kind);

// A content file's bytes, or why there are none.
struct ContentFile {
  std::optional<std::string> bytes;
  std::string why;  // "cannot be read", "is a link that leads outside content/", "is N bytes, over the limit of 16 MiB"
  explicit operator bool() const { return bytes.has_value(); }
  const std::string& operator*() const { return *bytes; }
  const std::string* operator->() const { return &*bytes; }
};

// Reads a whole file of at most `limit` bytes below the content root; false with the reason. The
// backend may replace it (an app bundle).
extern std::function<bool(const std::string& fullPath, uint64_t limit, std::string& out, std::string& why)> readFileHook;
// True for a relative path that stays inside the content folder.
bool safeContentPath(const std::string& relative);
// True when the file is there but, links followed, lies outside the content folder: such a
// file is never read (a link inside content/ may lead anywhere else inside it).
bool leavesContent(const std::string& root, const std::string& relative);
ContentFile readContentFile(const std::string& root, const std::string& relative, ContentKind kind);
// Parses a content file's text; false with the reason (the parser's message names the place).
// Refuses nesting deeper than 200 levels, where copying or printing a value would overflow the stack.
bool parseContentJson(const std::string& text, Json& out, std::string& why);

// The scene list in build order, and the game's settings (layers, collision matrix, addresses).
class Catalogue {
 public:
  // `file` is the catalogue below the content root: the game's, or a test catalogue of its own.
  static std::shared_ptr<Catalogue> load(const std::string& contentRoot, std::string& error,
                                         const std::string& file = "catalogue.json");

  std::string root;
  std::vector<std::string> scenes;  // content-relative scene files, index = build order
  std::vector<std::string> layers;  // layer names, index = layer number
  // collides[a] has bit b set when layers a and b meet.
  std::vector<uint32_t> collides;
  std::map<std::string, std::string> texts;  // the settings file's text values (the addresses)

  int layer(const std::string& name) const;
  bool layersMeet(int a, int b) const;
  std::string setting(const std::string& key, const std::string& fallback = {}) const;
};

struct LoadResult {
  std::unique_ptr<Scene> scene;
  std::vector<std::string> errors;
};

// Scene `index` read and compiled into its templates, not yet built; null with the faults in
// `errors`. Pure: it reads the content and touches no engine state.
struct CompiledScene;
std::shared_ptr<const CompiledScene> compileScene(Engine& engine, int index, std::vector<std::string>& errors);
// Builds scene `index` of the catalogue (not yet started), from `compiled` when it is that scene's.
LoadResult loadScene(Engine& engine, int index, const CompiledScene* compiled = nullptr);
// Builds a copy of `original` from the template it was built from, into the same scene.
GameObject* buildCopy(Scene& scene, GameObject& original, std::vector<std::string>& errors);
// Content faults found before play: unset references of every component of a built scene.
std::vector<std::string> checkReferences(Scene& scene);

// Used by custom field loaders (button bindings) to resolve a path after all objects exist.
// `done` gets the component being read and the object; it returns an error message, or an empty
// string when the object suits.
void deferResolve(LoadContext& ctx, const Json& pathValue, std::function<std::string(Component&, GameObject*)> done);
// Runs `done` on the component being read once every object of the file (or of the copy) exists,
// before references are bound: for a component that builds on its object's subtree. `done`
// returns an error message, or an empty string.
void deferBuilt(LoadContext& ctx, std::function<std::string(Component&)> done);
void contentError(LoadContext& ctx, const std::string& what);
// The path of the object whose component is being read, for messages.
std::string objectPath(LoadContext& ctx);
const std::string& contentRoot(LoadContext& ctx);

}  // namespace iron
