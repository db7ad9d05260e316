#include "iron/content.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <unordered_map>
#include <sstream>

#include "iron/engine.h"
#include "iron/scene.h"
#include "platform/bookkeeping.h"
#include "platform/files.h"

namespace iron {

std::function<bool(const std::string&, uint64_t, std::string&, std::string&)> readFileHook = readWholeFile;

uint64_t contentLimit(ContentKind kind) {
  constexpr uint64_t MiB = 1 << 20;
  switch (kind) {
    case ContentKind::Catalogue: return 1 * MiB;
    case ContentKind::Scene: return 16 * MiB;
    case ContentKind::Prefab: return 4 * MiB;
    case ContentKind::Clips: return 4 * MiB;
    case ContentKind::Sound: return 64 * MiB;
    case ContentKind::Font: return 16 * MiB;
    case ContentKind::WalkableMesh: return 32 * MiB;
    case ContentKind::Model: return 4 * MiB;
  }
  return 0;
}

bool safeContentPath(const std::string& p) {
  if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos ||
      p.find(':') != std::string::npos)
    return false;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool leavesContent(const std::string& root, const std::string& rel) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Not a file on disk (an app bundle, or files served from memory): nothing to follow.
  const fs::path real = fs::canonical(fs::path(root) / rel, ec);
  if (ec) return false;
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) return false;
  auto [r, f] = std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
  return r != realRoot.end() || f == real.end();
}

ContentFile readContentFile(const std::string& root, const std::string& rel, ContentKind kind) {
  ContentFile f;
  if (!safeContentPath(rel)) f.why = "is not a path inside content/";
  else if (leavesContent(root, rel)) f.why = "is a link that leads outside content/";
  else if (std::string bytes; readFileHook(root + "/" + rel, contentLimit(kind), bytes, f.why)) f.bytes = std::move(bytes);
  return f;
}

namespace {

// Deeper than any content needs, and far from the depth at which copying or printing a value
// (both recursive) would run out of stack.
constexpr int kMaxNesting = 200;

// The deepest nesting of brackets and braces outside strings.
int nestingDepth(const std::string& text) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

bool parseContentJson(const std::string& text, Json& out, std::string& why) {
  if (nestingDepth(text) > kMaxNesting) {
    why = "nested more than " + std::to_string(kMaxNesting) + " levels deep";
    return false;
  }
  out = Json::parse(text, nullptr, false);
  if (!out.is_discarded()) return true;
  try {
    (void)Json::parse(text);
    why = "not valid JSON";
  } catch (const std::exception& e) {
    why = std::string("not valid JSON: ") + e.what();
  }
  return false;
}

// --- catalogue -------------------------------------------------------------------------------

int Catalogue::layer(const std::string& name) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i] == name) return static_cast<int>(i);
  return -1;
}

bool Catalogue::layersMeet(int a, int b) const {
  if (a < 0 || b < 0 || static_cast<size_t>(a) >= collides.size() || b >= 32) return true;
  return (collides[static_cast<size_t>(a)] >> b) & 1u;
}

std::string Catalogue::setting(const std::string& key, const std::string& fallback) const {
  auto it = texts.find(key);
  return it != texts.end() ? it->second : fallback;
}

std::shared_ptr<Catalogue> Catalogue::load(const std::string& root, std::string& error, const std::string& file) {
  auto cat = std::make_shared<Catalogue>();
  cat->root = root;
  auto text = readContentFile(root, file, ContentKind::Catalogue);
  if (!text) {
    error = root + "/" + file + ": " + text.why;
    return nullptr;
  }
  Json j;
  std::string why;
  if (!parseContentJson(*text, j, why)) {
    error = root + "/" + file + ": " + why;
    return nullptr;
  }
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
    error = root + "/" + file + ": /scenes: expected a list of scene files";
    return nullptr;
  }
  for (size_t i = 0; i < j["scenes"].size(); ++i) {
    const Json& s = j["scenes"][i];
    if (!s.is_string() || !safeContentPath(s.get<std::string>())) {
      error = root + "/" + file + ": /scenes/" + std::to_string(i) + ": expected a file path inside content/";
      return nullptr;
    }
    cat->scenes.push_back(s.get<std::string>());
  }
  auto settingsText = readContentFile(root, "settings.json", ContentKind::Catalogue);
  if (!settingsText) {
    error = root + "/settings.json: " + settingsText.why;
    return nullptr;
  }
  Json settings;
  if (!parseContentJson(*settingsText, settings, why)) {
    error = root + "/settings.json: " + why;
    return nullptr;
  }
  if (!settings.is_object()) {
    error = root + "/settings.json: expected a JSON object";
    return nullptr;
  }
  for (auto& [k, v] : settings.items())
    if (v.is_string()) cat->texts[k] = v.get<std::string>();
  const Json& layers = settings.value("layers", Json::array());
  if (!layers.is_array() || layers.size() > 32) {
    error = root + "/settings.json: /layers: expected a list of at most 32 layer names";
    return nullptr;
  }
  for (auto& l : layers) cat->layers.push_back(l.is_string() ? l.get<std::string>() : "");
  if (cat->layers.empty()) cat->layers.push_back("Default");
  cat->collides.assign(cat->layers.size(), 0xffffffffu);
  // "ignore": pairs of layer names that never meet.
  const Json& ignore = settings.value("ignoreCollisions", Json::array());
  if (!ignore.is_array()) {
    error = root + "/settings.json: /ignoreCollisions: expected a list of pairs of layer names";
    return nullptr;
  }
  for (size_t i = 0; i < ignore.size(); ++i) {
    const Json& pair = ignore[i];
    int a = -1, b = -1;
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
      a = cat->layer(pair[0].get<std::string>());
      b = cat->layer(pair[1].get<std::string>());
    }
    if (a < 0 || b < 0) {
      error = root + "/settings.json: /ignoreCollisions/" + std::to_string(i) + ": expected a pair of layer names";
      return nullptr;
    }
    cat->collides[static_cast<size_t>(a)] &= ~(1u << b);
    cat->collides[static_cast<size_t>(b)] &= ~(1u << a);
  }
  return cat;
}

// --- load context ----------------------------------------------------------------------------

struct PendingRef {
  std::string path;
  std::string where;  // file: pointer
  ObjectId base;
  Component* owner = nullptr;
  const FieldInfo* field = nullptr;  // a reference field: its bind, for entry `item`
  size_t item = 0;
  std::function<std::string(Component&, GameObject*)> check;  // custom: returns an error or ""
};

namespace {
std::string escapeToken(const std::string& s);
}  // namespace

