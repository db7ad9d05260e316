// Every engine component type the scene files may name.
#include "platform/anim.h"
#include "platform/audio.h"
#include "platform/camera_view.h"
#include "platform/kits.h"
#include "platform/nav.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/typewriter.h"

namespace iron {

void registerPlatformTypes(TypeRegistry& r) {
  r.add<Canvas>("Canvas");
  r.add<UIRect>("UIRect");
  r.add<Image>("Image");
  r.add<Text>("Text");
  r.add<Button>("Button");
  r.add<HiddenWhile>("HiddenWhile");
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
