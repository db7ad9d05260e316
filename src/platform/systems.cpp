#include "platform/systems.h"

#include "platform/engine.h"

namespace iron {

void attachCoreSystems(Engine& engine) {}

}  // namespace iron
