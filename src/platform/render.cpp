// Stand-in until the renderer's components land.
#include "platform/render.h"

namespace iron {

void Shape::describe(Fields<Shape>& f) { f.text("primitive", &Shape::primitive).color("color", &Shape::color); }
void Camera::describe(Fields<Camera>& f) { f.num("fieldOfView", &Camera::fieldOfView).num("depth", &Camera::depth); }
void Light::describe(Fields<Light>& f) { f.color("color", &Light::color); }
void Text3D::describe(Fields<Text3D>& f) { f.text("text", &Text3D::text).color("color", &Text3D::color); }
void TextureView::describe(Fields<TextureView>& f) { f.text("texture", &TextureView::texture); }
bool Gizmos::enabled = false;
Gizmos& Gizmos::get() {
  static Gizmos g;
  return g;
}
void Gizmos::wireSphere(vec3, float, vec4) {}
void registerRenderTypes(TypeRegistry& r) {
  r.add<Shape>("Shape");
  r.add<Camera>("Camera");
  r.add<Light>("Light");
  r.add<Text3D>("Text3D");
  r.add<TextureView>("TextureView");
}

}  // namespace iron
