/*
 * Ties the fields of the drawable components to their names in scene content, builds child objects
 * from a loaded model, and gathers debug lines. The describe() functions list the fields; custom
 * readers handle those that need a lookup and report a bad value as a content error. A model is
 * looked up while its field is read, but dress() hangs its meshes on the object in a deferred
 * step. Later changes to a Shape go through its setters, which share restyle().
 */
#include "iron/render.h"

#include <cmath>

#include "iron/content.h"
#include "iron/scene.h"
#include "platform/mesh_library.h"

namespace iron {

namespace {
// Indexed by Kind: describe() casts the index of a matching name back to Kind, so each name must
// stand at its enumerator's value.
const char* const kKindNames[] = {"box", "cylinder", "sphere", "capsule", "wedge", "plane"};
}

const char* Shape::kindName(int k) { return k >= 0 && k < KindCount ? kKindNames[k] : "?"; }

void Shape::describe(Fields<Shape>& f) {
  f.custom("primitive", FieldKind::String, [](Shape& s, const Json& v, LoadContext& ctx) {
     std::string name;
     if (!readString(v, ctx, name)) return;
     for (int k = 0; k < KindCount; ++k)
       if (name == kKindNames[k]) {
         // Written straight to the field, so unlike in setKind() no markMoved() follows. An
         // unknown name leaves the kind as it was.
         s.kind_ = static_cast<Kind>(k);
         return;
       }
     contentError(ctx, "unknown primitive \"" + name + "\"; expected box, cylinder, sphere, capsule, wedge or plane");
   })
      .color("color", &Shape::color_)
      .flag("castShadows", &Shape::castShadows_)
      .flag("unlit", &Shape::unlit_)
      .num("glow", &Shape::glow_);
}

namespace {
// Setting an equal value marks nothing, so a setter may be called every frame. A shape without an
// object just takes the value.
template <class T>
void restyle(Shape& s, T& field, T value) {
  if (field == value) return;
  field = value;
  if (s.gameObject) s.gameObject->markMoved();
}
}  // namespace

void Shape::setKind(Kind k) { restyle(*this, kind_, k); }
void Shape::setColor(vec4 c) { restyle(*this, color_, c); }
void Shape::setCastShadows(bool on) { restyle(*this, castShadows_, on); }
void Shape::setUnlit(bool on) { restyle(*this, unlit_, on); }
void Shape::setGlow(float g) { restyle(*this, glow_, g); }
void Shape::setMesh(uint32_t mesh) { restyle(*this, mesh_, mesh); }

namespace {
// Puts each mesh of `m` on the object at its node's path below `top`, making the objects that
// are missing.
void dress(GameObject& top, const LoadedModel& m, const ModelRenderer& how) {
  Scene& scene = *top.scene();
  // Makes the scene's pool the current one until dress() returns; the pool that was current before
  // then comes back.
  PoolScope scope(scene.pool());
  std::vector<GameObject*> at(m.model.nodes.size(), nullptr);  // parents come before children
  for (size_t i = 0; i < m.model.nodes.size(); ++i) {
    const ModelNode& n = m.model.nodes[i];
    // A negative parent means a root node, which hangs on `top`. Any other parent must already
    // have its entry in `at`.
    GameObject* parent = n.parent < 0 ? &top : at[static_cast<size_t>(n.parent)];
    GameObject* o = parent->child(n.name);
    // An object already there keeps its own transform; only one made here takes the node's pose.
    if (!o) {
      o = scene.create(n.name, parent);
      o->transform.setLocalPosition(n.position);
      o->transform.setLocalRotation(n.rotation);
      o->transform.setLocalScale(n.scale);
    }
    at[i] = o;
    if (n.mesh < 0) continue;
    auto* s = o->add<Shape>();
    s->setMesh(m.meshIds[static_cast<size_t>(n.mesh)]);
    s->setColor(vec4(1));
    s->setCastShadows(how.castShadows);
    s->setGlow(how.glow);
  }
}

}  // namespace

void ModelRenderer::describe(Fields<ModelRenderer>& f) {
  f.flag("castShadows", &ModelRenderer::castShadows)
      .num("glow", &ModelRenderer::glow)
      .custom("file", FieldKind::String, [](ModelRenderer& m, const Json& v, LoadContext& ctx) {
        if (!readString(v, ctx, m.file)) return;
        std::string why;
        auto model = MeshLibrary::global().model(contentRoot(ctx), m.file, why);
        if (!model) {
          contentError(ctx, objectPath(ctx) + ": Model: " + why);
          return;
        }
        // The lambda keeps its own copy of the model handle, as the local ends with this reader.
        // castShadows and glow are read when the callback runs, not here.
        deferBuilt(ctx, [model](Component& c) {
          dress(*c.gameObject, *model, static_cast<ModelRenderer&>(c));
          return std::string();
        });
      });
}

void Camera::describe(Fields<Camera>& f) {
  // The viewport is four numbers in a vec4, so it is read with color() like the real colours.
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
  // Once kMaxLines is reached further lines are dropped silently, so a sphere may be drawn in
  // part.
  if (!enabled || lines.size() >= kMaxLines) return;
  lines.push_back({a, b, color});
}

void Gizmos::wireSphere(vec3 c, float r, vec4 color) {
  if (!enabled) return;
  // Three great circles, 24 segments each.
  constexpr int kSeg = 24;
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < kSeg; ++i) {
      // Each segment spans 15 degrees; the last ends at a full turn, which closes the circle. With
      // r = 2 and axis 0 the first runs from (0, 0, 2) to about (0, 0.52, 1.93) off the centre.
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
  r.add<ModelRenderer>("Model");
  r.add<Camera>("Camera");
  r.add<Light>("Light");
  r.add<Text3D>("Text3D");
  r.add<TextureView>("TextureView");
}

}  // namespace iron
