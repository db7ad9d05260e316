// The engine services that live beside every scene and need no window: the render world,
// physics, navigation, the controls layout and the view effects.
#pragma once

namespace iron {
class Engine;
void attachCoreSystems(Engine& engine);
}  // namespace iron
