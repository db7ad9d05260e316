/*
 * Shows the engine's state in two ways, as JSON to be read and as a 64-bit hash for comparing runs
 * frame by frame, and finds the first frame where two digest files part. stateJson gathers
 * engine-wide values and then walks the scene's objects, passing floats through shortFloat for
 * readable text. stateDigest hashes a smaller set of values by their raw bytes, so that a
 * difference in the last bit counts. Both skip the objects when no scene is loaded.
 */
#include "app/state_dump.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "iron/anim.h"
#include "iron/engine.h"
#include "iron/number_text.h"
#include "iron/particles.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/ui.h"

namespace app {

using Json = nlohmann::ordered_json;

// A float widened straight to double would print its rounding error: 0.1f gives
// 0.10000000149011612. Going through the shortest text that names the float gives the double 0.1.
// An infinity becomes NaN, which the JSON library writes as null.
double shortFloat(float f) {
  if (!std::isfinite(f)) return std::nan("");
  return std::strtod(iron::shortestText(f).c_str(), nullptr);
}

namespace {

Json vec(iron::vec3 v) { return Json::array({shortFloat(v.x), shortFloat(v.y), shortFloat(v.z)}); }
Json vec(iron::vec4 v) { return Json::array({shortFloat(v.x), shortFloat(v.y), shortFloat(v.z), shortFloat(v.w)}); }

Json num(double d) { return std::isfinite(d) ? Json(d) : Json(nullptr); }

// Objects in hierarchy order, depth first.
template <class F>
void walk(iron::Scene& scene, F&& f) {
  // The stack pops from its end, so roots and children go on in reverse: root A with children C
  // and D, then root B, are visited A, C, D, B.
  std::vector<iron::GameObject*> stack(scene.roots().rbegin(), scene.roots().rend());
  while (!stack.empty()) {
    iron::GameObject* o = stack.back();
    stack.pop_back();
    // Its children are not pushed either, so the whole subtree is left out.
    if (o->destroyed()) continue;
    f(*o);
    const auto& k = o->children();
    for (auto it = k.rbegin(); it != k.rend(); ++it) stack.push_back(*it);
  }
}

// What the state file shows of a component beyond its type and flag: the clips that play, the
// particles alive (summed over the object's emitters).
void describeParts(const iron::Component& c, Json& object) {
  if (auto* p = dynamic_cast<const iron::ClipPlayer*>(&c)) {
    Json& list = object["clips"];
    // The list is made even when nothing plays, so an empty one tells of a player at rest; a
    // second player adds to the same list.
    if (!list.is_array()) list = Json::array();
    for (const auto& s : p->states())
      if (s.playing) list.push_back({{"name", s.clip->name}, {"time", shortFloat(s.time)}, {"speed", shortFloat(s.speed)}});
  } else if (auto* e = dynamic_cast<const iron::ParticleEmitter*>(&c)) {
    // With two emitters of 10 and 5 particles, the first finds no entry and stores 10, the second
    // reads 10 and stores 15.
    const size_t before = object.contains("particles") && object["particles"].is_number_unsigned()
                              ? object["particles"].get<size_t>()
                              : 0;
    object["particles"] = before + e->particles().size();
  }
}

}  // namespace

// The ordered JSON type keeps keys as they are added, so the order of these statements is the
// order in the file.
Json stateJson(iron::Engine& e, const iron::DeviceLog& device) {
  Json j;
  j["scene"] = e.sceneIndex();
  j["frames"] = e.time.frame;
  j["clock"] = num(e.time.clock);
  j["timeScale"] = shortFloat(e.time.timeScale);
  j["audioPaused"] = e.audioPaused();
  j["quit"] = e.quitRequested();
  j["screenAwake"] = device.screenAwake();
  Json statics = Json::object();
  for (auto& s : e.statics()) {
    switch (s.kind) {
      case iron::StaticVar::Bool: statics[s.name] = *s.b; break;
      case iron::StaticVar::Int: statics[s.name] = *s.i; break;
      case iron::StaticVar::Float: statics[s.name] = shortFloat(*s.f); break;
    }
  }
  j["statics"] = statics;
  Json prefs = Json::object();
  for (auto& [k, v] : e.prefs().all()) prefs[k] = v;
  j["prefs"] = prefs;
  j["openedUrls"] = device.openedUrls();
  Json sounds = Json::array();
  for (auto& s : e.sounds()) sounds.push_back({{"frame", s.frame}, {"name", s.name}, {"pitch", shortFloat(s.pitch)}});
  j["sounds"] = sounds;
  Json vibrations = Json::array();
  for (auto& v : device.vibrations())
    vibrations.push_back({{"frame", v.frame}, {"strength", shortFloat(v.strength)}, {"seconds", shortFloat(v.seconds)}});
  j["vibrations"] = vibrations;
  j["settings"] = iron::settingsToJson(e.settings);
  const iron::Button* focus = e.hasScene() ? e.ui().focus() : nullptr;
  j["padFocus"] = focus ? Json(focus->gameObject->path()) : Json(nullptr);
  Json misses = Json::array();
  for (auto& m : e.ui().misses()) {
    misses.push_back({{"frame", m.frame}, {"path", m.path}, {"reason", m.reason}});
    if (m.line > 0) misses.back()["line"] = m.line;
  }
  j["misses"] = misses;
  Json log = Json::array();
  for (auto& l : e.log()) log.push_back({{"frame", l.frame}, {"kind", l.kind}, {"text", l.text}});
  j["log"] = log;
  Json objects = Json::array();
  if (e.hasScene()) {
    walk(e.scene(), [&](iron::GameObject& o) {
      Json oj;
      oj["path"] = o.path();
      oj["tag"] = o.tag;
      oj["active"] = o.activeSelf();
      oj["activeInHierarchy"] = o.activeInHierarchy();
      if (auto* r = o.get<iron::UIRect>()) {
        const iron::vec2 c = e.ui().normalizedCenter(*r);
        oj["position"] = Json::array({shortFloat(c.x), shortFloat(c.y), 0.0});
        // A screen-space rect replaces the normalized centre just set with its local position.
        if (r->screenSpace) oj["position"] = vec(o.transform.localPosition());
      } else {
        oj["position"] = vec(o.transform.position());
      }
      oj["euler"] = vec(o.transform.eulerAngles());
      Json comps = Json::array();
      for (auto& c : o.components()) comps.push_back({{"type", c->typeName()}, {"enabled", c->enabled()}});
      oj["components"] = comps;
      if (auto* t = o.get<iron::Text>()) {
        oj["text"] = t->text;
        oj["textColor"] = vec(t->color);
      } else if (auto* t3 = o.get<iron::Text3D>()) {
        oj["text"] = t3->text;
        oj["textColor"] = vec(t3->color);
      }
      if (auto* img = o.get<iron::Image>(); img && img->filled) oj["fill"] = shortFloat(img->fill());
      for (auto& c : o.components()) describeParts(*c, oj);
      objects.push_back(std::move(oj));
    });
  }
  j["objects"] = objects;
  return j;
}

namespace {
// Each byte is xored in and then spread by a multiplication that wraps at 64 bits, so the order of
// the values counts as well as the values.
struct Hasher {
  uint64_t h = 1469598103934665603ULL;
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ULL;
    }
  }
  template <class T>
  void put(const T& v) {
    // Takes the memory as it lies, so T must be a plain value without padding; a pointer could
    // differ from run to run.
    bytes(&v, sizeof v);
  }
  void str(const std::string& s) { bytes(s.data(), s.size()); }
};
}  // namespace

