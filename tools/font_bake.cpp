// Bakes the game's font into its distance-field atlas once, here, so that the game reads the
// atlas at start instead of baking it (content/fonts/DejaVuSans.atlas beside the .ttf). Run it
// after the font or the baking settings change (tools/subset_font.sh does):
//
//   font_bake [--content DIR] [--check]
//
// --check writes nothing and exits 1 when the saved atlas is missing or out of date.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/gl/font.h"

namespace {

bool readAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string content = IRONSHIFT_SOURCE_CONTENT;
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--check")) check = true;
    else if (!std::strcmp(argv[i], "--content") && i + 1 < argc) content = argv[++i];
    else {
      std::fprintf(stderr, "usage: font_bake [--content DIR] [--check]\n");
      return 2;
    }
  }
  const std::string ttfPath = content + "/fonts/DejaVuSans.ttf", atlasPath = content + "/fonts/DejaVuSans.atlas";
  std::string ttf, saved, err;
  if (!readAll(ttfPath, ttf)) {
    std::fprintf(stderr, "font_bake: cannot read %s\n", ttfPath.c_str());
    return 2;
  }
  iron::gl::FontAtlas atlas;
  if (!atlas.build(ttf, err)) {
    std::fprintf(stderr, "font_bake: %s: %s\n", ttfPath.c_str(), err.c_str());
    return 2;
  }
  const std::string bytes = atlas.save();
  if (check) {
    const bool current = readAll(atlasPath, saved) && saved == bytes;
    if (!current) std::fprintf(stderr, "font_bake: %s is missing or out of date\n", atlasPath.c_str());
    return current ? 0 : 1;
  }
  std::ofstream out(atlasPath, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "font_bake: cannot write %s\n", atlasPath.c_str());
    return 2;
  }
  std::printf("%s: %dx%d, %zu bytes\n", atlasPath.c_str(), atlas.width, atlas.height, bytes.size());
  return 0;
}
