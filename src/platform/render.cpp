#include "iron/render.h"

#include <cmath>

#include "iron/content.h"

namespace iron {

namespace {
const char* const kKindNames[] = {"box", "cylinder", "sphere", "capsule", "wedge", "plane"};
}

const char* Shape::kindName(int k) { return k >= 0 && k < KindCount ? kKindNames[k] : "?"; }

void Shape::describe(Fields<Shape>& f) {
  f.custom("primitive", FieldKind::String, [](Shape& s, const Json& v, LoadContext& ctx) {
     std::string name;
     if (!readString(v, ctx, name)) return;
     for (int k = 0; k < KindCount; ++k)
       if (name == kKindNames[k]) {
         s.primitive = name;
         s.kind = static_cast<Kind>(k);
         return;
       }
     contentError(ctx, "unknown primitive \"" + name + "\"; expected box, cylinder, sphere, capsule, wedge or plane");
   })
      .color("color", &Shape::color)
      .flag("castShadows", &Shape::castShadows)
      .flag("unlit", &Shape::unlit);
}

void Camera::describe(Fields<Camera>& f) {
  f.num("fieldOfView", &Camera::fieldOfView)
      .num("nearPlane", &Camera::nearPlane)
      .num("farPlane", &Camera::farPlane)
      .num("depth", &Camera::depth)
      .color("viewport", &Camera::viewport)
      .flag("orthographic", &Camera::orthographic)
      .num("orthographicSize", &Camera::orthographicSize)
      .text("targetTexture", &Camera::targetTexture)
      .flag("clear", &Camera::clear)
      .color("background", &Camera::background)
      .flag("fog", &Camera::fog)
      .flag("tiltShift", &Camera::tiltShift)
      .num("tiltShiftBlur", &Camera::tiltShiftBlur)
      .num("tiltShiftBand", &Camera::tiltShiftBand);
}

void Light::describe(Fields<Light>& f) {
  f.color("color", &Light::color)
      .num("intensity", &Light::intensity)
      .flag("shadows", &Light::shadows)
      .num("shadowStrength", &Light::shadowStrength)
      .num("shadowDistance", &Light::shadowDistance);
}

void Text3D::describe(Fields<Text3D>& f) {
  f.text("text", &Text3D::text)
      .color("color", &Text3D::color)
      .num("size", &Text3D::size)
      .flag("outline", &Text3D::outline)
      .color("outlineColor", &Text3D::outlineColor);
}

void TextureView::describe(Fields<TextureView>& f) {
  f.text("texture", &TextureView::texture).color("tint", &TextureView::tint).flag("round", &TextureView::round);
}

bool Gizmos::enabled = false;

Gizmos& Gizmos::get() {
  static Gizmos g;
  return g;
}

void Gizmos::line(vec3 a, vec3 b, vec4 color) {
  if (!enabled || lines.size() >= kMaxLines) return;
  lines.push_back({a, b, color});
}

void Gizmos::wireSphere(vec3 c, float r, vec4 color) {
  if (!enabled) return;
  // Three great circles, 24 segments each.
  constexpr int kSeg = 24;
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < kSeg; ++i) {
      const float a0 = 2 * kPi * static_cast<float>(i) / kSeg, a1 = 2 * kPi * static_cast<float>(i + 1) / kSeg;
      auto at = [&](float a) {
        const float s = std::sin(a) * r, k = std::cos(a) * r;
        return axis == 0 ? c + vec3(0, s, k) : axis == 1 ? c + vec3(s, 0, k) : c + vec3(s, k, 0);
      };
      line(at(a0), at(a1), color);
    }
}

void registerRenderTypes(TypeRegistry& r) {
  r.add<Shape>("Shape");
  r.add<Camera>("Camera");
  r.add<Light>("Light");
  r.add<Text3D>("Text3D");
  r.add<TextureView>("TextureView");
}

}  // namespace iron