// Prefs, sounds, misses and the log stay out, so runs that differ in those alone agree here.
// Adding or reordering a value changes the digests, and files written before can no longer be
// compared with new ones.
uint64_t stateDigest(iron::Engine& e) {
  Hasher h;
  h.put(e.sceneIndex());
  h.put(e.time.clock);
  h.put(e.time.timeScale);
  for (auto& s : e.statics()) {
    switch (s.kind) {
      case iron::StaticVar::Bool: h.put(*s.b); break;
      case iron::StaticVar::Int: h.put(*s.i); break;
      case iron::StaticVar::Float: h.put(*s.f); break;
    }
  }
  if (e.hasScene()) {
    e.scene().forEachObject([&](iron::GameObject& o) {
      h.put(o.id().index);
      h.put(o.activeInHierarchy());
      h.put(o.transform.localPosition());
      h.put(o.transform.localRotation());
      if (auto* t = o.get<iron::Text>()) h.str(t->text);
      if (auto* img = o.get<iron::Image>()) h.put(img->fill());
      for (auto& c : o.components()) h.put(c->enabled());
    });
  }
  return h.h;
}

long long firstDivergence(const std::string& a, const std::string& b) {
  std::ifstream fa(a), fb(b);
  std::string la, lb;
  long long line = 0;
  while (true) {
    const bool ga = static_cast<bool>(std::getline(fa, la));
    const bool gb = static_cast<bool>(std::getline(fb, lb));
    ++line;
    if (!ga && !gb) return -1;
    // One file ending first counts as a difference: if one stops after frame 41 and the other goes
    // on with 42, the answer is 42.
    if (ga != gb || la != lb) {
      // Lines are "FRAME HASH"; report the frame of the first line that differs.
      std::istringstream s(ga ? la : lb);
      long long frame = line;
      s >> frame;
      return frame;
    }
  }
}

}  // namespace app
