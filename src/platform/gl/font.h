// The game's font baked at start into a signed-distance atlas (stb_truetype), so one small
// texture draws crisp text at every size, with outlines, on screen and in the world.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "iron/math.h"

namespace iron::gl {

struct Glyph {
  vec2 min, max;      // the quad around the pen position, bake pixels, y up
  vec2 uvMin, uvMax;  // in the atlas (v from the top row)
  float advance = 0;  // bake pixels
};

// One glyph quad of a laid-out text, in units of the requested pixel size, y up, relative to the
// centre of the text block.
struct GlyphQuad {
  vec2 min, max;
  vec2 uvMin, uvMax;
};

enum class Align { Left, Center, Right };

class FontAtlas {
 public:
  // Bakes the characters the game uses from a TrueType file's bytes.
  bool build(const std::string& ttf, std::string& error);
  // The atlas as baked by build() from `ttf`, read back from its saved bytes (tools/font_bake
  // writes them beside the font, so that a start does not bake): false, the atlas left empty,
  // when the bytes are not a saved atlas or were baked from another font or by other settings.
  bool load(const std::string& saved, const std::string& ttf);
  // The bytes load() reads back.
  std::string save() const;
  bool ready() const { return !pixels.empty(); }

  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // one byte per texel: 128 on the outline, 8 steps per pixel
  float bakeSize = 48;          // the pixel height glyphs were baked at
  float ascent = 0, descent = 0, lineGap = 0;  // bake pixels
  float sdfPerPixel = 0;        // distance-field units (0..1) per bake pixel

  const Glyph* glyph(uint32_t codepoint) const;
  // Lays out UTF-8 text at `pixelSize`, wrapped at `maxWidth` (0: no wrapping), lines aligned,
  // the block centred on (0, 0). Returns the block's size.
  vec2 layout(std::string_view text, float pixelSize, float maxWidth, Align align, std::vector<GlyphQuad>& out) const;
  float lineHeight(float pixelSize) const { return (ascent - descent + lineGap) * pixelSize / bakeSize; }

 private:
  float advance(uint32_t cp, uint32_t next) const;
  std::string ttf_;
  uint64_t ttfHash_ = 0;  // of the font the atlas was baked from
  std::unordered_map<uint32_t, Glyph> glyphs_;
  std::unordered_map<uint64_t, float> kerning_;
};

// The next code point of UTF-8 text (U+FFFD for a bad sequence).
uint32_t nextCodepoint(std::string_view s, size_t& i);

}  // namespace iron::gl