// Where the annotated nodes of a load came from: each node's "$at" indexes `at`, a file of
// `files` and the JSON pointer in it, kept as the step from its parent's place and made into
// text only for a message (a prefab's places are made once, however many instances share its
// nodes).
struct Places {
  enum Step : uint8_t { kFileRoot, kObject, kChild, kComponent };  // "", /objects/i, .../children/i, .../components/i
  struct Place {
    uint32_t file;
    uint32_t parent;
    uint32_t index;
    Step step;
  };
  std::vector<std::string> files;
  std::vector<Place> at;
  std::string pointer(const Place& p) const {
    switch (p.step) {
      case kFileRoot: return std::string();
      case kObject: return "/objects/" + std::to_string(p.index);
      case kChild: return pointer(at[p.parent]) + "/children/" + std::to_string(p.index);
      case kComponent: return pointer(at[p.parent]) + "/components/" + std::to_string(p.index);
    }
    return std::string();
  }
  uint32_t file(const std::string& f) {
    for (size_t i = 0; i < files.size(); ++i)
      if (files[i] == f) return static_cast<uint32_t>(i);
    files.push_back(f);
    return static_cast<uint32_t>(files.size() - 1);
  }
  // The place of an annotated node, or null.
  const Place* of(const Json& node) const {
    if (!node.is_object()) return nullptr;
    auto a = node.find("$at");
    return a != node.end() && a->is_number_unsigned() && a->get<size_t>() < at.size() ? &at[a->get<size_t>()] : nullptr;
  }
};

class LoadContext {
 public:
  LoadContext(Engine& e, Scene& s) : engine(e), scene(s) {}
  Engine& engine;
  Scene& scene;
  std::string file;
  std::string pointer;
  ObjectId base;
  std::vector<std::string> errors;
  std::vector<PendingRef> refs;
  // Steps for once every object of the file exists: where, whose, what.
  struct Built {
    std::string where;
    Component* owner;
    std::function<std::string(Component&)> done;
  };
  std::vector<Built> built;
  std::vector<std::string> savedPointers;
  // The component and field being read.
  Component* component = nullptr;
  const FieldInfo* field = nullptr;
  // Copies: objects of the original's subtree map to the copy's.
  GameObject* copyOriginal = nullptr;
  GameObject* copyRoot = nullptr;

  // The place is named lazily: the builder marks the node (and the key below it) as it goes, and
  // the strings are made only when a message or a deferred reference needs them.
  const Json* placeNode = nullptr;
  const Places* places = nullptr;  // the document's places, by a node's "$at"
  const char* placeSub = "";
  // Appended after placeSub: a key, escaped only when the place is named, or an index.
  const std::string* placeKey = nullptr;
  size_t placeIndex = SIZE_MAX;
  void place(const Json& node, const char* sub, const std::string* key = nullptr, size_t index = SIZE_MAX) {
    placeNode = &node;
    placeSub = sub;
    placeKey = key;
    placeIndex = index;
  }
  void settle() {
    if (!placeNode) return;
    const Json& n = *placeNode;
    placeNode = nullptr;
    const Places::Place* place = places ? places->of(n) : nullptr;
    file = place ? places->files[place->file] : std::string("?");
    pointer = place ? places->pointer(*place) : std::string();
    pointer += placeSub;
    if (placeKey) pointer += escapeToken(*placeKey);
    else if (placeIndex != SIZE_MAX) pointer += std::to_string(placeIndex);
  }
  void setPlace(std::string f, std::string p) {
    placeNode = nullptr;
    file = std::move(f);
    pointer = std::move(p);
  }
  std::string where() {
    settle();
    return file + ": " + (pointer.empty() ? "/" : pointer);
  }
  void error(const std::string& what) { errors.push_back(where() + ": " + what); }
};

void contentError(LoadContext& ctx, const std::string& what) { ctx.error(what); }
std::string objectPath(LoadContext& ctx) { return ctx.component ? ctx.component->gameObject->path() : std::string(); }
const std::string& contentRoot(LoadContext& ctx) { return ctx.engine.config().contentRoot; }

namespace {

std::string describe(const Json& v) {
  std::string s = v.dump();
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}



}  // namespace

void enterIndex(LoadContext& ctx, size_t i) {
  ctx.settle();
  ctx.savedPointers.push_back(ctx.pointer);
  ctx.pointer += "/" + std::to_string(i);
}
void leaveIndex(LoadContext& ctx) {
  ctx.settle();
  ctx.pointer = ctx.savedPointers.back();
  ctx.savedPointers.pop_back();
}

bool readNumber(const Json& v, LoadContext& ctx, double& out) {
  if (!v.is_number()) {
    ctx.error("expected a number, got " + describe(v));
    return false;
  }
  const double d = v.get<double>();
  if (!std::isfinite(d) || std::fabs(d) > 1e9) {
    ctx.error("expected a finite number of at most 1e9, got " + describe(v));
    return false;
  }
  out = d;
  return true;
}

bool readInt(const Json& v, LoadContext& ctx, long long& out) {
  if (!v.is_number_integer()) {
    ctx.error("expected a whole number, got " + describe(v));
    return false;
  }
  // A value beyond 63 bits arrives unsigned: as a long long it would wrap to a negative number.
  const long long x = v.is_number_unsigned() && v.get<uint64_t>() > 2147483647ULL ? 2147483648LL : v.get<long long>();
  if (x > 2147483647LL || x < -2147483648LL) {
    ctx.error("expected a whole number that fits 32 bits, got " + describe(v));
    return false;
  }
  out = x;
  return true;
}

bool readBool(const Json& v, LoadContext& ctx, bool& out) {
  if (!v.is_boolean()) {
    ctx.error("expected true or false, got " + describe(v));
    return false;
  }
  out = v.get<bool>();
  return true;
}

bool readString(const Json& v, LoadContext& ctx, std::string& out) {
  if (!v.is_string()) {
    ctx.error("expected a string, got " + describe(v));
    return false;
  }
  out = v.get<std::string>();
  return true;
}

