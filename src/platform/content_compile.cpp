// Compiling: the expanded descriptions read into typed templates, the values of every key and
// field checked on the way. A description that several prefab instances share is compiled once.
#include <cmath>

#include "iron/engine.h"
#include "platform/bookkeeping.h"
#include "platform/content_internal.h"

namespace iron {

// --- where a value is --------------------------------------------------------------------------

void LoadContext::settle() {
  // No node id pending means pointer_ already holds the current text. Clearing the id below makes
  // a second call do nothing, so an index appended by enterIndex is not overwritten.
  if (placeNode_ == kNoPlace) return;
  const PlaceId node = placeNode_;
  placeNode_ = kNoPlace;
  file_ = places.fileOf(node);
  // The pointer is the node's own, then the sub-path, then a key or an index. For the object at
  // "/objects/0" with sub-path "/children/" and index 2 it becomes "/objects/0/children/2". Only a
  // key goes through escapeToken, since it may hold characters that mean something in a pointer.
  pointer_ = places.pointer(node) + placeSub_;
  if (placeKey_) pointer_ += escapeToken(*placeKey_);
  else if (placeIndex_ != SIZE_MAX) pointer_ += std::to_string(placeIndex_);
}

std::string LoadContext::where() {
  settle();
  return file_ + ": " + (pointer_.empty() ? "/" : pointer_);
}

void LoadContext::enterIndex(size_t i) {
  // A place still pending must become text first. Settled later, it would replace pointer_ and
  // lose the index added here.
  settle();
  savedPointers_.push_back(pointer_);
  pointer_ += "/" + std::to_string(i);
}

void LoadContext::leaveIndex() {
  // Settles a place set inside the item before the old pointer comes back; left pending, it would
  // overwrite the restored one. Each call needs an earlier enterIndex, as back() on an empty stack
  // is undefined.
  settle();
  pointer_ = savedPointers_.back();
  savedPointers_.pop_back();
}

void enterIndex(LoadContext& ctx, size_t i) { ctx.enterIndex(i); }
void leaveIndex(LoadContext& ctx) { ctx.leaveIndex(); }
void contentError(LoadContext& ctx, const std::string& what) { ctx.error(what); }
const std::string& contentRoot(LoadContext& ctx) { return ctx.engine.config().contentRoot; }

std::string objectPath(LoadContext& ctx) {
  std::string p;
  // ctx.path holds the names from the outermost object inwards, pushed and popped by
  // Compiler::object, so "Car" and then "Wheel" give "Car/Wheel".
  for (const std::string* n : ctx.path) p += (p.empty() ? "" : "/") + *n;
  return p;
}

// --- values ----------------------------------------------------------------------------------

bool readNumber(const Json& v, LoadContext& ctx, double& out) {
  if (!v.is_number()) {
    ctx.error("expected a number, got " + describe(v));
    return false;
  }
  const double d = v.get<double>();
  // The finite test is needed beside the limit because a comparison with NaN is false and would
  // let it pass. Exactly 1e9 is accepted.
  if (!std::isfinite(d) || std::fabs(d) > 1e9) {
    ctx.error("expected a finite number of at most 1e9, got " + describe(v));
    return false;
  }
  out = d;
  return true;
}

bool readInt(const Json& v, LoadContext& ctx, long long& out) {
  // Goes by how the number is written: 3 is accepted, 3.0 is stored as floating point and refused.
  if (!v.is_number_integer()) {
    ctx.error("expected a whole number, got " + describe(v));
    return false;
  }
  // A value beyond 63 bits arrives unsigned: as a long long it would wrap to a negative number.
  const long long x = v.is_number_unsigned() && v.get<uint64_t>() > 2147483647ULL ? 2147483648LL : v.get<long long>();
  // An unsigned value above the limit was replaced by 2147483648, one past the largest accepted,
  // so it fails here. -2147483648 itself passes.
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

// Reads n floats into out, which must have room for them; any n other than 2 or 3 gets the colour
// wording, and only 4 accepts a string or a shorter list. On failure out keeps its old values.
bool readVec(const Json& v, LoadContext& ctx, float* out, int n) {
  const char* what = n == 2 ? "expected [x, y]" : n == 3 ? "expected [x, y, z]" : "expected [r, g, b, a]";
  if (n == 4 && v.is_string()) {
    // "#RRGGBB" or "#RRGGBBAA" in sRGB.
    const std::string& s = v.get_ref<const std::string&>();
    // Length and digits are both checked before decoding, since hex() below gives meaningless
    // numbers for other characters.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      // Setting bit 0x20 turns an upper-case letter into lower case, so 'F' and 'f' both give 15.
      auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
      // Each channel is two digits: "#FF8000" gives 255, 128 and 0, stored as 1.0, about 0.502 and
      // 0.0. Without alpha digits the fourth value is 1.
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
  // The 1 is the alpha of a colour given as [r, g, b]. Values gather here so that a bad third item
  // does not leave out half written; the size check above keeps the index within four.
  float tmp[4] = {0, 0, 0, 1};
  const auto& items = v.get_ref<const Json::array_t&>();
  for (size_t i = 0; i < items.size(); ++i) {
    // The value as a double for the checks, and as a float converted from what the file holds.
    const Json& e = items[i];
    double d = 0;
    float f = 0;
    bool number = true;
    // The unsigned case has to come before the signed one: the JSON library also hands out a
    // signed pointer for an unsigned number, which would misread very large values.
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
  // Collected aside and moved out only when every item is a string, so a failure leaves the
  // caller's list as it was.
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

// --- references --------------------------------------------------------------------------------

void deferRef(const Json& v, LoadContext& ctx, size_t item) {
  if (v.is_null()) return;  // unset: a fault only where the game needs it
  if (!v.is_string() || v.get<std::string>().empty()) {
    ctx.error("expected an object path (a string) or null, got " + describe(v));
    return;
  }
  // The place is turned into text now, because the context has moved on by the time the reference
  // is resolved. Needs ctx.compiling and ctx.field, which Compiler::component and Compiler::fields
  // set around a field's load.
  ctx.compiling->refs.push_back({v.get<std::string>(), ctx.where(), ctx.field, item, nullptr});
}

bool deferRefs(const Json& v, LoadContext& ctx, size_t& count) {
  if (!v.is_array()) {
    ctx.error("expected a list of object paths, got " + describe(v));
    return false;
  }
  // Counts every entry, null and faulty ones too, so that the item numbers stored by deferRef
  // match positions in the list. A faulty entry is reported but the result is still true.
  count = v.size();
  for (size_t i = 0; i < count; ++i) {
    ctx.enterIndex(i);
    deferRef(v[i], ctx, i);
    ctx.leaveIndex();
  }
  return true;
}

void deferResolve(LoadContext& ctx, const Json& v, std::function<std::string(Component&, GameObject*)> done) {
  if (!v.is_string() || v.get<std::string>().empty()) {
    ctx.error("expected an object path (a string), got " + describe(v));
    return;
  }
  // There is no field to fill here, so the entry carries the callback instead. Unlike deferRef,
  // null is a fault.
  ctx.compiling->refs.push_back({v.get<std::string>(), ctx.where(), nullptr, 0, std::move(done)});
}

void deferBuilt(LoadContext& ctx, std::function<std::string(Component&)> done) {
  ctx.compiling->built.push_back({ctx.where(), std::move(done)});
}

// --- the scene's look ---------------------------------------------------------------------------

namespace {

// A look colour: "#RRGGBB", "#RRGGBBAA" or [r, g, b] / [r, g, b, a] (its alpha unused).
bool lookColor(const Json& v, vec3& out) {
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#' ||
        s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
      return false;
    // The digits were checked above, so stoi cannot throw. "#336699" starts with 0x33, which is
    // 51, giving 0.2 for red.
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(std::stoi(s.substr(1 + 2 * i, 2), nullptr, 16)) / 255.0f;
    return true;
  }
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    for (int i = 0; i < 3; ++i) {
      if (!v[i].is_number()) return false;
      out[i] = v[i].get<float>();
    }
    return true;
  }
  return false;
}

float lookNumber(const Json& o, const char* key, float fallback) {
  auto it = o.find(key);
  // A value that is present but no number gives the fallback too, without a report.
  return it != o.end() && it->is_number() ? it->get<float>() : fallback;
}

}  // namespace

SceneLook compileLook(const Json& j) {
  SceneLook l;
  // Works without a LoadContext: a value that cannot be read adds its top-level key to the result,
  // and compiling goes on.
  auto bad = [&](const char* key) { l.notUnderstood.push_back(key); };
  if (j.contains("sky") && !lookColor(j["sky"], l.sky)) bad("sky");
  if (j.contains("ambient") && !lookColor(j["ambient"], l.ambient)) bad("ambient");
  if (j.contains("fog")) {
    const Json& f = j["fog"];
    // Only an object turns fog on here, even an empty one. A boolean or null leaves SceneLook's
    // defaults and is not reported.
    if (f.is_object()) {
      l.fog = true;
      if (f.contains("color") && !lookColor(f["color"], l.fogColor)) bad("fog");
      l.fogStart = lookNumber(f, "start", l.fogStart);
      l.fogEnd = lookNumber(f, "end", l.fogEnd);
      l.fogAmount = lookNumber(f, "amount", 1);
    } else if (!f.is_boolean() && !f.is_null()) {
      bad("fog");
    }
  }
  if (j.contains("light")) {
    const Json& s = j["light"];
    if (!s.is_object()) {
      bad("light");
    } else {
      if (s.contains("color") && !lookColor(s["color"], l.sunColor)) bad("light");
      l.sunIntensity = lookNumber(s, "intensity", 1);
      if (s.contains("euler") && s["euler"].is_array() && s["euler"].size() == 3)
        for (size_t i = 0; i < 3; ++i) l.sunEuler[static_cast<int>(i)] = s["euler"][i].is_number() ? s["euler"][i].get<float>() : 0;
      if (s.contains("shadows") && s["shadows"].is_boolean()) l.sunShadows = s["shadows"].get<bool>();
    }
  }
  return l;
}

// --- templates ---------------------------------------------------------------------------------

std::shared_ptr<const ObjectTemplate> Compiler::object(ObjectDesc& d,
                                                       const std::vector<std::shared_ptr<const ObjectTemplate>>& siblings) {
  // Checked before the compiled template is reused, because a shared description can meet
  // different siblings under each parent.
  const std::string* name = checkObject(ctx_, d, siblings);
  if (!name) return nullptr;
  if (d.compiled) return d.compiled;
  const size_t faults = ctx_.errors.size();
  auto t = std::make_shared<ObjectTemplate>();
  t->name = *name;
  t->instanceRoot = d.instanceRoot;
  ctx_.path.push_back(name);
  keys(d, *t);
  if (d.components.present) {
    ctx_.place(d.place, "/components");
    if (d.components.notList) {
      ctx_.error("expected a list of components");
    } else {
      t->components.reserve(d.components.items.size());
      for (size_t i = 0; i < d.components.items.size(); ++i) {
        // Set again for every item, as compiling the one before has moved the place.
        ctx_.place(d.place, "/components/", nullptr, i);
        if (auto c = component(*d.components.items[i])) t->components.push_back(std::move(c));
      }
    }
  }
  if (d.children.present) {
    ctx_.place(d.place, "/children");
    if (d.children.notList) {
      ctx_.error("expected a list of objects");
    } else {
      t->children.reserve(d.children.items.size());
      for (size_t i = 0; i < d.children.items.size(); ++i) {
        ctx_.place(d.place, "/children/", nullptr, i);
        // Passing the children accepted so far lets checkObject find a repeated name; the later of
        // two equal names is the one refused.
        if (auto c = object(*d.children.items[i], t->children)) t->children.push_back(std::move(c));
      }
    }
  }
  ctx_.path.pop_back();
  // Kept for reuse only if nothing inside it, children included, added an error. A faulty template
  // is still returned, so the rest of the scene gets checked in the same run.
  if (ctx_.errors.size() == faults) d.compiled = t;
  return t;
}

void Compiler::keys(const ObjectDesc& d, ObjectTemplate& t) {
  // A key that the description lacks is a null pointer here, and the template keeps its default.
  if (const Json* f = d.keys[kTag]) {
    ctx_.place(d.place, "/tag");
    readString(*f, ctx_, t.tag);
  }
  if (const Json* l = d.keys[kLayer]) {
    ctx_.place(d.place, "/layer");
    if (l->is_string()) {
      const int li = ctx_.engine.catalogue().layer(l->get<std::string>());
      if (li < 0) ctx_.error("unknown layer " + describe(*l) + "; the layers are listed in settings.json");
      else t.layer = li;
    } else if (l->is_number_unsigned() && l->get<uint64_t>() < 32) {
      t.layer = static_cast<int>(l->get<uint64_t>());
    } else {
      ctx_.error("expected a layer name or a number from 0 to 31, got " + describe(*l));
    }
  }
  if (const Json* f = d.keys[kActive]) {
    ctx_.place(d.place, "/active");
    readBool(*f, ctx_, t.active);
  }
  vec3 v;
  if (const Json* f = d.keys[kPosition]) {
    ctx_.place(d.place, "/position");
    if (readVec(*f, ctx_, &v.x, 3)) t.position = v;
  }
  if (const Json* f = d.keys[kEuler]) {
    ctx_.place(d.place, "/euler");
    // Angles are converted once here; the template stores only the quaternion.
    if (readVec(*f, ctx_, &v.x, 3)) t.rotation = eulerToQuat(v);
  }
  if (const Json* f = d.keys[kScale]) {
    ctx_.place(d.place, "/scale");
    if (readVec(*f, ctx_, &v.x, 3)) t.scale = v;
  }
}

std::shared_ptr<const ComponentTemplate> Compiler::component(ComponentDesc& d) {
  // An entry that is no object has no place: the caller has set its list's.
  if (d.place == kNoPlace) {
    ctx_.error("expected a component with a \"type\"");
    return nullptr;
  }
  if (d.compiled) return d.compiled;
  ctx_.place(d.place, "");
  const Json* type = nullptr;
  // An override of "type" wins over the node's own. Reading the node as an object is fine, since
  // only objects were given a place.
  if (auto t = d.set.find("type"); t != d.set.end()) type = t->second.value;
  else if (auto t = d.node->find("type"); t != d.node->end()) type = &*t;
  if (!type || !type->is_string()) {
    ctx_.error("expected a component with a \"type\"");
    return nullptr;
  }
  const TypeInfo* info = TypeRegistry::global().find(type->get_ref<const std::string&>());
  if (!info) {
    ctx_.place(d.place, "/type");
    ctx_.error("unknown component type '" + type->get<std::string>() + "'");
    return nullptr;
  }
  const size_t faults = ctx_.errors.size();
  auto t = std::make_shared<ComponentTemplate>();
  t->prototype = info->make();
  ComponentBookkeeping::setType(*t->prototype, info);
  // Both pointers are set only while the fields load: deferRef, deferResolve and deferBuilt store
  // into ctx_.compiling.
  ctx_.component = t->prototype.get();
  ctx_.compiling = t.get();
  fields(d, *info, *t->prototype);
  ctx_.component = nullptr;
  ctx_.compiling = nullptr;
  if (ctx_.errors.size() == faults) d.compiled = t;
  return t;
}

// The node's fields and the overrides', in the order of their names, an override's value in
// place of the node's.
void Compiler::fields(const ComponentDesc& d, const TypeInfo& info, Component& proto) {
  const auto& own = d.node->get_ref<const Json::object_t&>();
  auto a = own.begin();
  auto b = d.set.begin();
  while (a != own.end() || b != d.set.end()) {
    // A merge of two sorted maps, where a tie goes to the override. Node keys "mass", "type" with
    // overrides "mass", "speed" are visited as the override's "mass", then "speed", then "type".
    const bool fromSet = b != d.set.end() && (a == own.end() || !(a->first < b->first));
    // Steps past the node's value too, or the same field would load again and undo the override.
    if (fromSet && a != own.end() && a->first == b->first) ++a;
    const std::string& k = fromSet ? b->first : a->first;
    const Json& v = fromSet ? *b->second.value : a->second;
    // A field set by a prefab override names the override's place.
    if (fromSet) ctx_.setPlace(b->second.file, b->second.pointer);
    else ctx_.place(d.place, "/", &k);
    // Advanced before the continues below, which would otherwise loop forever. k and v refer to
    // the map entries, not the iterators, and stay valid.
    if (fromSet) ++b;
    else ++a;
    if (k == "type") continue;
    // Handled before the field lookup, so a component field with this name would not be reached.
    if (k == "enabled") {
      bool e = true;
      if (readBool(v, ctx_, e)) proto.initEnabled(e);
      continue;
    }
    const FieldInfo* f = info.field(k);
    if (!f) {
      std::string names;
      for (auto& fi : info.fields) names += (names.empty() ? "" : ", ") + fi.name;
      ctx_.error("unknown field '" + k + "' of " + info.name + (names.empty() ? "; it has no fields" : "; expected one of: " + names));
      continue;
    }
    // Lets deferRef record which field a reference belongs to while load runs.
    ctx_.field = f;
    f->load(proto, v, ctx_);
    ctx_.field = nullptr;
  }
}

}  // namespace iron
