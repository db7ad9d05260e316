// What is drawn in the screen's pixels: the tilt-shift blur, the scaled 3D view's copy and the
// screen elements.
#include <algorithm>
#include <cstddef>

#include "platform/gl/passes.h"

namespace iron::gl {

// glClear ignores the viewport but obeys the scissor box and the depth mask. The scissor therefore
// confines the clear to this view's rectangle, and depth writes must be on first or the old depth
// would stay. Afterwards the scissor test is off and depth writes are still on, ready for the
// view's meshes.
void clearView(Device& d, const ViewDraw& v, int x, int y, int w, int h) {
  auto& gl = d.gl;
  gl.Enable(GL_SCISSOR_TEST);
  gl.Scissor(x, y, w, h);
  gl.DepthMask(GL_TRUE);
  if (v.clear) {
    gl.ClearColor(v.clearColor.r, v.clearColor.g, v.clearColor.b, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    gl.Clear(GL_DEPTH_BUFFER_BIT);
  }
  gl.Disable(GL_SCISSOR_TEST);
}

// --- blur ---------------------------------------------------------------------------------------

bool BlurPass::create(Device& d, std::string& error) {
  if (!d.compile(program_, kBlurShader, error)) return false;
  // A core profile context refuses to draw without a vertex array bound, even when the shader
  // reads no attributes.
  d.gl.GenVertexArrays(1, &emptyVao_);
  return true;
}

void BlurPass::destroy(Device& d) {
  d.drop(program_);
  // Zeroing the name makes a second destroy() skip the deletion.
  if (emptyVao_) d.gl.DeleteVertexArrays(1, &emptyVao_), emptyVao_ = 0;
  d.freeTarget(scene_);
  d.freeTarget(temp_);
  d.freeTarget(scaled_);
}

// One pass of the blur, along `step`, which is the size of one texel in texture coordinates. It
// reads `from` and writes `to`, which must not be the same target. Depth testing and blending are
// left off and `to` stays bound, so whatever draws next sets its own state.
void BlurPass::blur(Device& d, const RenderTarget& from, GLuint to, int x, int y, int w, int h, vec2 step, float pixels,
                    float band) {
  auto& gl = d.gl;
  gl.BindFramebuffer(GL_FRAMEBUFFER, to);
  gl.Viewport(x, y, w, h);
  gl.Disable(GL_DEPTH_TEST);
  gl.Disable(GL_BLEND);
  gl.UseProgram(program_.id);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, from.color);
  gl.Uniform1i(d.loc(program_, "uImage"), 0);
  gl.Uniform2f(d.loc(program_, "uStep"), step.x, step.y);
  gl.Uniform1f(d.loc(program_, "uBlur"), pixels);
  gl.Uniform1f(d.loc(program_, "uBand"), band);
  gl.BindVertexArray(emptyVao_);
  // The vertex shader works out a single covering triangle from the vertex number, so there is no
  // buffer to fill.
  gl.DrawArrays(GL_TRIANGLES, 0, 3);
  ++d.drawCalls;
}

void BlurPass::beginTiltShift(Device& d, const ViewDraw& v) {
  auto& gl = d.gl;
  d.makeTarget(scene_, v.width, v.height, true);
  d.makeTarget(temp_, v.width, v.height, false);
  gl.BindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  gl.Viewport(0, 0, v.width, v.height);
  // Only the read binding moves to the screen, so the blit still writes into scene_; the bind
  // after it points both back at scene_. The copied colour survives clearView() because a view
  // that does not clear wipes only its depth.
  if (!v.clear) {
    // Start from what the screen shows there.
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(d.screenFbo));
    gl.BlitFramebuffer(v.x, v.y, v.x + v.width, v.y + v.height, 0, 0, v.width, v.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  }
  clearView(d, v, 0, 0, v.width, v.height);
}

// Blurring across and then down gives a two-dimensional blur for the price of two short rows of
// taps. The result of the first pass waits in temp_, since a target cannot be read while it is
// drawn to. For example, a blur of 4 on a view 1080 high becomes 4 * 1080 / 720 = 6 pixels.
void BlurPass::endTiltShift(Device& d, const ViewDraw& v) {
  // The blur is given in pixels at 720 lines.
  const float pixels = v.tiltShiftBlur * static_cast<float>(v.height) / 720.0f;
  blur(d, scene_, temp_.fbo, 0, 0, v.width, v.height, {1.0f / static_cast<float>(v.width), 0}, pixels, v.tiltShiftBand);
  blur(d, temp_, static_cast<GLuint>(d.screenFbo), v.x, v.y, v.width, v.height, {0, 1.0f / static_cast<float>(v.height)},
       pixels, v.tiltShiftBand);
}

// Redirecting screenFbo lets the screen pass and the tilt-shift draw into scaled_ without knowing
// about it. The old value is overwritten here, so the caller must save it first and hand it to
// endScaled().
void BlurPass::beginScaled(Device& d, int w, int h) {
  d.makeTarget(scaled_, w, h, true);
  d.screenFbo = static_cast<GLint>(scaled_.fbo);
}

void BlurPass::endScaled(Device& d, GLint screen, int fullW, int fullH) {
  // The blur with no blur is a plain, filtered copy.
  d.screenFbo = screen;
  blur(d, scaled_, static_cast<GLuint>(screen), 0, 0, fullW, fullH, {0, 0}, 0, 0);
}

// --- screen elements ----------------------------------------------------------------------------

bool UiPass::create(Device& d, std::string& error) {
  if (!d.compile(program_, kUiShader, error)) return false;
  d.makeStream(stream_);
  d.gl.BindVertexArray(stream_.vao);
  d.attrs(stream_.vbo, sizeof(Vertex),
          {{0, 2, offsetof(Vertex, pos)},
           {1, 2, offsetof(Vertex, local)},
           {2, 2, offsetof(Vertex, half)},
           {3, 4, offsetof(Vertex, params)},
           {4, 2, offsetof(Vertex, uv)},
           {5, 4, offsetof(Vertex, color), GL_UNSIGNED_BYTE, true}},
          0);
  d.gl.BindVertexArray(0);
  return true;
}

void UiPass::destroy(Device& d) {
  d.drop(program_);
  d.dropStream(stream_);
}

// Adds two triangles. Each vertex carries its offset from the centre and the half size, from which
// the shader measures the distance to the rounded edge in pixels. A rectangle from (10, 20) to
// (30, 30) has half size (10, 5), and its first corner gets the offset (-10, -5).
void UiPass::quad(const Rect& r, vec4 color, float radius, float mode, float fillEdge, float ring, vec2 uvMin, vec2 uvMax) {
  const vec2 c = r.center(), half = r.size() * 0.5f;
  const uint8_t col[4] = {byte(color.r), byte(color.g), byte(color.b), byte(color.a)};
  auto v = [&](float x, float y, float u, float w) {
    data_.push_back({{x, y}, {x - c.x, y - c.y}, {half.x, half.y}, {radius, mode, fillEdge, ring}, {u, w},
                     {col[0], col[1], col[2], col[3]}});
  };
  v(r.min.x, r.min.y, uvMin.x, uvMin.y);
  v(r.max.x, r.min.y, uvMax.x, uvMin.y);
  v(r.max.x, r.max.y, uvMax.x, uvMax.y);
  v(r.min.x, r.min.y, uvMin.x, uvMin.y);
  v(r.max.x, r.max.y, uvMax.x, uvMax.y);
  v(r.min.x, r.max.y, uvMin.x, uvMax.y);
}

// Starts a batch that draws with `tex` as the camera texture, unless the last one does.
void UiPass::texture(GLuint tex) {
  const GLint at = static_cast<GLint>(data_.size());
  if (!batches_.empty() && batches_.back().texture == tex) return;
  // The last batch has no vertices yet, so it is given the new texture instead of leaving an empty
  // batch behind. Counts stay 0 until draw() fills them in.
  if (!batches_.empty() && batches_.back().first == at) batches_.back().texture = tex;
  else batches_.push_back({at, 0, tex});
}

void UiPass::draw(Device& d, const DrawList& list, int w, int h) {
  // The shader's modes: 0 a shape, 1 a ring, 2 a glyph, 3 a camera's texture.
  data_.clear();
  batches_.clear();
  texture(d.whiteTex);
  for (const UiDraw& u : list.ui) {
    switch (u.kind) {
      case UiDraw::Fill: quad(u.rect, u.color, u.radius, 0, u.fillEdge, 0); break;
      case UiDraw::Ring: quad(u.rect, u.color, u.radius, 1, u.fillEdge, u.ring); break;
      case UiDraw::Texture: {
        auto it = d.targets.find(*u.texture);
        // No camera has drawn into a texture of that name, so the element is left out.
        if (it == d.targets.end()) break;
        texture(it->second.color);
        quad(u.rect, u.color, u.radius, 3, u.fillEdge, 0);
        texture(d.whiteTex);
        break;
      }
      case UiDraw::Label: {
        if (!d.font.ready()) break;
        glyphs_.clear();
        const Text& tx = *u.text;
        const Align align = tx.align == "left" ? Align::Left : tx.align == "right" ? Align::Right : Align::Center;
        const vec2 block = d.font.layout(tx.text, u.fontPixels, u.rect.size().x, align, glyphs_);
        // Aligned inside the element, centred vertically.
        vec2 origin = u.rect.center();
        // The glyph quads are placed around the middle of the text block, so the origin is that
        // middle. In an element from x = 100 to 300, a block 80 wide gets its origin at 140 when
        // left-aligned and at 260 when right-aligned.
        if (align == Align::Left) origin.x = u.rect.min.x + block.x * 0.5f;
        if (align == Align::Right) origin.x = u.rect.max.x - block.x * 0.5f;
        for (const auto& q : glyphs_) quad({origin + q.min, origin + q.max}, u.color, 0, 2, u.fillEdge, 0, q.uvMin, q.uvMax);
        break;
      }
    }
  }
  // The last batch runs to the end of the data and each earlier one to the start of the next.
  // Starts of 0, 12 and 18 with 30 vertices give counts of 12, 6 and 12.
  if (!batches_.empty()) batches_.back().count = static_cast<GLint>(data_.size()) - batches_.back().first;
  for (size_t i = 0; i + 1 < batches_.size(); ++i) batches_[i].count = batches_[i + 1].first - batches_[i].first;
  if (data_.empty()) return;

  auto& gl = d.gl;
  d.upload(stream_, data_.data(), data_.size() * sizeof(Vertex));
  gl.Viewport(0, 0, w, h);
  gl.Disable(GL_SCISSOR_TEST);
  // Without a depth test the order of the list decides what lies on top, which is why batches are
  // drawn in order and not sorted by texture.
  gl.Disable(GL_DEPTH_TEST);
  gl.Enable(GL_BLEND);
  // Alpha uses a source factor of ONE so that an opaque target stays opaque: 0.5 drawn over 1
  // gives 0.5 + 1 * 0.5 = 1.
  gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.UseProgram(program_.id);
  gl.Uniform2f(d.loc(program_, "uScreen"), static_cast<float>(w), static_cast<float>(h));
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, d.fontTex ? d.fontTex : d.whiteTex);
  gl.Uniform1i(d.loc(program_, "uFont"), 0);
  gl.Uniform1i(d.loc(program_, "uView"), 1);
  gl.BindVertexArray(stream_.vao);
  for (const Batch& b : batches_) {
    // A texture element at the end of the list leaves an empty batch for the white texture behind
    // it.
    if (b.count <= 0) continue;
    gl.ActiveTexture(GL_TEXTURE1);
    gl.BindTexture(GL_TEXTURE_2D, b.texture);
    gl.DrawArrays(GL_TRIANGLES, b.first, b.count);
    ++d.drawCalls;
  }
  // Leaves unit 0 active, so a later texture bind that does not choose a unit does not land on
  // unit 1.
  gl.ActiveTexture(GL_TEXTURE0);
}

}  // namespace iron::gl
