/*
 * Turns the command line, and the header of a script when one is named, into the options of a run.
 * readCommandLine parses the arguments first, then reads the script and lets its header fill what
 * the arguments left open, and last derives the hero from the scene. The Given flags carry that
 * precedence from one step to the next. Comparing two digests is a separate path that ends before
 * any script is read.
 */
#include "app/options.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/state_dump.h"
#include "iron/number_text.h"
#include "platform/files.h"
#include "shell/levels.h"

namespace app {

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: ironshift [--headless] [--frame-dt S] [--size WxH] [--platform desktop|phone] [--seed N]\n"
    "                 [--scene N] [--hero H] [--script FILE] [--seconds S] [--state-out FILE]\n"
    "                 [--digest FILE] [--prefs FILE] [--pref KEY=VALUE]... [--settings FILE] [--screenshot FILE]\n"
    "                 [--record FILE] [--content DIR] [--catalogue FILE] [--gizmos] [--fixed-resolution]\n"
    "                 [--check-content] [--mark-scenes]\n"
    "       ironshift --diverge DIGEST_A DIGEST_B\n";

// The finite check matters to callers that test a range with < and >: both are false for NaN,
// which would pass as in range.
bool toNumber(const std::string& s, double& out) { return iron::parseDecimal(s, out) && std::isfinite(out); }
// The whole text must be the number: "12x" stops at the x and is refused, as are an empty text and
// a value too large for long long. On such an overflow or a text with no number, out keeps its old
// value.
bool toInt(const std::string& s, long long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
// The longest script the game reads (an hour's recording is about 6 MB).
constexpr uint64_t kScriptLimit = 64 << 20;

// Splits at the first x, so "1280x720" gives 1280 and 720, while "1280x720x2" fails on "720x2".
// The sides are written only when both pass, so a refused size leaves w and h as they were.
bool parseSize(const std::string& s, int& w, int& h) {
  const size_t x = s.find('x');
  long long a, b;
  if (x == std::string::npos || !toInt(s.substr(0, x), a) || !toInt(s.substr(x + 1), b) || a < 16 || b < 16 ||
      a > 16384 || b > 16384)
    return false;
  w = static_cast<int>(a);
  h = static_cast<int>(b);
  return true;
}
// Splits at the first equals sign: "a=b=3" is refused because "b=3" is no number, and "=3" because
// the key is empty. The value must fit a 32-bit int.
bool validPref(const std::string& kv) {
  const size_t eq = kv.find('=');
  long long v;
  return eq != std::string::npos && eq > 0 && toInt(kv.substr(eq + 1), v) && v >= INT32_MIN && v <= INT32_MAX;
}

// Reads left to right and stops at the first error, with its text in err, which must be empty on
// entry. A repeated option overwrites the earlier value, except --pref, which adds to the list.
bool parseArgs(const std::vector<std::string>& a, Options& o, std::string& err) {
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& k = a[i];
    // Takes the next argument whatever it looks like, so "--script --headless" names a file called
    // --headless. It moves i on, and the loop then skips the value.
    auto value = [&](std::string& out) {
      if (i + 1 >= a.size()) {
        err = k + " needs a value";
        return false;
      }
      out = a[++i];
      return true;
    };
    std::string v;
    double d;
    long long n;
    if (k == "--headless") o.headless = true;
    else if (k == "--check-content") o.checkContent = true;
    else if (k == "--gizmos") o.gizmos = true;
    else if (k == "--mark-scenes") o.markScenes = true;
    else if (k == "--fixed-resolution") o.fixedResolution = true;
    else if (k == "--frame-dt") {
      // When the value is missing, err already says so and is kept; the range message is used only
      // if err is still empty. The comma makes the whole return false. The options below follow
      // the same pattern.
      if (!value(v) || !toNumber(v, d) || d < kMinFrameDt || d > kMaxFrameDt)
        return err = err.empty() ? "--frame-dt takes seconds from 0.0001 to 0.5" : err, false;
      o.frameDt = d;
      o.frameDtGiven = true;
    } else if (k == "--size") {
      if (!value(v) || !parseSize(v, o.width, o.height))
        return err = err.empty() ? "--size takes WxH in pixels, each from 16 to 16384" : err, false;
      o.sizeGiven = true;
    } else if (k == "--platform") {
      if (!value(v) || (v != "desktop" && v != "phone")) return err = err.empty() ? "--platform takes desktop or phone" : err, false;
      o.platform = v;
      o.platformGiven = true;
    } else if (k == "--seed") {
      if (!value(v) || !parseSeed(v, o.seed))
        return err = err.empty() ? "--seed takes a whole number from 0 to 18446744073709551615" : err, false;
      o.seedGiven = true;
    } else if (k == "--scene") {
      if (!value(v) || !toInt(v, n) || n < 0 || n > 100000) return err = err.empty() ? "--scene takes a scene index" : err, false;
      o.scene = static_cast<int>(n);
      o.sceneGiven = true;
    } else if (k == "--hero") {
      if (!value(v) || !toInt(v, n) || n < -1000 || n > 1000) return err = err.empty() ? "--hero takes a hero number" : err, false;
      o.hero = static_cast<int>(n);
      o.heroGiven = true;
    } else if (k == "--seconds") {
      if (!value(v) || !toNumber(v, d) || d < 0 || d > kMaxSeconds)
        return err = err.empty() ? "--seconds takes seconds from 0 to 1000000" : err, false;
      o.seconds = d;
    } else if (k == "--pref") {
      if (!value(v) || !validPref(v)) return err = err.empty() ? "--pref takes KEY=VALUE with a whole-number value" : err, false;
      o.prefSeeds.push_back(v);
    } else if (k == "--script") {
      if (!value(o.script)) return false;
    } else if (k == "--state-out") {
      if (!value(o.stateOut)) return false;
    } else if (k == "--digest") {
      if (!value(o.digest)) return false;
    } else if (k == "--prefs") {
      if (!value(o.prefs)) return false;
    } else if (k == "--settings") {
      if (!value(o.settings)) return false;
    } else if (k == "--screenshot") {
      if (!value(o.screenshot)) return false;
    } else if (k == "--record") {
      if (!value(o.record)) return false;
    } else if (k == "--content") {
      if (!value(o.content)) return false;
    } else if (k == "--catalogue") {
      if (!value(o.catalogue)) return false;
    } else if (k == "--diverge") {
      // Both names must follow: with three arguments and i at 0, i + 2 is 2 and passes; with two
      // arguments it fails.
      if (i + 2 >= a.size()) return err = "--diverge takes two digest files", false;
      o.diverge = {a[i + 1], a[i + 2]};
      i += 2;
    } else if (k == "--help" || k == "-h") {
      // A marker rather than a message: readCommandLine looks for this exact word, prints the
      // usage to stdout and returns 0.
      err = "help";
      return false;
    } else {
      err = "unknown option " + shortened(k);
      return false;
    }
  }
  return true;
}

// A recording's header gives what the command line does not.
void applyHeader(const Script& script, Options& o) {
  // A missing key and an empty value both come back as an empty string, and both leave the option
  // alone.
  auto h = [&](const char* k) { auto it = script.header.find(k); return it == script.header.end() ? std::string() : it->second; };
  double d;
  long long n;
  if (!h("seed").empty() && !o.seedGiven) parseSeed(h("seed"), o.seed);
  if (!h("platform").empty() && !o.platformGiven) o.platform = h("platform");
  if (!h("size").empty() && !o.sizeGiven) parseSize(h("size"), o.width, o.height);
  // Setting sceneGiven and heroGiven here too lets readCommandLine treat the header's values as
  // given when it decides whether to derive the hero.
  if (!h("scene").empty() && !o.sceneGiven && toInt(h("scene"), n)) o.scene = static_cast<int>(n), o.sceneGiven = true;
  if (!h("hero").empty() && !o.heroGiven && toInt(h("hero"), n)) o.hero = static_cast<int>(n), o.heroGiven = true;
  if (!h("frame-dt").empty() && !o.frameDtGiven && toNumber(h("frame-dt"), d)) o.frameDt = d;
  // Header prefs go in front of those from the command line. GameRun stores its seeds in list
  // order, so the later of two with the same key is the one that stays.
  for (auto& p : script.prefs)
    if (validPref(p)) o.prefSeeds.insert(o.prefSeeds.begin(), p);
}

// --diverge: the first frame at which two digest files differ (exit 1), or that they agree.
int compareDigests(const std::string& a, const std::string& b) {
  // Both files are checked before the comparison, so an unreadable one gives exit code 2 and is
  // not mistaken for a divergence, which gives 1.
  for (const std::string& f : {a, b})
    if (iron::fileKind(f) != iron::FileKind::Regular || access(f.c_str(), R_OK) != 0) {
      std::fprintf(stderr, "ironshift: --diverge: %s cannot be read\n", f.c_str());
      return 2;
    }
  const long long frame = firstDivergence(a, b);
  if (frame < 0) std::printf("the runs agree\n");
  else std::printf("the runs diverge at frame %lld\n", frame);
  return frame < 0 ? 0 : 1;
}

}  // namespace

