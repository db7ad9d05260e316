#include "app/run.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "app/script.h"
#include "app/state_dump.h"
#include "platform/backend.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/kits.h"
#include "iron/number_text.h"
#include "platform/prefs_sqlite.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_gamepad.h"
#include "iron/settings.h"
#include "iron/typewriter.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"

namespace app {

namespace fs = std::filesystem;

namespace {

struct Options {
  bool headless = false;
  double frameDt = 1.0 / 60.0;
  bool frameDtGiven = false;
  int width = 1280, height = 720;
  bool sizeGiven = false;
  std::string platform = "desktop";
  bool platformGiven = false;
  uint64_t seed = 1;
  bool seedGiven = false;
  int scene = 0;
  bool sceneGiven = false;
  int hero = 2;
  bool heroGiven = false;
  std::string script, stateOut, digest, prefs, settings, screenshot, record, content;
  std::string catalogue = "catalogue.json";
  std::vector<std::string> prefSeeds;
  double seconds = -1;
  bool checkContent = false;
  bool gizmos = false;
  std::vector<std::string> diverge;
};

const char* kUsage =
    "usage: ironshift [--headless] [--frame-dt S] [--size WxH] [--platform desktop|phone] [--seed N]\n"
    "                 [--scene N] [--hero H] [--script FILE] [--seconds S] [--state-out FILE]\n"
    "                 [--digest FILE] [--prefs FILE] [--pref KEY=VALUE]... [--settings FILE] [--screenshot FILE]\n"
    "                 [--record FILE] [--content DIR] [--catalogue FILE] [--gizmos] [--check-content]\n"
    "       ironshift --diverge DIGEST_A DIGEST_B\n";

bool toNumber(const std::string& s, double& out) { return iron::parseDecimal(s, out) && std::isfinite(out); }
bool toInt(const std::string& s, long long& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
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
bool validPref(const std::string& kv) {
  const size_t eq = kv.find('=');
  long long v;
  return eq != std::string::npos && eq > 0 && toInt(kv.substr(eq + 1), v) && v >= INT32_MIN && v <= INT32_MAX;
}

bool parseArgs(const std::vector<std::string>& a, Options& o, std::string& err) {
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& k = a[i];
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
    else if (k == "--frame-dt") {
      if (!value(v) || !toNumber(v, d) || d <= 0) return err = err.empty() ? "--frame-dt takes seconds above 0" : err, false;
      o.frameDt = d;
      o.frameDtGiven = true;
    } else if (k == "--size") {
      if (!value(v) || !parseSize(v, o.width, o.height)) return err = err.empty() ? "--size takes WxH in pixels" : err, false;
      o.sizeGiven = true;
    } else if (k == "--platform") {
      if (!value(v) || (v != "desktop" && v != "phone")) return err = err.empty() ? "--platform takes desktop or phone" : err, false;
      o.platform = v;
      o.platformGiven = true;
    } else if (k == "--seed") {
      if (!value(v) || !toInt(v, n) || n < 0) return err = err.empty() ? "--seed takes a whole number" : err, false;
      o.seed = static_cast<uint64_t>(n);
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
      if (!value(v) || !toNumber(v, d) || d < 0) return err = err.empty() ? "--seconds takes seconds" : err, false;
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
      if (i + 2 >= a.size()) return err = "--diverge takes two digest files", false;
      o.diverge = {a[i + 1], a[i + 2]};
      i += 2;
    } else if (k == "--help" || k == "-h") {
      err = "help";
      return false;
    } else {
      err = "unknown option " + k;
      return false;
    }
  }
  return true;
}

bool readText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

bool writeText(const std::string& path, const std::string& text) {
  // Write beside and rename, so a reader never sees half a file.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    if (!out) return false;
    out << text;
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  return !ec;
}

void registerTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  iron::registerPlatformTypes(iron::TypeRegistry::global());
  game::registerGameTypes(iron::TypeRegistry::global());
}

int checkContent(std::shared_ptr<iron::Catalogue> cat) {
  int faults = 0;
  for (size_t i = 0; i < cat->scenes.size(); ++i) {
    iron::SqlitePrefs prefs(":memory:");
    iron::EngineConfig cfg;
    cfg.contentRoot = cat->root;
    iron::Engine engine(cfg, cat, &prefs, game::sharedStatics());
    iron::LoadResult r = iron::loadScene(engine, static_cast<int>(i));
    std::vector<std::string> errs = r.errors;
    if (r.scene) {
      auto more = iron::checkReferences(*r.scene);
      errs.insert(errs.end(), more.begin(), more.end());
      auto extra = game::checkSceneRules(*r.scene);
      errs.insert(errs.end(), extra.begin(), extra.end());
    }
    for (auto& e : errs) std::printf("%s\n", e.c_str());
    faults += static_cast<int>(errs.size());
  }
  if (faults) std::printf("%d content fault%s\n", faults, faults == 1 ? "" : "s");
  else std::printf("content: %zu scenes, no faults\n", cat->scenes.size());
  return faults ? 1 : 0;
}

std::string tempPrefsPath() {
  std::string tmpl = (fs::temp_directory_path() / "ironshift-prefs-XXXXXX").string();
  int fd = mkstemp(tmpl.data());
  if (fd >= 0) close(fd);
  return tmpl;
}

}  // namespace

