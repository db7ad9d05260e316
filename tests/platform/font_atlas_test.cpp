// The font's atlas baked ahead: the saved one is read back to the very atlas the font bakes to,
// the one committed under content/ is current, and saved bytes of another font, or damaged ones,
// are refused so that the game bakes the font itself.
#include <gtest/gtest.h>

#include "platform/gl/font.h"
#include "support/test_support.h"

using iron::gl::FontAtlas;
using iron::gl::GlyphQuad;

namespace {

const std::string& font() {
  static const std::string ttf = testing_support::readFile(IRONSHIFT_TEST_DIR "/../content/fonts/DejaVuSans.ttf");
  return ttf;
}

const FontAtlas& baked() {
  static const FontAtlas atlas = [] {
    FontAtlas a;
    std::string err;
    EXPECT_TRUE(a.build(font(), err)) << err;
    return a;
  }();
  return atlas;
}

}  // namespace

TEST(FontAtlas, ReadBackLaysOutTextAsTheBakedOne) {
  FontAtlas read;
  ASSERT_TRUE(read.load(baked().save(), font()));
  EXPECT_EQ(read.width, baked().width);
  EXPECT_EQ(read.height, baked().height);
  EXPECT_EQ(read.pixels, baked().pixels);
  EXPECT_EQ(read.lineHeight(20), baked().lineHeight(20));
  // Kerned pairs, wrapping, Latin-1 and the marks beyond it, and a character the atlas lacks.
  for (const char* text : {"AVATAR Tokyo WAVE", "Level 10 \xE2\x80\x94 caf\xC3\xA9 \xE2\x98\x85\xE2\x9C\x93", "\xE4\xB8\xAD?"}) {
    std::vector<GlyphQuad> a, b;
    const auto sa = read.layout(text, 24, 120, iron::gl::Align::Center, a);
    const auto sb = baked().layout(text, 24, 120, iron::gl::Align::Center, b);
    EXPECT_EQ(sa, sb) << text;
    ASSERT_EQ(a.size(), b.size()) << text;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].min, b[i].min) << text << " quad " << i;
      EXPECT_EQ(a[i].uvMax, b[i].uvMax) << text << " quad " << i;
    }
  }
}

TEST(FontAtlas, CommittedAtlasIsTheFontsBakeToday) {
  const std::string committed = testing_support::readFile(IRONSHIFT_TEST_DIR "/../content/fonts/DejaVuSans.atlas");
  EXPECT_TRUE(committed == baked().save()) << "content/fonts/DejaVuSans.atlas is stale: run build/font_bake";
}

TEST(FontAtlas, SavedBytesOfAnotherFontOrDamagedAreRefused) {
  const std::string good = baked().save();
  std::string otherFont = font();
  otherFont[otherFont.size() / 2] ^= 1;
  std::string badRun = good;
  badRun[badRun.size() - 1] = 0;  // a zero texel whose run length is cut off
  struct Case {
    const char* what;
    std::string saved, ttf;
  } cases[] = {
      {"another font", good, otherFont},
      {"cut short", good.substr(0, good.size() / 2), font()},
      {"one byte short", good.substr(0, good.size() - 1), font()},
      {"a byte too many", good + '\x07', font()},
      {"a broken run", badRun, font()},
      {"not an atlas", font(), font()},
      {"empty", "", font()},
  };
  for (const Case& c : cases) {
    FontAtlas a;
    EXPECT_FALSE(a.load(c.saved, c.ttf)) << c.what;
    EXPECT_FALSE(a.ready()) << c.what;
  }
}