bool readVec(const Json& v, LoadContext& ctx, float* out, int n) {
  const char* what = n == 2 ? "expected [x, y]" : n == 3 ? "expected [x, y, z]" : "expected [r, g, b, a]";
  if (n == 4 && v.is_string()) {
    // "#RRGGBB" or "#RRGGBBAA" in sRGB.
    const std::string& s = v.get_ref<const std::string&>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
      for (size_t i = 0; i < 4; ++i)
        out[i] = (i < 3 || s.size() == 9) ? (hex(s[1 + 2 * i]) * 16 + hex(s[2 + 2 * i])) / 255.0f : 1.0f;
      return true;
    }
    ctx.error(std::string("expected a colour \"#RRGGBB\" or [r, g, b, a], got ") + describe(v));
    return false;
  }
  if (!v.is_array() || (v.size() != static_cast<size_t>(n) && !(n == 4 && v.size() == 3))) {
    ctx.error(std::string(what) + ", got " + describe(v));
    return false;
  }
  float tmp[4] = {0, 0, 0, 1};
  const auto& items = v.get_ref<const Json::array_t&>();
  for (size_t i = 0; i < items.size(); ++i) {
    // The value as a double for the checks, and as a float converted from what the file holds.
    const Json& e = items[i];
    double d = 0;
    float f = 0;
    bool number = true;
    if (const double* x = e.get_ptr<const Json::number_float_t*>()) d = *x, f = static_cast<float>(*x);
    else if (const auto* x = e.get_ptr<const Json::number_unsigned_t*>()) d = static_cast<double>(*x), f = static_cast<float>(*x);
    else if (const auto* x = e.get_ptr<const Json::number_integer_t*>()) d = static_cast<double>(*x), f = static_cast<float>(*x);
    else number = false;
    if (!number || !std::isfinite(d) || std::fabs(d) > 1e9) {
      ctx.error(std::string(what) + " with finite numbers, got " + describe(v));
      return false;
    }
    tmp[i] = f;
  }
  for (int i = 0; i < n; ++i) out[i] = tmp[i];
  return true;
}

bool readStringList(const Json& v, LoadContext& ctx, std::vector<std::string>& out) {
  if (!v.is_array()) {
    ctx.error("expected a list of strings, got " + describe(v));
    return false;
  }
  std::vector<std::string> r;
  for (auto& s : v) {
    if (!s.is_string()) {
      ctx.error("expected a list of strings, got " + describe(v));
      return false;
    }
    r.push_back(s.get<std::string>());
  }
  out = std::move(r);
  return true;
}

bool readNumberList(const Json& v, LoadContext& ctx, std::vector<float>& out) {
  if (!v.is_array()) {
    ctx.error("expected a list of numbers, got " + describe(v));
    return false;
  }
  std::vector<float> r;
  for (auto& s : v) {
    if (!s.is_number() || !std::isfinite(s.get<double>()) || std::fabs(s.get<double>()) > 1e9) {
      ctx.error("expected a list of finite numbers of at most 1e9, got " + describe(v));
      return false;
    }
    r.push_back(s.get<float>());
  }
  out = std::move(r);
  return true;
}

void deferRef(const Json& v, LoadContext& ctx, size_t item) {
  if (v.is_null()) return;  // unset: a fault only where the game needs it
  if (!v.is_string() || v.get<std::string>().empty()) {
    ctx.error("expected an object path (a string) or null, got " + describe(v));
    return;
  }
  ctx.refs.push_back({v.get<std::string>(), ctx.where(), ctx.base, ctx.component, ctx.field, item, nullptr});
}

bool deferRefs(const Json& v, LoadContext& ctx, size_t& count) {
  if (!v.is_array()) {
    ctx.error("expected a list of object paths, got " + describe(v));
    return false;
  }
  count = v.size();
  for (size_t i = 0; i < count; ++i) {
    enterIndex(ctx, i);
    deferRef(v[i], ctx, i);
    leaveIndex(ctx);
  }
  return true;
}

void deferResolve(LoadContext& ctx, const Json& v, std::function<std::string(Component&, GameObject*)> done) {
  if (!v.is_string() || v.get<std::string>().empty()) {
    ctx.error("expected an object path (a string), got " + describe(v));
    return;
  }
  ctx.refs.push_back({v.get<std::string>(), ctx.where(), ctx.base, ctx.component, nullptr, 0, std::move(done)});
}

void deferBuilt(LoadContext& ctx, std::function<std::string(Component&)> done) {
  ctx.built.push_back({ctx.where(), ctx.component, std::move(done)});
}

// --- prefab expansion ------------------------------------------------------------------------

// What one scene instance's `set` changes in its prefab's shared expansion, by node of that
// expansion: the object keys (the root's apart, the root node being the instance's own) and the
// component fields, each with the place of the override for messages.
struct PrefabOverride {
  Json rootKeys = Json::object();
  std::unordered_map<const Json*, Json> keys;
  struct Fields {
    Json values = Json::object();
    std::map<std::string, std::pair<std::string, std::string>> origins;  // field: file, pointer
  };
  std::unordered_map<const Json*, Fields> comps;
};

struct LoadedDocument {
  Json json;
  Places places;
  std::vector<std::unique_ptr<PrefabOverride>> overrides;  // by an instance node's "$over"
};

