#include "platform/systems.h"

#include "iron/controls.h"
#include "iron/engine.h"
#include "iron/nav.h"
#include "iron/physics.h"
#include "iron/view_fx.h"
#include "platform/render_world.h"

namespace iron {

void attachCoreSystems(Engine& engine) {
  // First, so the drawn components that join it on every activation find it at once.
  engine.addSystem(std::make_unique<RenderWorld>());
  engine.addSystem(std::make_unique<PhysicsSystem>());
  engine.addSystem(std::make_unique<NavSystem>());
  engine.addSystem(std::make_unique<ControlsLayout>());
  engine.addSystem(std::make_unique<ViewEffects>(engine));
}

}  // namespace iron
