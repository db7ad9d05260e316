/*
 * Finds a component by its type name and keeps the pointer until a call brings an object with
 * another id.
 */
#include "enemies/component_switch.h"

#include "iron/engine.h"
#include "iron/scene.h"

namespace game {

void ComponentSwitch::set(iron::Component* owner, iron::GameObject* object, bool on) {
  if (!object) return;
  if (object->id() != object_) {
    // Stored before the search, so a miss is remembered too: further calls with the same object
    // neither search nor report again.
    object_ = object->id();
    comp_ = nullptr;
    for (auto& c : object->components())
      if (c->typeName() == type_) {
        comp_ = c.get();
        break;
      }
    if (!comp_)
      owner->engine().contentFault(owner->scene().file() + ": " + object->path() + ": has no " + type_ + " for " +
                                       owner->gameObject->path() + "'s " + owner->typeName() + " to switch",
                                   std::string("switch|") + type_ + "|" + std::to_string(reinterpret_cast<uintptr_t>(owner)));
  }
  if (comp_ && comp_->enabled() != on) comp_->setEnabled(on);
}

}  // namespace game