namespace {

// True when `k` is the literal (a compare of known length, for keys met on every node).
template <size_t N>
bool is(const std::string& k, const char (&literal)[N]) {
  return k.size() == N - 1 && std::memcmp(k.data(), literal, N - 1) == 0;
}

// The keys of an object description that the builder reads, by slot.
enum ObjectKey { kName, kTag, kLayer, kActive, kPosition, kEuler, kScale, kComponents, kChildren, kObjectKeyCount };
constexpr int kOtherKey = -1;    // a key the builder passes over: prefab, set, the loader's own
constexpr int kUnknownKey = -2;  // not a key of an object description
int objectKey(const std::string& k) {
  switch (k.size()) {
    case 3: return is(k, "tag") ? kTag : is(k, "set") || is(k, "$at") ? kOtherKey : kUnknownKey;
    case 4: return is(k, "name") ? kName : kUnknownKey;
    case 5: return is(k, "layer") ? kLayer : is(k, "euler") ? kEuler : is(k, "scale") ? kScale : is(k, "$over") ? kOtherKey : kUnknownKey;
    case 6: return is(k, "active") ? kActive : is(k, "prefab") ? kOtherKey : kUnknownKey;
    case 7: return is(k, "$shared") ? kOtherKey : kUnknownKey;
    case 8: return is(k, "position") ? kPosition : is(k, "children") ? kChildren : kUnknownKey;
    case 10: return is(k, "components") ? kComponents : kUnknownKey;
    case 11: return is(k, "$prefabRoot") ? kOtherKey : kUnknownKey;
    default: return kUnknownKey;
  }
}

bool validName(const std::string& n) {
  if (n.empty()) return false;
  for (char c : n)
    if (c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r') return false;
  return true;
}

std::string escapeToken(const std::string& s) {
  std::string t;
  for (char ch : s) {
    if (ch == '~') t += "~0";
    else if (ch == '/') t += "~1";
    else t += ch;
  }
  return t;
}

// Keys that start with '$' are the loader's own (where a node came from, which fields a prefab
// override set); a file that writes one would mislead the loader. The pointer of the first such
// key among the objects, components and children that `annotate` visits, or "".
std::string reservedKey(const Json& node, const std::string& ptr) {
  if (!node.is_object()) return "";
  for (auto& [k, v] : node.items())
    if (!k.empty() && k[0] == '$') return ptr + "/" + escapeToken(k);
  if (node.contains("components") && node["components"].is_array()) {
    const Json& cs = node["components"];
    for (size_t i = 0; i < cs.size(); ++i)
      if (cs[i].is_object())
        for (auto& [k, v] : cs[i].items())
          if (!k.empty() && k[0] == '$') return ptr + "/components/" + std::to_string(i) + "/" + escapeToken(k);
  }
  if (node.contains("children") && node["children"].is_array()) {
    const Json& ch = node["children"];
    for (size_t i = 0; i < ch.size(); ++i)
      if (std::string r = reservedKey(ch[i], ptr + "/children/" + std::to_string(i)); !r.empty()) return r;
  }
  return "";
}

// Annotates every object and component node with the file and pointer it came from: "$at", an
// index into the load's table of places (a prefab's places are made once, however many
// instances share its nodes; the table goes into the document).
void annotate(Json& node, const Places::Place& place, Places& places) {
  if (!node.is_object()) return;
  const auto self = static_cast<uint32_t>(places.at.size());
  node["$at"] = self;
  places.at.push_back(place);
  if (auto cs = node.find("components"); cs != node.end() && cs->is_array())
    for (size_t i = 0; i < cs->size(); ++i)
      if ((*cs)[i].is_object()) {
        (*cs)[i]["$at"] = places.at.size();
        places.at.push_back({place.file, self, static_cast<uint32_t>(i), Places::kComponent});
      }
  if (auto ch = node.find("children"); ch != node.end() && ch->is_array())
    for (size_t i = 0; i < ch->size(); ++i)
      annotate((*ch)[i], {place.file, self, static_cast<uint32_t>(i), Places::kChild}, places);
}

struct Expander {
  Engine& engine;
  const std::string& root;
  std::vector<std::string>& errors;
  Places& places;  // where each annotated node came from
  std::vector<std::unique_ptr<PrefabOverride>>& overrides;
  // A prefab file, parsed, annotated and with its own instances expanded, once per load: every
  // instance copies it. `nested` counts the instances its expansion holds.
  struct Expanded {
    Json json;
    int nested = 0;
  };
  std::map<std::string, Expanded> cache;
  std::vector<std::string> stack;
  const Json* fileRoot = nullptr;  // the prefab file being expanded into the cache, if any
  int instances = 0;
  static constexpr int kMaxInstances = 20000;

  // The file and pointer of an annotated node ("?" and "" for one without a place).
  std::pair<std::string, std::string> placeOf(const Json& node) const {
    if (const Places::Place* p = places.of(node)) return {places.files[p->file], places.pointer(*p)};
    return {"?", ""};
  }
  void err(const Json& node, const std::string& sub, const std::string& what) {
    auto [file, ptr] = placeOf(node);
    errors.push_back(file + ": " + (ptr + sub).insert(0, (ptr + sub).empty() ? "/" : "") + ": " + what);
  }

  // Expands prefab instances in `node` and its children, in place. False on a fault.
  bool expand(Json& node) {
    if (!node.is_object()) return true;
    if (node.contains("prefab")) {
      if (!expandInstance(node)) return false;
    }
    if (node.contains("children") && node["children"].is_array())
      for (auto& c : node["children"])
        if (!expand(c)) return false;
    return true;
  }

  // The object at a path of names inside a prefab's expansion ("" or "." for its root; of siblings
  // that share a name, the last), or null. With `over`, a name that the overrides so far gave an
  // object stands in place of its own.
  template <class J>
  static J* findByPath(J& root, const std::string& rel, const PrefabOverride* over = nullptr) {
    if (rel.empty() || rel == ".") return &root;
    J* cur = &root;
    size_t start = 0;
    while (start <= rel.size()) {
      size_t end = rel.find('/', start);
      if (end == std::string::npos) end = rel.size();
      const std::string part = rel.substr(start, end - start);
      J* next = nullptr;
      if (auto ch = cur->find("children"); ch != cur->end() && ch->is_array())
        for (auto& c : *ch) {
          if (!c.is_object()) continue;
          const Json* name = nullptr;
          if (over)
            if (auto k = over->keys.find(&c); k != over->keys.end())
              if (auto n = k->second.find("name"); n != k->second.end()) name = &*n;
          if (!name)
            if (auto n = c.find("name"); n != c.end()) name = &*n;
          if (name && *name == part) next = &c;
        }
      if (!next) return nullptr;
      cur = next;
      start = end + 1;
    }
    return cur;
  }

  // The first component of `type` in an object description, or null.
  template <class J>
  static J* componentOf(J& object, const std::string& type) {
    auto cs = object.find("components");
    if (cs == object.end()) return nullptr;
    for (auto& c : *cs)
      if (c.is_object())
        if (auto t = c.find("type"); t != c.end() && *t == type) return &c;
    return nullptr;
  }

  // Checks an instance's "set" in the order of its keys and hands each override on as it goes:
  // `find(rel)` gives the object at a path inside the prefab (or null), `key(object, name, value)`
  // takes an object key and `field(component, name, value, file, pointer)` a component field with
  // the place of its override. The instance's own kind decides where they go (a table over the
  // prefab's shared expansion, or the instance's copy of it). False on a fault, named at the instance.
  template <class Find, class Key, class Field>
  bool walkSet(Json& node, const std::string& path, Find find, Key key, Field field) {
    auto setAt = node.find("set");
    if (setAt == node.end()) return true;
    Json& set = *setAt;
    if (!set.is_object()) {
      err(node, "/set", "expected an object of overrides by path inside the prefab");
      return false;
    }
    for (auto& [rel, ov] : set.items()) {
      auto* target = find(rel);
      const std::string sub = "/set/" + escapeToken(rel);
      if (!target) {
        err(node, sub, "no object '" + rel + "' in prefab " + path);
        return false;
      }
      if (!ov.is_object()) {
        err(node, sub, "expected an object of overrides");
        return false;
      }
      for (auto& [k, val] : ov.items()) {
        const int slot = objectKey(k);
        if (slot == kComponents) {
          if (!val.is_object()) {
            err(node, sub + "/components", "expected an object of component overrides by type");
            return false;
          }
          for (auto& [type, fields] : val.items()) {
            auto* comp = componentOf(*target, type);
            const std::string at = sub + "/components/" + escapeToken(type);
            if (!comp) {
              err(node, at, "no component " + type + " on '" + rel + "' in prefab " + path);
              return false;
            }
            if (!fields.is_object()) {
              err(node, at, "expected an object of field values");
              return false;
            }
            for (auto& [f, fv] : fields.items()) {
              if (!f.empty() && f[0] == '$') {
                err(node, at + "/" + escapeToken(f), "keys starting with '$' are the loader's own");
                return false;
              }
              const auto [file, ptr] = placeOf(node);
              field(*comp, f, std::move(fv), file, ptr + at + "/" + escapeToken(f));
            }
          }
        } else if (slot >= 0 && slot != kChildren) {  // name, tag, layer, active, position, euler, scale
          key(*target, k, std::move(val));
        } else {
          err(node, sub + "/" + escapeToken(k), "unknown override '" + k + "'; expected name, tag, layer, active, position, euler, scale or components");
          return false;
        }
      }
    }
    return true;
  }

  // An instance that sets or adds something names only keys an object or an instance has, as a
  // plain instance must (whose keys the builder checks).
  bool knownInstanceKeys(const Json& node) {
    for (auto& [k, v] : node.items())
      if ((k.empty() || k[0] != '$') && objectKey(k) == kUnknownKey) {
        err(node, "/" + escapeToken(k),
            "unknown key '" + k + "'; expected name, tag, layer, active, position, euler, scale, components, children or prefab");
        return false;
      }
    return true;
  }

  // An instance in the scene file that sets or adds something is built from the prefab's shared
  // expansion with its overrides on top: the node keeps its own keys and extra children and
  // components, and the overrides go into a table of the document. The checks and their order
  // are those of the copy below.
  bool overrideInstance(Json& node, const std::string& path, const Json& shared) {
    auto over = std::make_unique<PrefabOverride>();
    if (!knownInstanceKeys(node)) return false;
    // Every other key is one of an object's (checked just above); the loader's own marks go,
    // but for the place.
    std::vector<std::string> unread;
    for (auto& [k, v] : node.items())
      if (k[0] == '$' && !is(k, "$at")) unread.push_back(k);
    for (auto& k : unread) node.erase(k);
    PrefabOverride& o = *over;
    const bool set = walkSet(
        node, path, [&](const std::string& rel) { return findByPath(shared, rel, &o); },
        [&](const Json& target, const std::string& k, Json&& v) {
          (&target == &shared ? o.rootKeys : o.keys[&target])[k] = std::move(v);
        },
        [&](const Json& comp, const std::string& f, Json&& v, const std::string& file, const std::string& ptr) {
          PrefabOverride::Fields& into = o.comps[&comp];
          into.values[f] = std::move(v);
          into.origins[f] = {file, ptr};
        });
    if (!set) return false;
    for (const char* k : {"children", "components"})
      if (auto f = node.find(k); f != node.end() && !f->is_array()) {
        err(node, std::string("/") + k, "expected a list");
        return false;
      }
    node["$shared"] = path;
    node["$prefabRoot"] = true;
    node["$over"] = overrides.size();
    overrides.push_back(std::move(over));
    return true;
  }

  bool expandInstance(Json& node) {
    const Json& p = node["prefab"];
    if (!p.is_string() || !safeContentPath(p.get<std::string>())) {
      err(node, "/prefab", "expected a prefab path inside content/ (no '..', no leading '/'), got " + describe(p));
      return false;
    }
    const std::string path = p.get<std::string>();
    for (auto& s : stack)
      if (s == path) {
        err(node, "/prefab", "prefab cycle: " + path + " includes itself");
        return false;
      }
    // Prefabs that instance prefabs many times over could multiply without end.
    if (++instances > kMaxInstances) {
      err(node, "/prefab", "the scene expands to more than " + std::to_string(kMaxInstances) + " prefab instances");
      return false;
    }
    auto it = cache.find(path);
    if (it != cache.end()) {
      instances += it->second.nested;
      if (instances > kMaxInstances) {
        err(node, "/prefab", "the scene expands to more than " + std::to_string(kMaxInstances) + " prefab instances");
        return false;
      }
    } else {
      auto text = readContentFile(root, path, ContentKind::Prefab);
      if (!text) {
        err(node, "/prefab", "prefab file " + path + " " + text.why);
        return false;
      }
      Json j;
      std::string why;
      if (!parseContentJson(*text, j, why)) {
        err(node, "/prefab", "prefab file " + path + " is " + why);
        return false;
      }
      if (!j.is_object()) {
        err(node, "/prefab", "prefab file " + path + " is not a JSON object");
        return false;
      }
      if (const std::string r = reservedKey(j, ""); !r.empty()) {
        errors.push_back(path + ": " + r + ": keys starting with '$' are the loader's own");
        return false;
      }
      annotate(j, {places.file(path), 0, 0, Places::kFileRoot}, places);
      const int before = instances;
      stack.push_back(path);
      const Json* outerRoot = fileRoot;
      fileRoot = &j;
      const bool ok = expand(j);
      fileRoot = outerRoot;
      stack.pop_back();
      if (!ok) return false;
      it = cache.emplace(path, Expanded{std::move(j), instances - before}).first;
    }
    // A plain instance in the scene file (its own root keys at most) is built from the load's one
    // expansion of the prefab, which the document keeps under "$prefabs", instead of from a copy
    // of it. Inside a prefab every instance is copied, so overrides can still reach into it.
    if (!fileRoot) {
      const Json& shared = it->second.json;
      bool adds = false, sharable = true;
      for (const char* k : {"children", "components"})
        if (node.contains(k)) {
          adds = true;
          // Added to a prefab's value that is no list: left to the copy, which fails as before.
          if (auto f = shared.find(k); f != shared.end() && !f->is_array()) sharable = false;
        }
      if (sharable && !adds && !node.contains("set")) {
        node["$shared"] = path;
        node["$prefabRoot"] = true;
        return true;
      }
      if (sharable) return overrideInstance(node, path, shared);
    }
    if (!knownInstanceKeys(node)) return false;
    Json base = it->second.json;

    // The instance's own keys replace the prefab root's. The instance node is replaced by the
    // expansion at the end, so its values move; its "$at" stays for the messages.
    for (const char* k : {"name", "tag", "layer", "active", "position", "euler", "scale"})
      if (auto f = node.find(k); f != node.end()) base[k] = std::move(*f);
    base["$at"] = node["$at"];
    const bool set = walkSet(
        node, path, [&](const std::string& rel) { return findByPath(base, rel); },
        [](Json& target, const std::string& k, Json&& v) { target[k] = std::move(v); },
        [](Json& comp, const std::string& f, Json&& v, const std::string& file, const std::string& ptr) {
          comp[f] = std::move(v);
          comp["$origin"][f] = file + "\t" + ptr;
        });
    if (!set) return false;
    // Extra children and components of the instance.
    for (const char* k : {"children", "components"})
      if (node.contains(k)) {
        if (!node[k].is_array()) {
          err(node, std::string("/") + k, "expected a list");
          return false;
        }
        if (!base.contains(k)) base[k] = Json::array();
        Json& into = base[k];
        // The prefab's value is no list (null becomes one): the fault a plain instance of it gets.
        if (!into.is_array() && !into.is_null() && !node[k].empty()) {
          err(node, std::string("/") + k, std::strcmp(k, "children") == 0 ? "expected a list of objects" : "expected a list of components");
          return false;
        }
        for (auto& c : node[k]) into.push_back(std::move(c));
      }
    base["$prefabRoot"] = true;
    node = std::move(base);
    return true;
  }
};

}  // namespace

// --- building --------------------------------------------------------------------------------

namespace {

struct Builder {
  LoadContext& ctx;
  std::shared_ptr<const LoadedDocument> holder;

