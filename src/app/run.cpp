#include "app/run.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "app/game_run.h"
#include "app/options.h"
#include "app/run_log.h"
#include "app/state_dump.h"
#include "app/stop_signals.h"
#include "iron/content.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/settings.h"
#include "iron/typewriter.h"
#include "iron/ui.h"
#include "platform/files.h"
#include "platform/prefs_sqlite.h"
#include "platform/sdl/sdl_backend.h"
#include "shell/game_state.h"

namespace app {

namespace fs = std::filesystem;

namespace {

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

// A store's file: the one given, else a temporary one for headless runs (removed at the end;
// `keep` false leaves only the name, where no file yet means the defaults), else the user's.
std::string storePath(const Options& o, const std::string& given, const char* userFile, bool keep, RunDescription& d) {
  if (!given.empty()) return given;
  if (!o.headless) return iron::userSavePath(userFile);
  std::string path = tempPrefsPath();
  if (!keep) {
    std::error_code ec;
    fs::remove(path, ec);
  }
  d.removeAtEnd.push_back(path);
  return path;
}

// The native run: the window (or the headless stand-in, which still renders offscreen for a
// screenshot), SDL's sound, the progress and settings files, the window's device.
bool describeRun(Options& o, std::shared_ptr<iron::Catalogue> cat, RunDescription& d) {
  if (!o.headless || !o.screenshot.empty()) {
    std::string err;
    d.backend = iron::makeSdlBackend(o.headless, o.width, o.height, o.gizmos, err);
    if (!d.backend) {
      std::fprintf(stderr, "ironshift: %s\n", err.c_str());
      if (!o.headless) return false;
    }
  }
  if (d.backend && !o.headless) {
    o.width = d.backend->width();
    o.height = d.backend->height();
  }
  d.catalogue = cat;
  d.engine.platform = o.platform == "phone" ? iron::PlatformKind::Phone : iron::PlatformKind::Desktop;
  d.engine.width = o.width;
  d.engine.height = o.height;
  d.engine.seed = o.seed;
  d.engine.headless = o.headless;
  d.engine.fixedResolution = o.fixedResolution;
  d.scene = o.scene;
  d.rendered = !o.headless;
  std::string warning;
  d.prefs = std::make_unique<iron::SqlitePrefs>(storePath(o, o.prefs, "progress.db", true, d), &warning);
  if (!warning.empty()) d.warnings.push_back(warning);
  warning.clear();
  d.settings = std::make_unique<iron::SettingsFile>(storePath(o, o.settings, "settings.json", false, d), &warning);
  if (!warning.empty()) d.warnings.push_back(warning);
  for (auto& kv : o.prefSeeds) {
    const size_t eq = kv.find('=');
    d.prefSeeds.emplace_back(kv.substr(0, eq), std::stoi(kv.substr(eq + 1)));
  }
  d.audio = iron::makeSdlAudio(cat->root, o.headless);
  if (!o.headless) d.device = iron::makeSdlDevice(*d.backend);
  if (o.sceneGiven || o.heroGiven) d.hero = o.hero;
  return true;
}

// Why no file can be written at `path` (a folder in its place, its folder missing or closed),
// or "" when one can.
std::string whyUnwritable(const std::string& path) {
  const fs::path p(path);
  const std::string dir = p.has_parent_path() ? p.parent_path().string() : ".";
  if (iron::fileKind(path) == iron::FileKind::Folder) return "it is a folder";
  if (iron::fileKind(dir) != iron::FileKind::Folder) return "its folder " + dir + " does not exist";
  if (access(dir.c_str(), W_OK) != 0) return "its folder " + dir + " cannot be written";
  return "";
}

// The files the run was asked to write, checked before it starts: one that cannot be written is
// an error now, not a run that ends without it.
bool outputsWritable(const Options& o) {
  bool ok = true;
  for (auto [option, path] : {std::pair{"--state-out", &o.stateOut}, std::pair{"--screenshot", &o.screenshot},
                              std::pair{"--record", &o.record}, std::pair{"--digest", &o.digest}}) {
    const std::string why = path->empty() ? "" : whyUnwritable(*path);
    if (why.empty()) continue;
    std::fprintf(stderr, "ironshift: %s %s: cannot be written (%s)\n", option, path->c_str(), why.c_str());
    ok = false;
  }
  return ok;
}

// Each scripted press that missed, told once with its script line (the state file's misses list
// has them all, with their reasons).
void tellMisses(iron::Engine& engine, size_t& told) {
  const auto& misses = engine.ui().misses();
  for (; told < misses.size(); ++told)
    if (misses[told].line > 0)
      std::fprintf(stderr, "ironshift: script line %d: the press of %s missed: %s\n", misses[told].line,
                   shortened(misses[told].path).c_str(), misses[told].reason.c_str());
}

// Frames until the run's time is up, the script's recording ends, the game quits or fails, or the
// system asks the run to stop. The script's times are real seconds from the run's start: fixed
// steps headless, the frames' own times in a recording, the clock in a window. False when the
// recording or the digest could not be written whole.
bool play(GameRun& game, const Options& o, const Script& script) {
  const bool recorded = !script.frameTimes.empty();
  const long long frames = o.seconds >= 0 ? std::llround(o.seconds / o.frameDt)
                                           : (recorded ? static_cast<long long>(script.frameTimes.size()) : -1);
  ScriptFeeder feeder(script);
  InputRecorder recorder;
  DigestWriter digest;
  bool written = recorder.open(o.record, o);
  written = digest.open(o.digest) && written;
  size_t missesTold = 0;
  int markedScene = -1;
  iron::Backend& window = game.backend();
  double start = 0;  // this frame's start, real seconds from the run's start
  std::vector<iron::InputEvent> events;
  double lastWall = window.now();
  for (long long n = 0; frames < 0 || n < frames; ++n) {
    double dt;
    if (recorded && static_cast<size_t>(n) < script.frameTimes.size()) dt = script.frameTimes[static_cast<size_t>(n)];
    else if (o.headless) dt = o.frameDt;
    else {
      const double now = window.now();
      dt = now - lastWall;
      lastWall = now;
    }
    if (o.headless && !recorded) start = static_cast<double>(n) * o.frameDt;
    // A frozen game keeps what came in for the frame it goes on with.
    if (!game.frozen()) events.clear();
    feeder.releaseTaps(events);
    game.pollWindow(events);
    feeder.feed(start, events, game);
    if (game.frozen()) {
      // Away with nothing to show: no frame runs, and the time away is no frame's time.
      if (stopSignal()) break;
      if (!o.headless || recorded) start += dt;
      lastWall = window.now();
      continue;
    }
    recorder.frame(dt, game.appChanges(), events);
    const bool goOn = game.step(events, dt);
    if (o.markScenes && game.engine().sceneIndex() != markedScene) {
      markedScene = game.engine().sceneIndex();
      std::fprintf(stderr, "ironshift: scene %d: first frame %s\n", markedScene, o.headless ? "played" : "drawn");
    }
    tellMisses(game.engine(), missesTold);
    digest.frame(game.engine());
    if (!o.headless) {
      // The player's frame cap saves battery: the rest of the frame's time is slept away.
      const double minFrame = 1.0 / std::max(1, game.engine().settings.frameCap);
      const double spent = window.now() - lastWall;
      if (spent < minFrame) std::this_thread::sleep_for(std::chrono::duration<double>(minFrame - spent));
    }
    if (!goOn || stopSignal()) break;
    if (!o.headless || recorded) start += dt;
  }
  written = recorder.close() && written;
  return digest.close() && written;
}

// How the run ends: 130 for a stop by SIGINT; 1 when a scene could not be loaded, or when a
// headless run logged a content fault (play went on; the code tells a test run of it); else 0.
int endCode(GameRun& game, bool headless) {
  int code = game.failed() ? 1 : 0;
  if (headless)
    for (auto& line : game.engine().log())
      if (line.kind == "fault") code = 1;
  const int sig = stopSignal();
  return sig && stopExitCode(sig) != 0 ? stopExitCode(sig) : code;
}

// The state file and the screenshot the run was asked for, whatever ended it; returns `code`, or
// 2 when something the run was asked to write could not be (`written` false: the recording or
// the digest). A scene that could not be loaded has told its faults already.
int finish(GameRun& game, const Options& o, int code, bool written = true) {
  std::string why;
  if (!o.stateOut.empty() && !iron::writeWholeFile(o.stateOut, stateJson(game.engine(), game.deviceLog()).dump(1) + "\n", &why)) {
    std::fprintf(stderr, "ironshift: --state-out %s: cannot be written (%s)\n", o.stateOut.c_str(), why.c_str());
    written = false;
  }
  why.clear();
  if (!o.screenshot.empty() && !game.backend().screenshot(game.engine(), o.screenshot, why)) {
    std::fprintf(stderr, "ironshift: --screenshot %s: %s\n", o.screenshot.c_str(), why.c_str());
    written = false;
  }
  return written || code == 130 ? code : 2;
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
  Script script;
  if (const int code = readCommandLine(args, o, script); code >= 0) return code;
  registerTypes();
  iron::installSdlFileReader();  // every content file through SDL_RWops (app bundles too)
  std::string err;
  auto cat = iron::Catalogue::load(o.content.empty() ? findContentRoot(exePath) : o.content, err, o.catalogue);
  if (!cat) {
    std::fprintf(stderr, "ironshift: %s\n", err.c_str());
    return 1;
  }
  if (o.checkContent) return checkContent(cat);
  if (o.scene < 0 || static_cast<size_t>(o.scene) >= cat->scenes.size()) {
    std::fprintf(stderr, "ironshift: scene %d is not in the catalogue (0 to %zu)\n", o.scene, cat->scenes.size() - 1);
    return 2;
  }
  if (!outputsWritable(o)) return 2;
  catchStopSignals();
  RunDescription description;
  if (!describeRun(o, cat, description)) return 1;
  GameRun game(std::move(description));
  if (!game.start()) return finish(game, o, 1);
  const bool written = play(game, o, script);
  return finish(game, o, endCode(game, o.headless), written);
}

}  // namespace app
