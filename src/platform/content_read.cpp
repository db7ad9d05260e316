// Reading content: files below the content root (never outside it), their JSON, and the
// catalogue with the game's settings.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/content_internal.h"
#include "platform/files.h"

namespace iron {

// Takes a path relative to the content root through to parsed, checked data. readContentFile tests
// the path's text, then where its links lead, and only then calls readFileHook with the size limit
// of its kind. parseContentJson bounds the nesting before it parses. Catalogue::load runs both for
// the catalogue and again for settings.json, stopping at the first fault with its place in the
// error. The hook starts as readWholeFile and can be replaced, so the bytes need not come from
// disk.
std::function<bool(const std::string&, uint64_t, std::string&, std::string&)> readFileHook = readWholeFile;

uint64_t contentLimit(ContentKind kind) {
  constexpr uint64_t MiB = 1 << 20;
  switch (kind) {
    case ContentKind::Catalogue: return 1 * MiB;
    case ContentKind::Scene: return 16 * MiB;
    case ContentKind::Prefab: return 4 * MiB;
    case ContentKind::Clips: return 4 * MiB;
    case ContentKind::Sound: return 64 * MiB;
    case ContentKind::Font: return 16 * MiB;
    case ContentKind::WalkableMesh: return 32 * MiB;
    case ContentKind::Model: return 4 * MiB;
  }
  return 0;
}

// A check of the text alone, without touching the disk: relative, forward slashes only, and no
// empty, "." or ".." part. Dots inside a name pass, so "a..b/c" is accepted.
bool safeContentPath(const std::string& p) {
  if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos ||
      p.find(':') != std::string::npos)
    return false;
  size_t start = 0;
  // The <= gives a trailing slash one more round: for "a/" start reaches 2, the size, and the
  // empty last part is refused.
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

bool leavesContent(const std::string& root, const std::string& rel) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Not a file on disk (an app bundle, or files served from memory): nothing to follow.
  const fs::path real = fs::canonical(fs::path(root) / rel, ec);
  // A missing file also ends here as false, which leaves it to the read hook to say why it cannot
  // be read.
  if (ec) return false;
  const fs::path realRoot = fs::canonical(root, ec);
  if (ec) return false;
  // Compares whole path components, not characters: with the root /a/content, /a/content2/x
  // differs at the last root component and counts as outside, though its text starts the same. A
  // path that resolves to the root itself is refused too.
  auto [r, f] = std::mismatch(realRoot.begin(), realRoot.end(), real.begin(), real.end());
  return r != realRoot.end() || f == real.end();
}

ContentFile readContentFile(const std::string& root, const std::string& rel, ContentKind kind) {
  ContentFile f;
  if (!safeContentPath(rel)) f.why = "is not a path inside content/";
  else if (leavesContent(root, rel)) f.why = "is a link that leads outside content/";
  else if (std::string bytes; readFileHook(root + "/" + rel, contentLimit(kind), bytes, f.why)) f.bytes = std::move(bytes);
  return f;
}

namespace {

// Deeper than any content needs, and far from the depth at which copying or printing a value
// (both recursive) would run out of stack.
constexpr int kMaxNesting = 200;

// The deepest nesting of brackets and braces outside strings.
int nestingDepth(const std::string& text) {
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Skips the escaped character, so that \" does not end the string and brackets after it stay
      // uncounted.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      // Surplus closers can take this below zero and make later openers count low, but the parser
      // stops at such a closer before it reaches them.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string describe(const Json& v) {
  std::string s = v.dump();
  // At most 40 characters come back: 41 or more become the first 37 and three dots.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// Works character by character, so the "~" it writes is not escaped again: "a/b~c" becomes
// "a~1b~0c".
std::string escapeToken(const std::string& s) {
  std::string t;
  for (char ch : s) {
    if (ch == '~') t += "~0";
    else if (ch == '/') t += "~1";
    else t += ch;
  }
  return t;
}

bool parseContentJson(const std::string& text, Json& out, std::string& why) {
  // Must come before the parse, since the depth is what later recursive work on the value depends
  // on. When it fails, out is left as it was.
  if (nestingDepth(text) > kMaxNesting) {
    why = "nested more than " + std::to_string(kMaxNesting) + " levels deep";
    return false;
  }
  // With exceptions off, bad text gives a discarded value instead of a throw; out holds that value
  // when this returns false.
  out = Json::parse(text, nullptr, false);
  if (!out.is_discarded()) return true;
  try {
    [[maybe_unused]] const Json thrown = Json::parse(text);  // parsed again for its error
    why = "not valid JSON";
  } catch (const std::exception& e) {
    why = std::string("not valid JSON: ") + e.what();
  }
  return false;
}

// --- catalogue -------------------------------------------------------------------------------

int Catalogue::layer(const std::string& name) const {
  // The index found here is also the layer's bit number in collides. Of two layers with the same
  // name the first wins.
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i] == name) return static_cast<int>(i);
  return -1;
}