// Returns -1 when the run should go on, otherwise the exit code to end with: 0 after the help
// text, 2 after an error, or the result of a digest comparison.
int readCommandLine(const std::vector<std::string>& args, Options& o, Script& script) {
  std::string err;
  if (!parseArgs(args, o, err)) {
    if (err == "help") {
      std::printf("%s", kUsage);
      return 0;
    }
    std::fprintf(stderr, "ironshift: %s\n%s", err.c_str(), kUsage);
    return 2;
  }
  if (!o.diverge.empty()) return compareDigests(o.diverge[0], o.diverge[1]);
  if (!o.script.empty()) {
    std::string text;
    if (!iron::readWholeFile(o.script, kScriptLimit, text, err) || !parseScript(text, script, err)) {
      std::fprintf(stderr, "ironshift: %s: %s\n", o.script.c_str(), err.c_str());
      return 2;
    }
    applyHeader(script, o);
  }
  // Must come after applyHeader, so that a scene from the header also picks its hero and a hero
  // from the header is kept.
  if (o.sceneGiven && !o.heroGiven) o.hero = game::startingHero(o.scene).number;
  // A headless run needs something to end it: recorded frame times or --seconds. That option
  // refuses negative values, so a negative here means it was not given. A content check is exempt.
  const bool recorded = !script.frameTimes.empty();
  if (o.headless && o.seconds < 0 && !recorded && !o.checkContent) {
    std::fprintf(stderr, "ironshift: a headless run needs --seconds\n");
    return 2;
  }
  return -1;
}

}  // namespace app
