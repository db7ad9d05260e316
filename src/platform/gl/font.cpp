#include "platform/gl/font.h"

#include <algorithm>
#include <cmath>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace iron::gl {

namespace {

constexpr int kPadding = 6;          // texels of distance field around each glyph
constexpr int kOnEdge = 128;
constexpr float kPerPixel = 21.0f;   // distance-field steps per pixel (about 128 / kPadding)

std::vector<uint32_t> gameCharacters() {
  std::vector<uint32_t> cps;
  for (uint32_t c = 32; c < 127; ++c) cps.push_back(c);
  for (uint32_t c = 160; c < 256; ++c) cps.push_back(c);
  // Dashes, quotes, ellipsis, bullet, arrows, play marks, star and cog.
  for (uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u, 0x2022u, 0x2190u, 0x2191u,
                     0x2192u, 0x2193u, 0x25B2u, 0x25B6u, 0x25BCu, 0x25C0u, 0x2605u, 0x2699u, 0x2713u, 0x2715u})
    cps.push_back(c);
  return cps;
}

}  // namespace

uint32_t nextCodepoint(std::string_view s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i++);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return 0xFFFD;
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= s.size() || (b(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i++) & 0x3F);
  }
  return cp;
}

bool FontAtlas::build(const std::string& ttf, std::string& error) {
  ttf_ = ttf;
  stbtt_fontinfo info;
  const auto* data = reinterpret_cast<const unsigned char*>(ttf_.data());
  if (ttf_.size() < 12 || !stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) {
    error = "not a TrueType font";
    return false;
  }
  const float scale = stbtt_ScaleForPixelHeight(&info, bakeSize);
  int asc, desc, gap;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  ascent = static_cast<float>(asc) * scale;
  descent = static_cast<float>(desc) * scale;
  lineGap = static_cast<float>(gap) * scale;
  sdfPerPixel = kPerPixel / 255.0f;

  struct Baked {
    uint32_t cp;
    int w, h, xoff, yoff;
    unsigned char* sdf;
    float advance;
  };
  std::vector<Baked> baked;
  const std::vector<uint32_t> cps = gameCharacters();
  for (uint32_t cp : cps) {
    const int gi = stbtt_FindGlyphIndex(&info, static_cast<int>(cp));
    if (gi == 0 && cp != ' ') continue;
    int adv, lsb;
    stbtt_GetGlyphHMetrics(&info, gi, &adv, &lsb);
    Baked b{cp, 0, 0, 0, 0, nullptr, static_cast<float>(adv) * scale};
    b.sdf = stbtt_GetGlyphSDF(&info, scale, gi, kPadding, kOnEdge, kPerPixel, &b.w, &b.h, &b.xoff, &b.yoff);
    baked.push_back(b);
  }
  // Shelf packing into rows of a 1024-wide atlas, tallest first.
  std::vector<size_t> order(baked.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return baked[a].h > baked[b].h; });
  width = 1024;
  int x = 1, y = 1, rowH = 0;
  std::vector<std::pair<int, int>> at(baked.size());
  for (size_t i : order) {
    const Baked& b = baked[i];
    if (x + b.w + 1 > width) {
      x = 1;
      y += rowH + 1;
      rowH = 0;
    }
    at[i] = {x, y};
    x += b.w + 1;
    rowH = std::max(rowH, b.h);
  }
  height = y + rowH + 1;
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (size_t i = 0; i < baked.size(); ++i) {
    const Baked& b = baked[i];
    Glyph g;
    g.advance = b.advance;
    if (b.sdf) {
      for (int row = 0; row < b.h; ++row)
        std::copy_n(b.sdf + row * b.w, b.w,
                    pixels.begin() + (static_cast<ptrdiff_t>(at[i].second + row) * width + at[i].first));
      // stb's offsets are from the pen, y down; ours are y up.
      g.min = {static_cast<float>(b.xoff), -static_cast<float>(b.yoff + b.h)};
      g.max = {static_cast<float>(b.xoff + b.w), -static_cast<float>(b.yoff)};
      g.uvMin = {static_cast<float>(at[i].first) / static_cast<float>(width),
                 static_cast<float>(at[i].second + b.h) / static_cast<float>(height)};
      g.uvMax = {static_cast<float>(at[i].first + b.w) / static_cast<float>(width),
                 static_cast<float>(at[i].second) / static_cast<float>(height)};
      stbtt_FreeSDF(b.sdf, nullptr);
    }
    glyphs_[b.cp] = g;
  }
  // Kerning of every pair of the basic letters, looked up once here.
  for (uint32_t a = 32; a < 127; ++a)
    for (uint32_t c = 32; c < 127; ++c) {
      const int k = stbtt_GetCodepointKernAdvance(&info, static_cast<int>(a), static_cast<int>(c));
      if (k) kerning_[(uint64_t(a) << 32) | c] = static_cast<float>(k) * scale;
    }
  return true;
}

