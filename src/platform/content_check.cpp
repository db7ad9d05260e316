// The checks of what a scene describes: an object description before it is compiled, and the
// references of a built scene that the content checker reports before play.
#include "platform/content_internal.h"

#include "iron/scene.h"

namespace iron {

bool validName(const std::string& n) {
  if (n.empty()) return false;
  for (char c : n)
    if (c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r') return false;
  return true;
}

const std::string* checkObject(LoadContext& ctx, const ObjectDesc& d,
                               const std::vector<std::shared_ptr<const ObjectTemplate>>& siblings) {
  // An entry that is no object has no place: the caller has set its list's.
  if (d.place == kNoPlace) {
    ctx.error("expected an object description, got " + describe(*d.node));
    return nullptr;
  }
  if (d.unknown) {
    ctx.place(d.place, "/", d.unknown);
    ctx.error("unknown key '" + *d.unknown + "'; expected " + kObjectKeyNames);
    return nullptr;
  }
  const Json* name = d.keys[kName];
  if (!name || !name->is_string() || !validName(name->get_ref<const std::string&>())) {
    ctx.place(d.place, "/name");
    ctx.error("expected a name without '/' or white space");
    return nullptr;
  }
  const std::string& n = name->get_ref<const std::string&>();
  for (auto& s : siblings)
    if (s->name == n) {
      ctx.place(d.place, "/name");
      ctx.error("two siblings are named '" + n + "'");
      return nullptr;
    }
  return &n;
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