  // A node that is not an object has no place of its own: the caller has set its parent's.
  void setWhere(const Json& node, const char* sub = "", const std::string* key = nullptr) {
    if (!node.is_object()) return;
    ctx.place(node, sub, key);
  }
  void setWhere(const Json& node, const char* sub, size_t index) {
    if (!node.is_object()) return;
    ctx.place(node, sub, nullptr, index);
  }

  // An object description's keys, found in one pass over them.
  struct Keys {
    const Json* slot[kObjectKeyCount] = {};
    const std::string* unknown = nullptr;  // the first key that is none of an object's
    const Json* sharedPath = nullptr;      // "$shared": the prefab whose expansion it shares
    const Json* over = nullptr;            // "$over": its overrides
    const Json* prefabRoot = nullptr;      // "$prefabRoot"
  };
  static void gather(const Json& node, Keys& keys) {
    for (auto& [k, v] : node.get_ref<const Json::object_t&>()) {
      const int slot = objectKey(k);
      if (slot >= 0) {
        keys.slot[slot] = &v;
      } else if (slot == kUnknownKey) {
        if (!keys.unknown) keys.unknown = &k;
      } else if (is(k, "$shared")) {
        keys.sharedPath = &v;
      } else if (is(k, "$over")) {
        keys.over = &v;
      } else if (is(k, "$prefabRoot")) {
        keys.prefabRoot = &v;
      }
    }
  }

