// Every engine component type the scene files may name.
#include "iron/anim.h"
#include "iron/audio.h"
#include "iron/camera_view.h"
#include "iron/hud_pointer.h"
#include "iron/kits.h"
#include "iron/nav.h"
#include "iron/particles.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/typewriter.h"

namespace iron {

// Fills the caller's registry: some component types are added directly, the rest by per-subsystem
// functions that receive the same registry.
void registerPlatformTypes(TypeRegistry& r) {
  // The string is what scene files name, independent of the C++ class name: renaming the class
  // alone leaves existing scenes matching.
  r.add<Canvas>("Canvas");
  r.add<UIRect>("UIRect");
  r.add<Image>("Image");
  r.add<Text>("Text");
  r.add<Button>("Button");
  r.add<HiddenWhile>("HiddenWhile");
  r.add<HudPointer>("HudPointer");
  r.add<Typewriter>("Typewriter");
  registerPhysicsTypes(r);
  registerAnimTypes(r);
  registerNavTypes(r);
  registerAudioTypes(r);
  registerParticleTypes(r);
  registerRenderTypes(r);
  registerKitTypes(r);
  r.add<CameraView>("CameraView");
}

}  // namespace iron
