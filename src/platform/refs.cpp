/*
 * A reference is kept as an object's id and its scene, so using it goes through get() and does
 * nothing when no object comes back; an unusable one is reported against the component that owns
 * it.
 */
#include "iron/refs.h"

#include "iron/engine.h"
#include "iron/scene.h"

namespace iron {

void ObjRef::set(GameObject* o) {
  if (!o) {
    clear();
    return;
  }
  id_ = o->id();
  table_ = o->scene();
}

Transform* ObjRef::tf() const {
  GameObject* o = get();
  return o ? &o->transform : nullptr;
}

void ObjRef::setActive(bool on) const {
  if (GameObject* o = get()) o->setActive(on);
}

void ObjRef::reportMissing() const { reportUnsetRef(site, isSet() ? "refers to an object that is gone" : "is not set"); }

void reportUnsetRef(const RefSite& site, const char* what) {
  const Component* c = site.owner;
  if (!c || !c->gameObject || !c->gameObject->scene()) return;
  Scene& s = *c->gameObject->scene();
  const std::string field = site.field ? site.field : "?";
  // The second string adds the component's address, so two components with the same path and type
  // still give different strings.
  s.engine()->contentFault(s.file() + ": " + c->gameObject->path() + ": " + c->typeName() + "." + field + " " + what,
                           std::to_string(reinterpret_cast<uintptr_t>(c)) + "|" + field + "|" + what);
}

}  // namespace iron