  // The object's own values of the keys that are neither lists nor its name: tag, layer, active
  // flag and transform.
  void readPlainKeys(const Json& node, const Json* const* values, GameObject* o) {
    if (const Json* f = values[kTag]) {
      setWhere(node, "/tag");
      readString(*f, ctx, o->tag);
    }
    if (const Json* f = values[kLayer]) {
      setWhere(node, "/layer");
      const Json& l = *f;
      if (l.is_string()) {
        int li = ctx.engine.catalogue().layer(l.get<std::string>());
        if (li < 0) ctx.error("unknown layer " + describe(l) + "; the layers are listed in settings.json");
        else o->layer = li;
      } else if (l.is_number_unsigned() && l.get<uint64_t>() < 32) {
        o->layer = static_cast<int>(l.get<uint64_t>());
      } else {
        ctx.error("expected a layer name or a number from 0 to 31, got " + describe(l));
      }
    }
    if (const Json* f = values[kActive]) {
      setWhere(node, "/active");
      bool a = true;
      if (readBool(*f, ctx, a)) o->setActive(a);
    }
    vec3 v;
    if (const Json* f = values[kPosition]) {
      setWhere(node, "/position");
      if (readVec(*f, ctx, &v.x, 3)) o->transform.localPosition = v;
    }
    if (const Json* f = values[kEuler]) {
      setWhere(node, "/euler");
      if (readVec(*f, ctx, &v.x, 3)) o->transform.localRotation = eulerToQuat(v);
    }
    if (const Json* f = values[kScale]) {
      setWhere(node, "/scale");
      if (readVec(*f, ctx, &v.x, 3)) o->transform.localScale = v;
    }
  }