bool Catalogue::layersMeet(int a, int b) const {
  // Layers that are unknown (-1) or beyond the table meet everything. b is held below 32 because
  // shifting a 32-bit value further is undefined.
  if (a < 0 || b < 0 || static_cast<size_t>(a) >= collides.size() || b >= 32) return true;
  return (collides[static_cast<size_t>(a)] >> b) & 1u;
}

std::string Catalogue::setting(const std::string& key, const std::string& fallback) const {
  auto it = texts.find(key);
  return it != texts.end() ? it->second : fallback;
}

std::shared_ptr<Catalogue> Catalogue::load(const std::string& root, std::string& error, const std::string& file) {
  auto cat = std::make_shared<Catalogue>();
  cat->root = root;
  auto text = readContentFile(root, file, ContentKind::Catalogue);
  if (!text) {
    error = root + "/" + file + ": " + text.why;
    return nullptr;
  }
  Json j;
  std::string why;
  if (!parseContentJson(*text, j, why)) {
    error = root + "/" + file + ": " + why;
    return nullptr;
  }
  // The order matters: on a non-const value j["scenes"] would insert a missing key, and it cannot
  // index by name into something that is no object.
  if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array()) {
    error = root + "/" + file + ": /scenes: expected a list of scene files";
    return nullptr;
  }
  for (size_t i = 0; i < j["scenes"].size(); ++i) {
    const Json& s = j["scenes"][i];
    if (!s.is_string() || !safeContentPath(s.get<std::string>())) {
      error = root + "/" + file + ": /scenes/" + std::to_string(i) + ": expected a file path inside content/";
      return nullptr;
    }
    cat->scenes.push_back(s.get<std::string>());
  }
  auto settingsText = readContentFile(root, "settings.json", ContentKind::Catalogue);
  if (!settingsText) {
    error = root + "/settings.json: " + settingsText.why;
    return nullptr;
  }
  Json settings;
  if (!parseContentJson(*settingsText, settings, why)) {
    error = root + "/settings.json: " + why;
    return nullptr;
  }
  if (!settings.is_object()) {
    error = root + "/settings.json: expected a JSON object";
    return nullptr;
  }
  // Only text settings are kept for setting(); numbers, lists and the like are passed over without
  // an error.
  for (auto& [k, v] : settings.items())
    if (v.is_string()) cat->texts[k] = v.get<std::string>();
  const Json& layers = settings.value("layers", Json::array());
  if (!layers.is_array() || layers.size() > 32) {
    error = root + "/settings.json: /layers: expected a list of at most 32 layer names";
    return nullptr;
  }
  // An entry that is no string still takes a slot, so the layers after it keep their indices.
  for (auto& l : layers) cat->layers.push_back(l.is_string() ? l.get<std::string>() : "");
  if (cat->layers.empty()) cat->layers.push_back("Default");
  // All bits set: every layer meets every other, and itself, until a pair below clears it.
  cat->collides.assign(cat->layers.size(), 0xffffffffu);
  // "ignore": pairs of layer names that never meet.
  const Json& ignore = settings.value("ignoreCollisions", Json::array());
  if (!ignore.is_array()) {
    error = root + "/settings.json: /ignoreCollisions: expected a list of pairs of layer names";
    return nullptr;
  }
  for (size_t i = 0; i < ignore.size(); ++i) {
    const Json& pair = ignore[i];
    int a = -1, b = -1;
    if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
      a = cat->layer(pair[0].get<std::string>());
      b = cat->layer(pair[1].get<std::string>());
    }
    // Catches a malformed pair and an unknown name alike, as both leave an index at -1.
    if (a < 0 || b < 0) {
      error = root + "/settings.json: /ignoreCollisions/" + std::to_string(i) + ": expected a pair of layer names";
      return nullptr;
    }
    // Cleared on both sides so that layersMeet gives the same answer in either order. For layers 1
    // and 2, row 1 loses bit 2 and row 2 loses bit 1. A layer paired with itself stops meeting
    // itself.
    cat->collides[static_cast<size_t>(a)] &= ~(1u << b);
    cat->collides[static_cast<size_t>(b)] &= ~(1u << a);
  }
  return cat;
}

}  // namespace iron
