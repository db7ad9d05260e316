/*
 * Gives tests a throwaway content folder, an engine stepped frame by frame inside the test, and
 * child processes that run the game or a writer to be killed. A TempContent gathers scenes and
 * settings on disk; constructing a TestGame loads its catalogue and builds the engine, so the
 * scenes belong in place before that. The process helpers share nothing with that engine: they
 * hand back captured output, a parsed state file, a pid or the last value read from a pipe.
 */
#include "support/test_support.h"
#include "support/run_game.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/systems.h"
#include "iron/object.h"
#include "iron/typewriter.h"
#include "shell/game_state.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
// Under node (the web build's tests) there is no popen: the game runs through node's own
// child processes; the output comes back in malloc'd memory.
EM_JS(char*, runShellUnderNode, (const char* cmd, int* status), {
  const r = require('child_process').spawnSync('/bin/sh', ['-c', UTF8ToString(cmd)], {encoding: 'utf8', maxBuffer: 1 << 28});
  HEAP32[status >> 2] = r.status === null ? -1 : r.status;
  const out = (r.stdout || '') + (r.stderr || '');
  const n = lengthBytesUTF8(out) + 1;
  const p = _malloc(n);
  stringToUTF8(out, p, n);
  return p;
});
#endif

namespace fs = std::filesystem;

