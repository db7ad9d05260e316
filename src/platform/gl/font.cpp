/*
 * Bakes a TrueType font into a signed-distance atlas with glyph metrics and kerning, packs that
 * into bytes and back, and lays out text as textured quads. Either build() or load() has to fill
 * the atlas first; until then layout() gives an empty result. A hash over the font and the bake
 * settings ties saved bytes to their source, so load() can refuse stale ones. Metrics stay in
 * pixels of the bake size throughout, and layout() scales them to the requested size only as it
 * writes its results.
 */
#include "platform/gl/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb_truetype.h>

namespace iron::gl {

namespace {

constexpr int kPadding = 6;          // texels of distance field around each glyph
// The field's value on the outline, higher inside and lower outside. At the rim of the padding it
// has dropped by 6 * 21 = 126 to about 2, so the field fades out almost fully before the glyph's
// bitmap ends.
constexpr int kOnEdge = 128;
constexpr float kPerPixel = 21.0f;   // distance-field steps per pixel (about 128 / kPadding)

// The printable ASCII and Latin-1 characters, leaving out the control codes 127 to 159, and some
// symbols. Characters not listed here are drawn as '?' by way of glyph().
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

// FNV-1a of the font's bytes with the baking settings, which a saved atlas must match.
uint64_t bakeHash(const std::string& ttf, float bakeSize) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
  };
  mix(ttf.data(), ttf.size());
  // The settings and the character list are hashed along with the font, so changing one of them
  // makes load() turn down older saved atlases.
  const float settings[] = {bakeSize, static_cast<float>(kPadding), static_cast<float>(kOnEdge), kPerPixel};
  mix(settings, sizeof settings);
  const std::vector<uint32_t> cps = gameCharacters();
  mix(cps.data(), cps.size() * sizeof(uint32_t));
  return h;
}

// Eight characters without a closing zero, so it is always handled by its size. A change to the
// order or types written by save() needs a new mark here, or load() would misread old bytes.
constexpr char kSavedMagic[8] = {'I', 'S', 'F', 'O', 'N', 'T', '0', '1'};

// Plain values in the machine's byte order (the game's targets are all little-endian).
template <class T>
void put(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
// Reads values one after another from a string it only refers to, which must outlive it. A failed
// get() changes neither the value nor the position.
struct Reader {
  const std::string& in;
  size_t at = 0;
  template <class T>
  bool get(T& v) {
    // Compares with what is left instead of adding to the position; at never passes the size, so
    // the subtraction cannot wrap.
    if (in.size() - at < sizeof v) return false;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return true;
  }
};

}  // namespace

// Writes the mark, hash, metrics, size, glyphs, kerning and then the texels. load() reads in
// exactly this order, and the two must change together.
std::string FontAtlas::save() const {
  std::string out(kSavedMagic, sizeof kSavedMagic);
  put(out, ttfHash_);
  for (float f : {bakeSize, ascent, descent, lineGap, sdfPerPixel}) put(out, f);
  put(out, static_cast<int32_t>(width));
  put(out, static_cast<int32_t>(height));
  std::vector<uint32_t> cps;
  for (const auto& [cp, g] : glyphs_) cps.push_back(cp);
  // The map's order is not fixed, so sorting here and for the kerning makes equal atlases give
  // equal bytes.
  std::sort(cps.begin(), cps.end());
  put(out, static_cast<uint32_t>(cps.size()));
  for (uint32_t cp : cps) {
    const Glyph& g = glyphs_.at(cp);
    put(out, cp);
    // load() reads the first eight of these floats as four whole vec2 values, which needs vec2 to
    // be just x and y, packed.
    for (float f : {g.min.x, g.min.y, g.max.x, g.max.y, g.uvMin.x, g.uvMin.y, g.uvMax.x, g.uvMax.y, g.advance}) put(out, f);
  }
  std::vector<std::pair<uint64_t, float>> kerns(kerning_.begin(), kerning_.end());
  std::sort(kerns.begin(), kerns.end());
  put(out, static_cast<uint32_t>(kerns.size()));
  for (const auto& [k, v] : kerns) {
    put(out, k);
    put(out, v);
  }
  // The field is mostly empty: runs of zero texels as (0, run length), other texels as they are.
  for (size_t i = 0; i < pixels.size();) {
    if (pixels[i] != 0) {
      out.push_back(static_cast<char>(pixels[i++]));
      continue;
    }
    // The length must fit one byte, so longer runs are split: 300 empty texels become 0, 255, 0,
    // 45.
    size_t run = 0;
    while (i < pixels.size() && pixels[i] == 0 && run < 255) ++i, ++run;
    out.push_back(0);
    out.push_back(static_cast<char>(run));
  }
  return out;
}