const Glyph* FontAtlas::glyph(uint32_t cp) const {
  auto it = glyphs_.find(cp);
  if (it != glyphs_.end()) return &it->second;
  it = glyphs_.find('?');
  return it == glyphs_.end() ? nullptr : &it->second;
}

float FontAtlas::advance(uint32_t cp, uint32_t next) const {
  const Glyph* g = glyph(cp);
  float a = g ? g->advance : 0;
  if (next) {
    auto it = kerning_.find((uint64_t(cp) << 32) | next);
    if (it != kerning_.end()) a += it->second;
  }
  return a;
}

vec2 FontAtlas::layout(std::string_view text, float pixelSize, float maxWidth, Align align,
                       std::vector<GlyphQuad>& out) const {
  if (!ready() || pixelSize <= 0) return {0, 0};
  const float k = pixelSize / bakeSize;
  const float wrapAt = maxWidth > 0 ? maxWidth / k : 0;  // in bake pixels
  std::vector<uint32_t> cps;
  for (size_t i = 0; i < text.size();) cps.push_back(nextCodepoint(text, i));

  // Break into lines: at newlines, and before a word that would pass the wrap width.
  struct Line {
    size_t begin, end;
    float width;
  };
  std::vector<Line> lines;
  size_t start = 0;
  while (start <= cps.size()) {
    float w = 0;
    size_t i = start, lastSpace = SIZE_MAX;
    float widthAtSpace = 0;
    for (; i < cps.size() && cps[i] != '\n'; ++i) {
      const float a = advance(cps[i], i + 1 < cps.size() ? cps[i + 1] : 0);
      if (cps[i] == ' ') {
        lastSpace = i;
        widthAtSpace = w;
      }
      if (wrapAt > 0 && w + a > wrapAt && lastSpace != SIZE_MAX && cps[i] != ' ') {
        i = lastSpace;
        w = widthAtSpace;
        break;
      }
      w += a;
    }
    lines.push_back({start, i, w});
    if (i >= cps.size()) break;
    start = i + 1;  // past the newline or the space
  }

  const float lineH = ascent - descent + lineGap;
  const float blockH = lineH * static_cast<float>(lines.size()) - lineGap;
  float blockW = 0;
  for (auto& l : lines) blockW = std::max(blockW, l.width);
  float baseline = blockH * 0.5f - ascent;
  for (const Line& l : lines) {
    float pen = align == Align::Left ? -blockW * 0.5f : align == Align::Right ? blockW * 0.5f - l.width : -l.width * 0.5f;
    for (size_t i = l.begin; i < l.end; ++i) {
      const Glyph* g = glyph(cps[i]);
      if (g && g->max.x > g->min.x && cps[i] != ' ')
        out.push_back({(vec2{pen, baseline} + g->min) * k, (vec2{pen, baseline} + g->max) * k, g->uvMin, g->uvMax});
      pen += advance(cps[i], i + 1 < l.end ? cps[i + 1] : 0);
    }
    baseline -= lineH;
  }
  return vec2{blockW, blockH} * k;
}

}  // namespace iron::gl
