/*
 * Draws the sun's shadow map and a view's solid and see-through meshes, as instances of meshes
 * that share one static vertex buffer. After create(), a frame calls upload() first, since both
 * drawing steps read the instance buffer it fills. drawShadow() comes before drawView(), which
 * samples the depth texture. Both go through drawRange() with the same vertex array, and
 * drawView() leaves blending on and depth writes off for the effects drawn after it.
 */
#include <algorithm>
#include <cstddef>

#include "platform/gl/meshes.h"
#include "platform/gl/passes.h"
#include "platform/mesh_library.h"

namespace iron::gl {

bool MeshPass::create(Device& d, std::string& error) {
  if (!d.compile(scene_, kSceneShader, error) || !d.compile(shadow_, kShadowShader, error)) return false;
  auto& gl = d.gl;
  gl.GenBuffers(1, &meshVbo_);
  gl.GenBuffers(1, &instanceVbo_);
  gl.GenVertexArrays(1, &vao_);
  instanceCap_ = 0;
  // Emptied so that uploadMeshes() fills the new buffer. With the old table from before a
  // destroy(), it would see a matching count and return early.
  meshFirst_.clear();
  meshCount_.clear();
  uploadMeshes(d);

  // No real size is 0, so makeShadowMap() cannot take its early return here.
  shadowSize_ = 0;
  return makeShadowMap(d, kShadowSize, error);
}

// Goes by the longer side: 1920 by 1080 gets the full size, 1024 by 768 the half, as 1024 itself
// is not above the limit.
int MeshPass::shadowSizeFor(int width, int height) { return std::max(width, height) > 1024 ? kShadowSize : kShadowSize / 2; }

// The shadow map at `size` texels square (made again when the size changes).
bool MeshPass::makeShadowMap(Device& d, int size, std::string& error) {
  if (size == shadowSize_) return true;
  auto& gl = d.gl;
  if (shadowFbo_) gl.DeleteFramebuffers(1, &shadowFbo_);
  d.dropTexture(shadowTex_);
  shadowSize_ = size;
  gl.GenFramebuffers(1, &shadowFbo_);
  gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  shadowTex_ = d.makeTexture(GL_DEPTH_COMPONENT24, size, size, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr, GL_LINEAR);
  // Makes sampling return the result of a depth comparison instead of the depth. These calls act
  // on the bound texture, so they rely on makeTexture() leaving the new one bound.
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  // There is no colour attachment, so drawing and reading of colour are switched off; otherwise
  // the framebuffer could count as incomplete.
  const GLenum none = GL_NONE;
  gl.DrawBuffers(1, &none);
  gl.ReadBuffer(GL_NONE);
  const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  // The screen's framebuffer is not number 0 on every platform, so the device's own is bound
  // again.
  gl.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(d.screenFbo));
  if (!complete) error = "the shadow map cannot be drawn into";
  return complete;
}

// Every mesh in one buffer, by mesh number: the primitives, then the models' meshes. Made again
// when models brought meshes it does not hold yet (as scenes load).
void MeshPass::uploadMeshes(Device& d) {
  const MeshLibrary& lib = MeshLibrary::global();
  // Only the count is compared, which is enough while meshes are added and never replaced under
  // their number.
  if (!meshFirst_.empty() && meshFirst_.size() == lib.meshCount()) return;
  std::vector<MeshVertex> mesh;
  meshFirst_.assign(lib.meshCount(), 0);
  meshCount_.assign(lib.meshCount(), 0);
  for (MeshId k = 0; k < lib.meshCount(); ++k) {
    // Firsts and counts are in vertices, as the draw call wants them: meshes of 36 and 60 vertices
    // start at 0 and 36.
    meshFirst_[k] = static_cast<GLint>(mesh.size());
    // The lowest mesh numbers are the Shape::Kind values themselves, so the two numberings must
    // stay in step.
    if (k < kPrimitiveMeshes) {
      auto m = buildPrimitive(static_cast<Shape::Kind>(k));
      mesh.insert(mesh.end(), m.begin(), m.end());
    } else {
      appendModelMesh(mesh, *lib.mesh(k));
    }
    meshCount_[k] = static_cast<GLint>(mesh.size()) - meshFirst_[k];
  }
  auto& gl = d.gl;
  gl.BindVertexArray(vao_);
  gl.BindBuffer(GL_ARRAY_BUFFER, meshVbo_);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.size() * sizeof(MeshVertex)), mesh.data(), GL_STATIC_DRAW);
  // Locations 2 to 7 are left free for the instance data that drawRange() sets.
  d.attrs(meshVbo_, sizeof(MeshVertex),
          {{0, 3, offsetof(MeshVertex, position)},
           {1, 3, offsetof(MeshVertex, normal)},
           {8, 4, offsetof(MeshVertex, color), GL_UNSIGNED_BYTE, true}},
          0);
  gl.BindVertexArray(0);
}

