// The see-through things drawn over a view's meshes (particles, 3D text) and the debug lines.
#include <algorithm>
#include <cstddef>

#include "platform/gl/passes.h"

namespace iron::gl {

// --- particles ----------------------------------------------------------------------------------

bool ParticlePass::create(Device& d, std::string& error) {
  // A failed compile returns before any buffer or vertex array is made, so a false result leaves
  // none of these to free.
  if (!d.compile(program_, kParticleShader, error)) return false;
  auto& gl = d.gl;
  // Two triangles forming a unit square centred on the origin: six corners of two floats each,
  // hence the 6 vertices per instance in draw().
  const float quad[12] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
  gl.GenBuffers(1, &quadVbo_);
  gl.BindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  d.makeStream(stream_);
  gl.BindVertexArray(stream_.vao);
  // Only the corners, which advance per vertex, are set here. Attributes 1 and 2 advance per
  // particle and start at a different byte for each range, so draw() sets them.
  d.attrs(quadVbo_, 2 * sizeof(float), {{0, 2, 0}}, 0);
  gl.BindVertexArray(0);
  return true;
}

void ParticlePass::destroy(Device& d) {
  d.drop(program_);
  // The name is zeroed together with the delete, so a second destroy() does nothing.
  if (quadVbo_) d.gl.DeleteBuffers(1, &quadVbo_), quadVbo_ = 0;
  d.dropStream(stream_);
}

void ParticlePass::upload(Device& d, const DrawList& list) {
  // All particles of the frame go up at once and draw() picks its part by range, so this must run
  // first. With no particles the stream keeps its old contents, and only ranges with a count of 0
  // make sense.
  if (!list.particles.empty()) d.upload(stream_, list.particles.data(), list.particles.size() * sizeof(ParticleDraw));
}

void ParticlePass::draw(Device& d, const DrawList& list, const ViewDraw& v, ParticleRange range, bool glow) {
  if (range.count == 0) return;
  auto& gl = d.gl;
  gl.UseProgram(program_.id);
  d.setMat(program_, "uViewProj", v.viewProj);
  d.set3(program_, "uCamRight", v.right);
  d.set3(program_, "uCamUp", v.up);
  d.setFog(program_, list.fog, v);
  gl.BindVertexArray(stream_.vao);
  // The draw call has no parameter for a first instance, so the range is chosen by shifting the
  // attribute pointers: a range that starts at particle 10 begins 10 * sizeof(ParticleDraw) bytes
  // into the stream.
  d.attrs(stream_.vbo, sizeof(ParticleDraw),
          {{1, 4, offsetof(ParticleDraw, centerSize)}, {2, 4, offsetof(ParticleDraw, color)}}, 1,
          range.first * sizeof(ParticleDraw));
  // Glow adds light to what is behind it: a colour of 0.5 at alpha 0.5 over 0.4 gives 0.65. A sum
  // does not depend on draw order. Without the depth test it also shows through solid things.
  if (glow) {
    gl.Disable(GL_DEPTH_TEST);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  gl.DrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(range.count));
  ++d.drawCalls;
  // Puts back the blending and depth test that MeshPass::drawView() leaves on, since
  // TextPass::draw() sets neither and would otherwise inherit the glow state.
  if (glow) {
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl.Enable(GL_DEPTH_TEST);
  }
}

// --- 3D text ------------------------------------------------------------------------------------

bool TextPass::create(Device& d, std::string& error) {
  if (!d.compile(program_, kText3DShader, error)) return false;
  d.makeStream(stream_);
  d.gl.BindVertexArray(stream_.vao);
  // The layout is recorded once in the vertex array, and draw() only binds it again. The two
  // colours are normalized bytes, so 255 reaches the shader as 1.0.
  d.attrs(stream_.vbo, sizeof(Vertex),
          {{0, 3, offsetof(Vertex, pos)},
           {1, 2, offsetof(Vertex, uv)},
           {2, 4, offsetof(Vertex, color), GL_UNSIGNED_BYTE, true},
           {3, 4, offsetof(Vertex, outline), GL_UNSIGNED_BYTE, true}},
          0);
  d.gl.BindVertexArray(0);
  return true;
}

void TextPass::destroy(Device& d) {
  d.drop(program_);
  d.dropStream(stream_);
}

// Builds camera-facing quads for all texts and draws them in one call. The corners follow the
// view's right and up axes, so the vertices are made again for each view. Blending and depth state
// are taken as they stand.
void TextPass::draw(Device& d, const DrawList& list, const ViewDraw& v) {
  const FontAtlas& font = d.font;
  if (list.texts.empty() || !font.ready()) return;
  data_.clear();
  // The line height at pixel size 1. Dividing by it makes t.size the height of a whole line: with
  // 1.1 here, a size of 2.2 asks layout() for pixel size 2.
  const float lineUnits = font.lineHeight(1.0f);
  for (const TextDraw& t : list.texts) {
    if (lineUnits <= 0 || t.size <= 0) continue;
    glyphs_.clear();
    font.layout(*t.text, t.size / lineUnits, 0, Align::Center, glyphs_);
    const uint8_t col[4] = {byte(t.color.r), byte(t.color.g), byte(t.color.b), byte(t.color.a)};
    const uint8_t out[4] = {byte(t.outline.r), byte(t.outline.g), byte(t.outline.b), byte(t.outline.a)};
    for (const auto& q : glyphs_) {
      auto vert = [&](float x, float y, float u, float w) {
        const vec3 p = t.at + v.right * x + v.up * y;
        data_.push_back({{p.x, p.y, p.z}, {u, w}, {col[0], col[1], col[2], col[3]}, {out[0], out[1], out[2], out[3]}});
      };
      vert(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
      vert(q.max.x, q.min.y, q.uvMax.x, q.uvMin.y);
      vert(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
      vert(q.min.x, q.min.y, q.uvMin.x, q.uvMin.y);
      vert(q.max.x, q.max.y, q.uvMax.x, q.uvMax.y);
      vert(q.min.x, q.max.y, q.uvMin.x, q.uvMax.y);
    }
  }
  // Texts that are blank or have no size give no vertices, even with a ready font.
  if (data_.empty()) return;
  auto& gl = d.gl;
  d.upload(stream_, data_.data(), data_.size() * sizeof(Vertex));
  gl.UseProgram(program_.id);
  d.setMat(program_, "uViewProj", v.viewProj);
  // The outline reaches 2.5 bake pixels out from the glyph's edge.
  gl.Uniform1f(d.loc(program_, "uOutlineWidth"), std::min(0.45f, font.sdfPerPixel * 2.5f));
  d.setFog(program_, list.fog, v);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, d.fontTex);
  // The sampler takes the texture unit's number, 0 for GL_TEXTURE0, not the texture's name.
  gl.Uniform1i(d.loc(program_, "uFont"), 0);
  gl.BindVertexArray(stream_.vao);
  gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(data_.size()));
  ++d.drawCalls;
}

// --- debug lines --------------------------------------------------------------------------------

bool LinePass::create(Device& d, std::string& error) {
  if (!d.compile(program_, kLineShader, error)) return false;
  d.makeStream(stream_);
  d.gl.BindVertexArray(stream_.vao);
  d.attrs(stream_.vbo, sizeof(LineVertex), {{0, 3, offsetof(LineVertex, pos)}, {1, 4, offsetof(LineVertex, color)}}, 0);
  d.gl.BindVertexArray(0);
  return true;
}

void LinePass::destroy(Device& d) {
  d.drop(program_);
  d.dropStream(stream_);
}

void LinePass::draw(Device& d, const DrawList& list, const ViewDraw& v) {
  if (list.lines.empty()) return;
  auto& gl = d.gl;
  d.upload(stream_, list.lines.data(), list.lines.size() * sizeof(LineVertex));
  // Lines show through everything. The depth test stays off afterwards, so whatever draws next
  // must turn it on itself, as MeshPass::drawView() does.
  gl.Disable(GL_DEPTH_TEST);
  gl.Enable(GL_BLEND);
  gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.UseProgram(program_.id);
  d.setMat(program_, "uViewProj", v.viewProj);
  gl.BindVertexArray(stream_.vao);
  // The count is in vertices: each two in a row make one line, and an odd one at the end draws
  // nothing.
  gl.DrawArrays(GL_LINES, 0, static_cast<GLsizei>(list.lines.size()));
  ++d.drawCalls;
}

}  // namespace iron::gl