namespace testing_support {

std::string tempPath(const std::string& name) {
  // One folder for the test program, removed when the program ends.
  static const struct TempDir {
    std::string path;
    bool made = false;
    TempDir() {
      std::string t = (fs::temp_directory_path() / "ironshift-test-XXXXXX").string();
      // mkdtemp replaces the X's inside `t` itself, so `t` then holds the real name. On failure
      // `made` stays false, which keeps the destructor from deleting the system's shared temp
      // folder.
      made = mkdtemp(t.data()) != nullptr;
      path = made ? t : fs::temp_directory_path().string();
    }
    ~TempDir() {
      std::error_code ec;
      if (made) fs::remove_all(path, ec);
    }
  } dir;
  return dir.path + "/" + name;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

TempContent::TempContent() {
  std::string t = (fs::temp_directory_path() / "ironshift-content-XXXXXX").string();
  root_ = mkdtemp(t.data());
}

TempContent::~TempContent() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TempContent::scene(int index, const std::string& json) {
  scenes_[index] = json;
  file("scenes/scene" + std::to_string(index) + ".json", json);
  writeCatalogue();
}

void TempContent::file(const std::string& rel, const std::string& text) { writeFile(root_ + "/" + rel, text); }

void TempContent::settings(const std::string& json) {
  file("settings.json", json);
  // Without this flag the next writeCatalogue() would put the default settings over these. Writing
  // settings.json through file() does not set it.
  settingsWritten_ = true;
}

void TempContent::copyFromGame(const std::string& rel) {
  const fs::path to = fs::path(root_) / rel;
  fs::create_directories(to.parent_path());
  // Copies, not links: the loader refuses links out of the content folder.
  fs::copy(fs::path(IRONSHIFT_SOURCE_CONTENT) / rel, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  if (rel == "settings.json") settingsWritten_ = true;
}

void TempContent::writeCatalogue() {
  nlohmann::json cat;
  cat["scenes"] = nlohmann::json::array();
  // The map is ordered, so its last key is the highest index. With only scene 2 given, the
  // catalogue lists scenes 0, 1 and 2, and 0 and 1 are written as empty scenes; with none given,
  // -1 skips the loop and the list stays empty.
  int last = scenes_.empty() ? -1 : scenes_.rbegin()->first;
  for (int i = 0; i <= last; ++i) {
    if (!scenes_.count(i)) file("scenes/scene" + std::to_string(i) + ".json", R"({"objects": []})");
    cat["scenes"].push_back("scenes/scene" + std::to_string(i) + ".json");
  }
  file("catalogue.json", cat.dump());
  if (!settingsWritten_)
    file("settings.json", R"({"layers": ["Default", "Player", "Enemy", "PlayerStrike", "EnemyStrike", "Shell"],
      "ignoreCollisions": [["Player", "Shell"]], "storeUrl": "https://example.org/store",
      "moreGamesUrl": "https://example.org/more"})");
}

void registerAllTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  iron::registerPlatformTypes(iron::TypeRegistry::global());
  game::registerGameTypes(iron::TypeRegistry::global());
}

TestGame::TestGame(TempContent& content, iron::EngineConfig cfg) {
  registerAllTypes();
  game::resetSharedStatics();
  // Content on which scene() was never called still gets its catalogue and settings here, before
  // the load needs them.
  content.writeCatalogue();
  std::string err;
  catalogue_ = iron::Catalogue::load(content.root(), err);
  if (!catalogue_) throw std::runtime_error(err);
  cfg.contentRoot = content.root();
  engine_ = std::make_unique<iron::Engine>(cfg, catalogue_, services.with(&prefs), game::sharedStatics());
  // Takes the address of a field inside the engine, so it has to follow the engine's construction.
  services.device.stampWith(&engine_->time.frame);
  iron::attachCoreSystems(*engine_);
}

// The engine was built with pointers to `services` and `prefs`, so it goes while both still exist.
TestGame::~TestGame() { engine_.reset(); }

bool TestGame::start(int s) { return engine_->start(s); }

bool TestGame::frame(const std::vector<iron::InputEvent>& events, double dt) { return engine_->frame(events, dt); }

void TestGame::run(double seconds, double dt) {
  // Rounded, so that a quotient just under a whole number loses no frame: 0.5 s at the default
  // step is 30 frames.
  const long long n = std::llround(seconds / dt);
  for (long long i = 0; i < n; ++i)
    if (!frame({}, dt)) return;
}

// Takes two frames, with the press and the release each in its own.
void TestGame::tap(const std::string& path) {
  iron::InputEvent press{iron::InputEvent::Press};
  press.path = path;
  frame({press});
  iron::InputEvent release{iron::InputEvent::Release};
  release.path = path;
  frame({release});
}

std::vector<std::string> TestGame::faults() const {
  std::vector<std::string> out;
  for (auto& l : engine_->log())
    if (l.kind == "fault") out.push_back(l.text);
  return out;
}

ExeResult runGame(const std::vector<std::string>& args, bool withState) {
  ExeResult r;
  static int counter = 0;
  // The pid and the counter keep names apart between processes and between calls.
  const std::string state = tempPath("state" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".json");
  std::string cmd = "SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen '" IRONSHIFT_EXE "'";
  // A run that renders starts the software GL driver's threads, which the leak checker of the
  // sanitizer build cannot stop at exit (its tracer crashes); such runs skip the leak check only.
  if (std::find(args.begin(), args.end(), "--screenshot") != args.end())
    cmd = "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" " + cmd;
  for (auto& a : args) cmd += " '" + a + "'";
  if (withState) cmd += " --state-out '" + state + "'";
  cmd += " 2>&1";
#ifdef __EMSCRIPTEN__
  char* out = runShellUnderNode(cmd.c_str(), &r.exitCode);
  r.output = out;
  free(out);
#else
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  // Reached only after the output has been read to its end. A status that is not a normal exit
  // gives -1.
  const int status = pclose(p);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
  if (withState && fs::exists(state)) {
    // With exceptions off, malformed JSON gives a discarded value instead of throwing;
    // stateObject() answers null for it, as for a state never written.
    r.state = nlohmann::json::parse(readFile(state), nullptr, false);
    fs::remove(state);
  }
  return r;
}

const nlohmann::json* stateObject(const nlohmann::json& state, const std::string& path) {
  if (!state.contains("objects")) return nullptr;
  // The pointer returned points into `state`, so it lasts only as long as that object is kept
  // unchanged.
  for (auto& o : state["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}

}  // namespace testing_support

// Node runs no second process: there both fail (fork returns -1), and the tests that use them are
// left out of the web build's runs.
namespace testing_support {

pid_t startGame(std::vector<std::string> args, const std::string& log) {
  args.insert(args.begin(), IRONSHIFT_EXE);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must not change before execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(126);
    execv(IRONSHIFT_EXE, argv.data());
    // Reached only when execv fails. _exit skips static destructors, which in this forked copy
    // would delete the test program's own temp folder.
    _exit(127);
  }
  return pid;
}

KilledWriter killWriterAfter(std::chrono::microseconds delay, long none,
                             const std::function<void(const Report&)>& writeForever) {
  int fds[2];
  if (pipe(fds) != 0) return {none, false};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    writeForever([&](long v) {
      // A value this small goes into a pipe whole or not at all, so the kill cannot leave half of
      // one.
      if (write(fds[1], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) _exit(4);
    });
    _exit(3);
  }
  // While the parent held this end open, the read loop below would never see the end of the pipe.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {none, false};
  }
  std::this_thread::sleep_for(delay);
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // A writer that had already ended keeps its own exit status, as the signal no longer affects it,
  // so `killed` is false.
  KilledWriter out{none, WIFSIGNALED(status)};
  // Reports wait in the pipe after the writer's death; reading 1, 2, 3 leaves 3. A kill between a
  // store and its report means the store may be one value ahead.
  long v = 0;
  while (read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) out.reported = v;
  close(fds[0]);
  return out;
}

}  // namespace testing_support