void MeshPass::destroy(Device& d) {
  d.drop(scene_);
  d.drop(shadow_);
  for (GLuint* b : {&meshVbo_, &instanceVbo_})
    if (*b) d.gl.DeleteBuffers(1, b), *b = 0;
  if (vao_) d.gl.DeleteVertexArrays(1, &vao_), vao_ = 0;
  d.dropTexture(shadowTex_);
  if (shadowFbo_) d.gl.DeleteFramebuffers(1, &shadowFbo_), shadowFbo_ = 0;
}

void MeshPass::upload(Device& d, const DrawList& list) {
  uploadMeshes(d);
  // A fresh buffer each frame, so the driver never waits for the last frame's draws.
  auto& gl = d.gl;
  gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const size_t bytes = list.instances.size() * sizeof(DrawInstance);
  // The size only grows: after a frame of 300 instances, one of 200 still asks for room for 300.
  instanceCap_ = std::max(bytes, instanceCap_);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceCap_), nullptr, GL_STREAM_DRAW);
  if (bytes) gl.BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.instances.data());
}

// Expects the caller to have bound vao_ and a program.
void MeshPass::drawRange(Device& d, const DrawRange& r) {
  // A mesh number beyond the uploaded tables is skipped, not looked up.
  if (r.count == 0 || r.mesh >= meshFirst_.size()) return;
  // A matrix attribute takes four locations of 16 bytes each. The range's start goes in as a byte
  // offset, so the pointers are set anew for each range.
  d.attrs(instanceVbo_, sizeof(DrawInstance),
          {{2, 4, offsetof(DrawInstance, world)},
           {3, 4, offsetof(DrawInstance, world) + 16},
           {4, 4, offsetof(DrawInstance, world) + 32},
           {5, 4, offsetof(DrawInstance, world) + 48},
           {6, 4, offsetof(DrawInstance, color)},
           {7, 4, offsetof(DrawInstance, params)}},
          1, r.first * sizeof(DrawInstance));
  d.gl.DrawArraysInstanced(GL_TRIANGLES, meshFirst_[r.mesh], meshCount_[r.mesh], static_cast<GLsizei>(r.count));
  ++d.drawCalls;
}

// Leaves the shadow framebuffer bound and the viewport at the map's size, so the caller must set
// the view's target before drawView().
void MeshPass::drawShadow(Device& d, const DrawList& list, int size) {
  auto& gl = d.gl;
  std::string error;
  if (!makeShadowMap(d, size, error)) return;  // a map the driver will not draw into stays empty
  gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl.Viewport(0, 0, shadowSize_, shadowSize_);
  // The scissor box and the depth mask both apply to clearing. The mask is still off after an
  // earlier drawView(), and the map would then keep its old depths.
  gl.Disable(GL_SCISSOR_TEST);
  gl.DepthMask(GL_TRUE);
  gl.Clear(GL_DEPTH_BUFFER_BIT);
  gl.Enable(GL_DEPTH_TEST);
  gl.Enable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depths a little away from the light, more on steep slopes, so that lit
  // surfaces do not shadow themselves.
  gl.PolygonOffset(1.5f, 2.0f);
  gl.Disable(GL_BLEND);
  gl.UseProgram(shadow_.id);
  d.setMat(shadow_, "uViewProj", list.sun.lightViewProj);
  gl.BindVertexArray(vao_);
  for (const DrawRange& r : list.sun.casters) drawRange(d, r);
  gl.Disable(GL_POLYGON_OFFSET_FILL);
}

void MeshPass::drawView(Device& d, const DrawList& list, const ViewDraw& v) {
  auto& gl = d.gl;
  const SunDraw& sun = list.sun;
  // All state is set again here, because earlier passes leave the depth test or depth writes off.
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.DepthMask(GL_TRUE);
  gl.Disable(GL_BLEND);
  gl.UseProgram(scene_.id);
  d.setMat(scene_, "uViewProj", v.viewProj);
  d.setMat(scene_, "uShadowMatrix", sun.shadowMatrix);
  d.set3(scene_, "uLightDir", sun.direction);
  d.set3(scene_, "uLightColor", sun.color);
  d.set3(scene_, "uAmbient", sun.ambient);
  gl.Uniform1f(d.loc(scene_, "uShadowOn"), sun.shadows && v.shadows ? 1.0f : 0.0f);
  gl.Uniform1f(d.loc(scene_, "uShadowStrength"), clamp01(sun.shadowStrength));
  // The step from one shadow texel to the next in texture coordinates, about 0.00098 for a map of
  // 1024.
  gl.Uniform2f(d.loc(scene_, "uShadowTexel"), 1.0f / static_cast<float>(shadowSize_), 1.0f / static_cast<float>(shadowSize_));
  d.setFog(scene_, list.fog, v);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, shadowTex_);
  gl.Uniform1i(d.loc(scene_, "uShadowMap"), 0);
  gl.BindVertexArray(vao_);
  for (const DrawRange& r : v.opaque) drawRange(d, r);

  // See-through things: blended over the solid world, not hiding each other.
  gl.Enable(GL_BLEND);
  gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.DepthMask(GL_FALSE);
  // Still tested against the solid depths. Blending depends on order and nothing is sorted here,
  // so the ranges are drawn just as the list gives them.
  for (const DrawRange& r : v.transparent) drawRange(d, r);
}

}  // namespace iron::gl