// Everything is read into a separate atlas that replaces this one only at the very end, so a
// failed load leaves this object as it was.
bool FontAtlas::load(const std::string& saved, const std::string& ttf) {
  FontAtlas a;
  Reader r{saved};
  char magic[sizeof kSavedMagic];
  int32_t w = 0, h = 0;
  uint32_t glyphs = 0, kerns = 0;
  // The chain stops at the first failure. The limits on w and h hold the texel count to 16777216
  // before memory is reserved for it. The saved bake size goes into the hash and must also equal
  // this object's own.
  bool ok = r.get(magic) && std::memcmp(magic, kSavedMagic, sizeof magic) == 0 && r.get(a.ttfHash_) &&
            r.get(a.bakeSize) && r.get(a.ascent) && r.get(a.descent) && r.get(a.lineGap) && r.get(a.sdfPerPixel) &&
            r.get(w) && r.get(h) && w > 0 && h > 0 && w <= 4096 && h <= 4096 && r.get(glyphs) &&
            a.ttfHash_ == bakeHash(ttf, a.bakeSize) && a.bakeSize == bakeSize;
  // Testing ok on each round ends the loop at the first short read, however large a damaged count
  // is.
  for (uint32_t i = 0; ok && i < glyphs; ++i) {
    uint32_t cp = 0;
    Glyph g;
    ok = r.get(cp) && r.get(g.min) && r.get(g.max) && r.get(g.uvMin) && r.get(g.uvMax) && r.get(g.advance);
    a.glyphs_[cp] = g;
  }
  ok = ok && r.get(kerns);
  for (uint32_t i = 0; ok && i < kerns; ++i) {
    uint64_t k = 0;
    float v = 0;
    ok = r.get(k) && r.get(v);
    a.kerning_[k] = v;
  }
  a.width = w;
  a.height = h;
  const size_t texels = ok ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
  a.pixels.reserve(texels);
  while (ok && r.at < saved.size() && a.pixels.size() < texels) {
    const auto b = static_cast<uint8_t>(saved[r.at++]);
    if (b != 0) {
      a.pixels.push_back(b);
      continue;
    }
    uint8_t run = 0;
    // A run of zero length is refused, as is one that would pass the end of the atlas, before
    // anything is inserted.
    ok = r.get(run) && run > 0 && a.pixels.size() + run <= texels;
    if (ok) a.pixels.insert(a.pixels.end(), run, 0);
  }
  // The bytes must fill the atlas exactly and be used up exactly, so both cut-off data and extra
  // bytes at the end are refused.
  if (!ok || a.pixels.size() != texels || r.at != saved.size()) return false;
  *this = std::move(a);
  return true;
}

// Needs i to be inside the text. It moves i on by at least one byte even for bad input, so a loop
// over the text always ends.
uint32_t nextCodepoint(std::string_view s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i++);
  if (c < 0x80) return c;
  // The number of bytes that follow the lead byte. A continuation byte in lead position (0x80 to
  // 0xBF) gives -1.
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return 0xFFFD;
  // Keeps the lead byte's payload bits: E2 80 93 starts with 2, becomes 0x80 after the second byte
  // and 0x2013 after the third.
  uint32_t cp = c & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // The byte that breaks the sequence is not consumed, so the next call reads it as the start of
    // a character.
    if (i >= s.size() || (b(i) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b(i++) & 0x3F);
  }
  return cp;
}