std::string findContentRoot(const std::string& exePath) {
  std::error_code ec;
  fs::path exe = fs::canonical("/proc/self/exe", ec);
  if (ec) exe = fs::absolute(exePath, ec);
  const fs::path dir = exe.parent_path();
  for (const fs::path& p : {dir / "content", dir / ".." / "share" / "ironshift" / "content", dir / ".." / "content"})
    if (fs::exists(p / "catalogue.json", ec)) return fs::weakly_canonical(p, ec).string();
#ifdef IRONSHIFT_SOURCE_CONTENT
  return IRONSHIFT_SOURCE_CONTENT;
#else
  return "content";
#endif
}

int run(const std::vector<std::string>& args, const std::string& exePath) {
  Options o;
  std::string err;
  if (!parseArgs(args, o, err)) {
    if (err == "help") {
      std::printf("%s", kUsage);
      return 0;
    }
    std::fprintf(stderr, "ironshift: %s\n%s", err.c_str(), kUsage);
    return 2;
  }
  if (!o.diverge.empty()) {
    const long long f = firstDivergence(o.diverge[0], o.diverge[1]);
    if (f < 0) std::printf("the runs agree\n");
    else std::printf("the runs diverge at frame %lld\n", f);
    return f < 0 ? 0 : 1;
  }

  Script script;
  if (!o.script.empty()) {
    std::string text;
    if (!readText(o.script, text)) {
      std::fprintf(stderr, "ironshift: %s: cannot be read\n", o.script.c_str());
      return 2;
    }
    if (!parseScript(text, script, err)) {
      std::fprintf(stderr, "ironshift: %s: %s\n", o.script.c_str(), err.c_str());
      return 2;
    }
    // A recording's header gives what the command line does not.
    auto h = [&](const char* k) { auto it = script.header.find(k); return it == script.header.end() ? std::string() : it->second; };
    double d;
    long long n;
    if (!h("seed").empty() && !o.seedGiven && toInt(h("seed"), n)) o.seed = static_cast<uint64_t>(n);
    if (!h("platform").empty() && !o.platformGiven) o.platform = h("platform");
    if (!h("size").empty() && !o.sizeGiven) parseSize(h("size"), o.width, o.height);
    if (!h("scene").empty() && !o.sceneGiven && toInt(h("scene"), n)) o.scene = static_cast<int>(n), o.sceneGiven = true;
    if (!h("hero").empty() && !o.heroGiven && toInt(h("hero"), n)) o.hero = static_cast<int>(n), o.heroGiven = true;
    if (!h("frame-dt").empty() && !o.frameDtGiven && toNumber(h("frame-dt"), d)) o.frameDt = d;
    for (auto& p : script.prefs)
      if (validPref(p)) o.prefSeeds.insert(o.prefSeeds.begin(), p);
  }
  if (o.headless && o.frameDt > 0.5) {
    std::fprintf(stderr, "ironshift: --frame-dt above 0.5 s is refused\n");
    return 2;
  }
  const bool recorded = !script.frameTimes.empty();
  if (o.headless && o.seconds < 0 && !recorded && !o.checkContent) {
    std::fprintf(stderr, "ironshift: a headless run needs --seconds\n");
    return 2;
  }

  registerTypes();
  iron::installSdlFileReader();  // every content file through SDL_RWops (app bundles too)
  const std::string root = o.content.empty() ? findContentRoot(exePath) : o.content;
  auto cat = iron::Catalogue::load(root, err, o.catalogue);
  if (!cat) {
    std::fprintf(stderr, "ironshift: %s\n", err.c_str());
    return 1;
  }
  if (o.checkContent) return checkContent(cat);
  if (o.scene < 0 || static_cast<size_t>(o.scene) >= cat->scenes.size()) {
    std::fprintf(stderr, "ironshift: scene %d is not in the catalogue (0 to %zu)\n", o.scene, cat->scenes.size() - 1);
    return 2;
  }

  // The window, or the headless stand-in (which still renders offscreen for a screenshot).
  std::unique_ptr<iron::Backend> backend;
  if (!o.headless || !o.screenshot.empty()) {
    std::string berr;
    backend = iron::makeSdlBackend(o.headless, o.width, o.height, o.gizmos, berr);
    if (!backend) {
      std::fprintf(stderr, "ironshift: %s\n", berr.c_str());
      if (!o.headless) return 1;
    }
  }
  if (!backend) backend = std::make_unique<iron::Backend>();
  if (!o.headless) {
    o.width = backend->width();
    o.height = backend->height();
  }

  // Preferences: a temporary file for headless runs unless one is given.
  std::string prefsPath = o.prefs;
  bool tempPrefs = false;
  if (prefsPath.empty()) {
    if (o.headless) {
      prefsPath = tempPrefsPath();
      tempPrefs = true;
    } else {
      prefsPath = iron::userSavePath("progress.db");
    }
  }
  std::string warning;
  iron::SqlitePrefs prefs(prefsPath, &warning);
  for (auto& kv : o.prefSeeds) {
    const size_t eq = kv.find('=');
    prefs.set(kv.substr(0, eq), std::stoi(kv.substr(eq + 1)));
  }

  // The player's settings: a file of their own beside the progress file; a temporary one for
  // headless runs unless one is given.
  std::string settingsPath = o.settings;
  bool tempSettings = false;
  if (settingsPath.empty()) {
    if (o.headless) {
      settingsPath = tempPrefsPath();
      std::error_code ec;
      fs::remove(settingsPath, ec);  // only the name: no file yet means the defaults
      tempSettings = true;
    } else {
      settingsPath = iron::userSavePath("settings.json");
    }
  }
  std::string settingsWarning;
  iron::SettingsFile settingsFile(settingsPath, &settingsWarning);

  iron::EngineConfig cfg;
  cfg.contentRoot = root;
  cfg.platform = o.platform == "phone" ? iron::PlatformKind::Phone : iron::PlatformKind::Desktop;
  cfg.width = o.width;
  cfg.height = o.height;
  cfg.seed = o.seed;
  cfg.headless = o.headless;
  game::resetSharedStatics();
  auto engine = std::make_unique<iron::Engine>(cfg, cat, &prefs, game::sharedStatics());
  if (!warning.empty()) engine->warn(warning);
  if (!settingsWarning.empty()) engine->warn(settingsWarning);
  // A progress write refused later in the session is told as the start-up one is.
  prefs.onRefused = [e = engine.get()](const std::string& w) { e->warn(w); };
  engine->settings = settingsFile.loaded();
  engine->settingsSaver = [&settingsFile](const iron::Settings& s) { settingsFile.save(s); };
  iron::attachSystems(*engine, *backend);
  engine->audio().setVolumes(engine->settings.musicVolume, engine->settings.soundVolume);
  if (!o.headless) {
    iron::Backend* b = backend.get();
    engine->urlOpener = [b](const std::string& url) { b->openUrl(url); };
    engine->awakeSetter = [b](bool on) { b->setScreenAwake(on); };
    // Gamepads come and go while the window is open; they rumble, and so does a phone.
    iron::openGamepads();
    engine->vibrator = [](float strength, float seconds) { iron::rumble(strength, seconds); };
  }
  if (o.sceneGiven || o.heroGiven) {
    // As the menu would leave it.
    const int hero = o.heroGiven ? o.hero : 2;
    game::MainMenu::counter = hero;
    if (hero == 2 || hero == 3) iron::Minimap::i = hero;
  }
  for (int code : backend->keysHeldAtStart()) engine->input.setInitiallyHeld(code);

  std::ofstream record, digest;
  if (!o.record.empty()) {
    record.open(o.record);
    record << "#! seed " << o.seed << "\n#! platform " << o.platform << "\n#! size " << o.width << "x" << o.height
           << "\n#! scene " << o.scene << "\n#! hero " << (o.heroGiven || o.sceneGiven ? o.hero : 0) << "\n";
    for (auto& kv : o.prefSeeds) record << "#! pref " << kv << "\n";
  }
  if (!o.digest.empty()) digest.open(o.digest);

  auto finish = [&](int code) {
    if (!o.stateOut.empty() && (code == 0 || code == 1)) {
      if (!writeText(o.stateOut, stateJson(*engine).dump(1) + "\n"))
        std::fprintf(stderr, "ironshift: %s: cannot be written\n", o.stateOut.c_str());
    }
    if (!o.screenshot.empty()) {
      std::string serr;
      if (!backend->screenshot(*engine, o.screenshot, serr)) std::fprintf(stderr, "ironshift: screenshot: %s\n", serr.c_str());
    }
    prefs.onRefused = nullptr;
    engine.reset();
    if (tempPrefs) {
      std::error_code ec;
      fs::remove(prefsPath, ec);
    }
    if (tempSettings) {
      std::error_code ec;
      fs::remove(settingsPath, ec);
    }
    return code;
  };

  if (!engine->start(o.scene)) {
    std::fprintf(stderr, "ironshift: %s\n", engine->error().c_str());
    return finish(1);
  }

  const long long frames = o.seconds >= 0 ? std::llround(o.seconds / o.frameDt)
                                           : (recorded ? static_cast<long long>(script.frameTimes.size()) : -1);
  size_t next = 0;
  double start = 0;  // this frame's start, real seconds from the run's start
  std::vector<iron::InputEvent> events;
  std::vector<iron::InputEvent> tapReleases;
  const double wallStart = backend->now();
  double lastWall = wallStart;
  for (long long n = 0; frames < 0 || n < frames; ++n) {
    double dt;
    if (recorded && static_cast<size_t>(n) < script.frameTimes.size()) dt = script.frameTimes[static_cast<size_t>(n)];
    else if (o.headless) dt = o.frameDt;
    else {
      const double now = backend->now();
      dt = now - lastWall;
      lastWall = now;
    }
    if (o.headless && !recorded) start = static_cast<double>(n) * o.frameDt;
    // A frozen game keeps what came in for the frame it goes on with.
    if (!engine->frozen()) events.clear();
    // Taps lift one frame after they went down.
    events.insert(events.end(), tapReleases.begin(), tapReleases.end());
    tapReleases.clear();
    if (!backend->pollEvents(events)) {
      engine->leaveBackground();  // a window closed while away still ends the run
      engine->quit();
    }
    bool inBackground = false;
    if (backend->backgroundChanged(inBackground)) inBackground ? engine->enterBackground() : engine->leaveBackground();
    while (next < script.events.size() && script.events[next].time <= start + 1e-9) {
      const ScriptEvent& se = script.events[next++];
      if (se.app != 0) {
        se.app > 0 ? engine->enterBackground() : engine->leaveBackground();
        continue;
      }
      events.push_back(se.event);
      if (se.tap) {
        iron::InputEvent up = se.event;
        up.kind = iron::InputEvent::Release;
        tapReleases.push_back(up);
      }
    }
    if (engine->frozen()) {
      // Away with nothing to show: no frame runs, and the time away is no frame's time.
      if (!o.headless || recorded) start += dt;
      lastWall = backend->now();
      continue;
    }
    if (record.is_open()) {
      record << "frame " << formatDouble(dt) << "\n";
      for (auto& e : events) record << formatEvent(start, e) << "\n";
    }
    const bool goOn = engine->frame(events, dt);
    if (digest.is_open()) digest << engine->time.frame << " " << std::hex << stateDigest(*engine) << std::dec << "\n";
    if (!o.headless) {
      backend->render(*engine, true);
      // The player's frame cap saves battery: the rest of the frame's time is slept away.
      const double minFrame = 1.0 / std::max(1, engine->settings.frameCap);
      const double spent = backend->now() - lastWall;
      if (spent < minFrame) std::this_thread::sleep_for(std::chrono::duration<double>(minFrame - spent));
    }
    if (!goOn) break;
    if (!o.headless || recorded) start += dt;
  }
  if (engine->failed()) {
    std::fprintf(stderr, "ironshift: %s\n", engine->error().c_str());
    return finish(1);
  }
  return finish(0);
}

}  // namespace app