  // `over`: the overrides of the instance whose prefab expansion `node` belongs to, if any.
  GameObject* build(const Json& node, GameObject* parent, ObjectId base, const PrefabOverride* over) {
    setWhere(node);
    if (!node.is_object()) {
      ctx.error("expected an object description, got " + describe(node));
      return nullptr;
    }
    // A prefab instance: its own keys over the root of the prefab's shared expansion, whose
    // components and children are the object's (messages name the instance, as for a copy), then
    // the instance's overrides and its extra children and components.
    Keys own;
    gather(node, own);
    const Json* shared = nullptr;
    const PrefabOverride* inner = over;  // the overrides of the nodes below this one
    const Json* keysOver = nullptr;      // the object keys that `set` gave this node
    if (own.sharedPath) {
      const Json& all = holder->json["$prefabs"];
      auto e = all.find(own.sharedPath->get_ref<const std::string&>());
      if (e == all.end()) {
        ctx.error("the prefab expansion is missing");
        return nullptr;
      }
      shared = &*e;
      inner = nullptr;
      if (own.over) {
        inner = holder->overrides[own.over->get<size_t>()].get();
        keysOver = &inner->rootKeys;
      }
    } else if (over) {
      if (auto k = over->keys.find(&node); k != over->keys.end()) keysOver = &k->second;
    }
    Keys root;
    if (shared) gather(*shared, root);
    // The prefab root's keys are checked before the instance's.
    if (const std::string* unknown = shared && root.unknown ? root.unknown : own.unknown) {
      setWhere(node, "/", unknown);
      ctx.error("unknown key '" + *unknown + "'; expected name, tag, layer, active, position, euler, scale, components, children or prefab");
      return nullptr;
    }
    // The object's value of each key: the override's, the node's, else the shared prefab root's.
    const Json* values[kObjectKeyCount] = {};
    for (int k = 0; k < kObjectKeyCount; ++k) values[k] = own.slot[k] ? own.slot[k] : root.slot[k];
    if (keysOver)
      for (auto& [k, v] : keysOver->get_ref<const Json::object_t&>())
        if (const int slot = objectKey(k); slot >= 0) values[slot] = &v;
    auto key = [&](ObjectKey k) { return values[k]; };
    std::string name;
    const Json* nameValue = key(kName);
    if (!nameValue || !nameValue->is_string() || !validName(nameValue->get<std::string>())) {
      setWhere(node, "/name");
      ctx.error("expected a name without '/' or white space");
      return nullptr;
    }
    name = nameValue->get<std::string>();
    if (ctx.copyRoot == nullptr && ctx.copyOriginal != nullptr) {
      name = ctx.scene.uniqueChildName(parent, ctx.copyOriginal->name);
    } else {
      const auto& siblings = parent ? parent->children() : ctx.scene.roots();
      for (auto* s : siblings)
        if (s->name == name && !s->destroyed()) {
          setWhere(node, "/name");
          ctx.error("two siblings are named '" + name + "'");
          return nullptr;
        }
    }
    GameObject* o = ctx.scene.create(name, parent);
    if (ctx.copyOriginal && !ctx.copyRoot) ctx.copyRoot = o;
    if (own.prefabRoot && own.prefabRoot->is_boolean() && own.prefabRoot->get<bool>()) base = o->id();
    ctx.scene.setSource(o, std::make_shared<ObjectSource>(ObjectSource{holder, &node, base, over}));

    readPlainKeys(node, values, o);
    ObjectId savedBase = ctx.base;
    ctx.base = base;
    // The lists of an instance are the prefab's, then the instance's own; indices in messages
    // count through both, as in one list.
    auto lists = [&](ObjectKey k) -> std::pair<const Json*, const Json*> {
      if (!shared) return {own.slot[k], nullptr};
      return {root.slot[k], own.slot[k]};
    };
    if (auto [list, extra] = lists(kComponents); list || extra) {
      setWhere(node, "/components");
      if (list && !list->is_array()) ctx.error("expected a list of components");
      else {
        const size_t n = list ? list->size() : 0;
        for (size_t i = 0; i < n; ++i) {
          setWhere(node, "/components/", i);
          const PrefabOverride::Fields* fields = nullptr;
          if (inner)
            if (auto c = inner->comps.find(&(*list)[i]); c != inner->comps.end()) fields = &c->second;
          buildComponent((*list)[i], o, fields);
        }
        for (size_t i = 0; extra && i < extra->size(); ++i) {
          setWhere(node, "/components/", n + i);
          buildComponent((*extra)[i], o, nullptr);
        }
      }
    }
    if (auto [list, extra] = lists(kChildren); list || extra) {
      setWhere(node, "/children");
      if (list && !list->is_array()) ctx.error("expected a list of objects");
      else {
        const size_t n = list ? list->size() : 0;
        for (size_t i = 0; i < n; ++i) {
          setWhere(node, "/children/", i);
          build((*list)[i], o, base, inner);
        }
        for (size_t i = 0; extra && i < extra->size(); ++i) {
          setWhere(node, "/children/", n + i);
          build((*extra)[i], o, base, nullptr);
        }
      }
    }
    ctx.base = savedBase;
    return o;
  }

  // `over`: the fields that the instance's `set` gives this component of a prefab, if any.
  void buildComponent(const Json& node, GameObject* o, const PrefabOverride::Fields* over) {
    setWhere(node);
    // "type" and "$origin" of the node, in one pass over its keys.
    const Json* typeValue = nullptr;
    const Json* origins = nullptr;
    if (node.is_object())
      for (auto& [k, v] : node.get_ref<const Json::object_t&>()) {
        if (is(k, "type")) typeValue = &v;
        else if (is(k, "$origin")) origins = &v;
      }
    if (over)
      if (auto t = over->values.find("type"); t != over->values.end()) typeValue = &*t;
    if (!node.is_object() || !typeValue || !typeValue->is_string()) {
      ctx.error("expected a component with a \"type\"");
      return;
    }
    const std::string type = typeValue->get<std::string>();
    const TypeInfo* info = TypeRegistry::global().find(type);
    if (!info) {
      setWhere(node, "/type");
      ctx.error("unknown component type '" + type + "'");
      return;
    }
    std::unique_ptr<Component> comp;
    {
      PoolScope scope(ctx.scene.pool());
      comp = info->make();
    }
    ComponentBookkeeping::setType(*comp, info);
    Component* c = comp.get();
    c->gameObject = o;
    // The node's fields and the override's, in the order of their names, the override's value
    // in place of the node's.
    const auto& own = node.get_ref<const Json::object_t&>();
    static const Json::object_t kNone;
    const auto& set = over ? over->values.get_ref<const Json::object_t&>() : kNone;
    auto a = own.begin();
    auto b = set.begin();
    while (a != own.end() || b != set.end()) {
      const bool fromSet = b != set.end() && (a == own.end() || !(a->first < b->first));
      if (fromSet && a != own.end() && a->first == b->first) ++a;
      const auto& entry = fromSet ? *b++ : *a++;
      const std::string& k = entry.first;
      const Json& v = entry.second;
      if (is(k, "type") || k[0] == '$') continue;
      // A field set by a prefab override names the override's place.
      if (fromSet) {
        const auto& place = over->origins.at(k);
        ctx.setPlace(place.first, place.second);
      } else if (auto o = origins ? origins->find(k) : node.end(); origins && o != origins->end()) {
        const std::string origin = o->get<std::string>();
        const size_t tab = origin.find('\t');
        ctx.setPlace(origin.substr(0, tab), origin.substr(tab + 1));
      } else {
        setWhere(node, "/", &k);
      }
      if (is(k, "enabled")) {
        bool e = true;
        if (readBool(v, ctx, e)) c->initEnabled(e);
        continue;
      }
      const FieldInfo* f = info->field(k);
      if (!f) {
        std::string names;
        for (auto& fi : info->fields) names += (names.empty() ? "" : ", ") + fi.name;
        ctx.error("unknown field '" + k + "' of " + type + (names.empty() ? "; it has no fields" : "; expected one of: " + names));
        continue;
      }
      ctx.component = c;
      ctx.field = f;
      f->load(*c, v, ctx);
      ctx.field = nullptr;
    }
    ctx.component = nullptr;
    o->add(std::move(comp));
  }
};

GameObject* descend(GameObject* from, const std::string& path) {
  GameObject* cur = from;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty()) return nullptr;
    cur = cur->child(part);
    if (!cur) return nullptr;
    start = end + 1;
  }
  return cur;
}

// Root objects by name, so resolving a file's references stays linear in their number.
using RootIndex = std::unordered_map<std::string, GameObject*>;

GameObject* fromRoot(const RootIndex& roots, const std::string& path) {
  const size_t slash = path.find('/');
  auto it = roots.find(path.substr(0, slash));
  if (it == roots.end()) return nullptr;
  return slash == std::string::npos ? it->second : descend(it->second, path.substr(slash + 1));
}

