// Stand-in until the navigation mesh lands.
#include "platform/nav.h"

namespace iron {

struct NavSystem::Impl {};
void NavAgent::describe(Fields<NavAgent>& f) { f.num("speed", &NavAgent::speed).num("angularSpeed", &NavAgent::angularSpeed); }
void NavAgent::setDestination(vec3 t) { destination_ = t; hasDestination_ = true; }
void NavAgent::onEnabled() {}
void NavAgent::onDisabled() {}
NavAgent::~NavAgent() = default;
NavSystem::NavSystem() = default;
NavSystem::~NavSystem() = default;
void NavSystem::sceneLoaded(Scene&) {}
void NavSystem::sceneUnloading(Scene&) {}
void NavSystem::afterUpdate() {}
int NavSystem::polygonCount() const { return 0; }
NavSystem* navigation(Engine& e) { return e.system<NavSystem>(); }
void registerNavTypes(TypeRegistry& r) { r.add<NavAgent>("NavAgent"); }

}  // namespace iron