bool FontAtlas::build(const std::string& ttf, std::string& error) {
  ttf_ = ttf;
  ttfHash_ = bakeHash(ttf, bakeSize);
  stbtt_fontinfo info;
  const auto* data = reinterpret_cast<const unsigned char*>(ttf_.data());
  // A TrueType header takes 12 bytes, so the length is tested before stb looks at the data.
  if (ttf_.size() < 12 || !stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0))) {
    error = "not a TrueType font";
    return false;
  }
  // Turns font units into bake pixels such that ascent minus descent equals bakeSize. Descent is
  // negative for a part below the baseline, which is why line heights subtract it.
  const float scale = stbtt_ScaleForPixelHeight(&info, bakeSize);
  int asc, desc, gap;
  stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
  ascent = static_cast<float>(asc) * scale;
  descent = static_cast<float>(desc) * scale;
  lineGap = static_cast<float>(gap) * scale;
  // A texel is sampled as 0 to 1, so one pixel of distance is 21 / 255, about 0.082. The 2.5 pixel
  // outline of 3D text thus comes to about 0.206.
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
    // Index 0 is the font's missing-glyph box. Skipping it lets glyph() fall back to '?'. The
    // space is kept regardless, because layout() needs its advance.
    if (gi == 0 && cp != ' ') continue;
    int adv, lsb;
    stbtt_GetGlyphHMetrics(&info, gi, &adv, &lsb);
    Baked b{cp, 0, 0, 0, 0, nullptr, static_cast<float>(adv) * scale};
    // stb allocates the bitmap, which is freed below once copied. A glyph without a shape gives
    // null, and the zeros in b stand.
    b.sdf = stbtt_GetGlyphSDF(&info, scale, gi, kPadding, kOnEdge, kPerPixel, &b.w, &b.h, &b.xoff, &b.yoff);
    baked.push_back(b);
  }
  // Shelf packing into rows of a 1024-wide atlas, tallest first.
  std::vector<size_t> order(baked.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // With the tallest first, glyphs in a row have similar heights and little space is lost.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return baked[a].h > baked[b].h; });
  width = 1024;
  // Starting at 1 and stepping one extra texel leaves an empty gap around each bitmap, so filtered
  // sampling does not pick up a neighbour.
  int x = 1, y = 1, rowH = 0;
  std::vector<std::pair<int, int>> at(baked.size());
  for (size_t i : order) {
    const Baked& b = baked[i];
    // A 30 texel glyph at x = 1000 would need 1031 columns, so it opens a new row. If the row at y
    // = 1 was 40 high, the next starts at 42.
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
    g.min = g.max = g.uvMin = g.uvMax = vec2(0);  // a blank (the space) has no quad
    g.advance = b.advance;
    if (b.sdf) {
      for (int row = 0; row < b.h; ++row)
        std::copy_n(b.sdf + row * b.w, b.w,
                    pixels.begin() + (static_cast<ptrdiff_t>(at[i].second + row) * width + at[i].first));
      // stb's offsets are from the pen, y down; ours are y up.
      g.min = {static_cast<float>(b.xoff), -static_cast<float>(b.yoff + b.h)};
      // With a yoff of -30 and a height of 40 the quad runs from y = -10 to 30, 10 pixels of it
      // below the baseline.
      g.max = {static_cast<float>(b.xoff + b.w), -static_cast<float>(b.yoff)};
      // uvMin belongs to the quad's lower left corner, so it takes the bitmap's bottom row and has
      // the larger v.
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
      // The first character sits in the high 32 bits and the second in the low ones, the key
      // advance() builds too. Pairs without kerning are not stored and count as 0.
      if (k) kerning_[(uint64_t(a) << 32) | c] = static_cast<float>(k) * scale;
    }
  return true;
}

// Null only when neither the character nor '?' was baked, so callers must test for it.
const Glyph* FontAtlas::glyph(uint32_t cp) const {
  auto it = glyphs_.find(cp);
  if (it != glyphs_.end()) return &it->second;
  it = glyphs_.find('?');
  return it == glyphs_.end() ? nullptr : &it->second;
}

// A next of 0 means nothing follows. Kerning is looked up by the characters asked for, even if '?'
// stands in for the glyph.
float FontAtlas::advance(uint32_t cp, uint32_t next) const {
  const Glyph* g = glyph(cp);
  float a = g ? g->advance : 0;
  if (next) {
    auto it = kerning_.find((uint64_t(cp) << 32) | next);
    if (it != kerning_.end()) a += it->second;
  }
  return a;
}

// Decodes the text, splits it into measured lines, then places each glyph from a pen position.
// Quads are appended to out, so a caller reusing the vector clears it first.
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
  // The equal case matters: empty text still gives one line, and text ending in a newline gets an
  // empty last line.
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
      // Goes back to the last space of the line. With a wrap width of 100 and 20 per character,
      // "aaa bbb" passes it at the second b, so the line ends at width 60 and the next begins at
      // the first b. A word with no space before it is left whole, and spaces may overhang.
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
  // No gap follows the last line. For ascent 36, descent -12 and gap 4, two lines take 100; the
  // baselines are 14 and -38, and the block runs from 50 to -50.
  const float blockH = lineH * static_cast<float>(lines.size()) - lineGap;
  float blockW = 0;
  for (auto& l : lines) blockW = std::max(blockW, l.width);
  float baseline = blockH * 0.5f - ascent;
  for (const Line& l : lines) {
    // Lines are aligned within the widest line, not within maxWidth.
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