GameObject* resolvePath(Scene& scene, const RootIndex& roots, const std::string& path, ObjectId base) {
  if (path == ".") return scene.resolve(base);
  if (path.rfind("./", 0) == 0) {
    GameObject* b = scene.resolve(base);
    if (!b) return fromRoot(roots, path.substr(2));
    return descend(b, path.substr(2));
  }
  return fromRoot(roots, path);
}

// A reference into the original's subtree points at the same place in the copy.
GameObject* remapToCopy(GameObject* target, GameObject* original, GameObject* copy) {
  if (!original || !copy || !target) return target;
  std::vector<std::string> names;
  for (GameObject* t = target; t; t = t->parent()) {
    if (t == original) {
      GameObject* cur = copy;
      for (auto it = names.rbegin(); it != names.rend() && cur; ++it) cur = cur->child(*it);
      return cur ? cur : target;
    }
    names.push_back(t->name);
  }
  return target;
}

void resolveAll(LoadContext& ctx) {
  for (auto& b : ctx.built)
    if (const std::string e = b.done(*b.owner); !e.empty()) ctx.errors.push_back(b.where + ": " + e);
  ctx.built.clear();
  RootIndex roots;
  for (GameObject* r : ctx.scene.roots())
    if (!r->destroyed()) roots.emplace(r->name, r);
  for (auto& r : ctx.refs) {
    const std::string& path = r.path;
    GameObject* o = resolvePath(ctx.scene, roots, path, r.base);
    o = remapToCopy(o, ctx.copyOriginal, ctx.copyRoot);
    if (!o) {
      ctx.errors.push_back(r.where + ": the reference \"" + path + "\" resolves to nothing");
      continue;
    }
    if (r.check) {
      const std::string e = r.check(*r.owner, o);
      if (!e.empty()) ctx.errors.push_back(r.where + ": " + e);
    } else if (!r.field->bind(*r.owner, r.item, o)) {
      const char* expected = r.field->refType ? registeredName(*r.field->refType) : "the expected";
      ctx.errors.push_back(r.where + ": \"" + path + "\" has no " + expected + " component");
    }
  }
  ctx.refs.clear();
}

}  // namespace

LoadResult loadScene(Engine& engine, int index) {
  LoadResult res;
  const Catalogue& cat = engine.catalogue();
  const std::string file = cat.scenes.at(static_cast<size_t>(index));
  auto scene = std::make_unique<Scene>(&engine, index, file);
  auto text = readContentFile(cat.root, file, ContentKind::Scene);
  if (!text) {
    res.errors.push_back(file + ": " + text.why);
    return res;
  }
  Json j;
  std::string why;
  if (!parseContentJson(*text, j, why)) {
    res.errors.push_back(file + ": " + why);
    return res;
  }
  if (!j.is_object() || !j.contains("objects") || !j["objects"].is_array()) {
    res.errors.push_back(file + ": /objects: expected a list of objects");
    return res;
  }
  for (auto& [k, v] : j.items())
    if (k != "objects" && k != "name" && k != "ambient" && k != "light" && k != "fog" && k != "sky") {
      res.errors.push_back(file + ": /" + k + ": unknown key; expected objects, name, ambient, light, fog or sky");
      return res;
    }
  for (const char* k : {"ambient", "light", "fog", "sky"})
    if (j.contains(k)) scene->look[k] = j[k];
  Json& objs = j["objects"];
  for (size_t i = 0; i < objs.size(); ++i)
    if (const std::string r = reservedKey(objs[i], "/objects/" + std::to_string(i)); !r.empty()) {
      res.errors.push_back(file + ": " + r + ": keys starting with '$' are the loader's own");
      return res;
    }
  auto doc = std::make_shared<LoadedDocument>();
  Places& places = doc->places;
  const uint32_t sceneFile = places.file(file);
  for (size_t i = 0; i < objs.size(); ++i) annotate(objs[i], {sceneFile, 0, static_cast<uint32_t>(i), Places::kObject}, places);
  Expander ex{engine, cat.root, res.errors, places, doc->overrides, {}, {}};
  for (auto& o : objs)
    if (!ex.expand(o)) return res;
  Json prefabs = Json::object();
  for (auto& [path, e] : ex.cache) prefabs[path] = std::move(e.json);
  j["$prefabs"] = std::move(prefabs);

  // The overrides point into the prefabs' expansions, whose nodes stay where they are as the
  // expansions move into the document.
  doc->json = std::move(j);
  LoadContext ctx(engine, *scene);
  ctx.places = &doc->places;
  Builder b{ctx, doc};
  const Json& built = doc->json["objects"];
  for (size_t i = 0; i < built.size(); ++i) {
    ctx.setPlace(file, "/objects/" + std::to_string(i));
    b.build(built[i], nullptr, ObjectId{}, nullptr);
    if (!ctx.errors.empty()) break;
  }
  if (ctx.errors.empty()) resolveAll(ctx);
  res.errors = std::move(ctx.errors);
  if (res.errors.empty()) res.scene = std::move(scene);
  return res;
}

GameObject* buildCopy(Scene& scene, GameObject& original, std::vector<std::string>& errors) {
  const ObjectSource* src = scene.source(&original);
  if (!src) {
    errors.push_back(original.path() + ": this object has no source to copy");
    return nullptr;
  }
  LoadContext ctx(*scene.engine(), scene);
  ctx.copyOriginal = &original;
  ctx.base = src->base;
  ctx.places = &src->holder->places;
  Builder b{ctx, src->holder};
  GameObject* o = b.build(*src->node, original.parent(), src->base == original.id() ? ObjectId{} : src->base, src->over);
  if (o && ctx.errors.empty()) resolveAll(ctx);
  errors = std::move(ctx.errors);
  return errors.empty() ? o : nullptr;
}

std::vector<std::string> checkReferences(Scene& scene) {
  std::vector<std::string> out;
  std::vector<const ObjRef*> refs;
  scene.forEachObject([&](GameObject& o) {
    for (auto& c : o.components()) {
      if (!c->type()) continue;
      for (auto& f : c->type()->fields) {
        if (!f.refs) continue;
        refs.clear();
        f.refs(*c, refs);
        for (size_t i = 0; i < refs.size(); ++i)
          if (!refs[i]->isSet())
            out.push_back(scene.file() + ": " + o.path() + ": " + c->type()->name + "." + f.name +
                          (f.kind == FieldKind::RefList ? "[" + std::to_string(i) + "]" : "") + " is not set");
      }
    }
  });
  return out;
}

}  // namespace iron
