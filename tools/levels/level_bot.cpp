// A fixed reference player: plays every level of the catalogue with one strategy, the same on
// each, and prints a table of what it had left. It reads the running scene as a player reads the
// screen (where the hero, the enemies and the chased car are, their health) and plays by touch
// alone: the stick, and presses on the heroes' buttons and the panels' OK.
//
//   level_bot [--content DIR] [--levels 1,2,...] [--seconds S] [--hero 2|3] [--size WxH] [--trace]
//             [--scripts DIR]
//
// The strategy, decided every 0.05 s: tap OK on a briefing; on foot, walk at the nearest melee
// robot with health left and, once in reach, punch (held 0.45 s of every 0.6 s); in the car,
// follow the chased car's road 14 m ahead (or the car, when nearer), slowing into turns, backing
// off when stuck, and fire while it is within 12 degrees and 60 m ahead; with nothing to chase,
// drive at the nearest robot and turn into the robot 20 m short of it. Each level is also played
// by a player who only taps OK, which shows whether it can be lost. The game is deterministic,
// so the table is the same on every run. --trace prints where everything is once a second;
// --scripts writes the bot's touches as scripts (DIR/level01.txt ...) that the game replays:
// ironshift --headless --scene N --hero H --size WxH --script DIR/levelNN.txt (--size as given to
// the bot, 1280x720 by default).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/game_run.h"
#include "app/script.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/typewriter.h"
#include "iron/ui.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "shell/game_state.h"

using iron::GameObject;
using iron::InputEvent;
using iron::vec3;

namespace {

constexpr double kDt = 1.0 / 60.0;
constexpr float kPush = 150;  // pixels past the stick's centre on a 1280x720 screen: a full push
constexpr double kPi = 3.14159265358979323846;

struct Hero {
  const char* root;      // the object that moves
  const char* view;      // the drawn view the stick is read against
  const char* stick;     // the on-screen stick
  const char* punch;     // the main attack
  float reach;           // how near it walks before it strikes
};
const Hero kMale{"MalePanther", "MalePanther/NormalCamera/View", "MalePanther/PantherCanvas/Ground/Joystick",
                 "MalePanther/PantherCanvas/Actions/Punch", 1.3f};
const Hero kFemale{"FemalePanther", "FemalePanther/NormalCamera/View", "FemalePanther/PantherCanvas/Ground/Joystick",
                   "FemalePanther/PantherCanvas/Actions/Punch", 1.3f};
const Hero kRobot{"RobotHero", "RobotHero/RobotCamera/View", "RobotHero/RobotCanvas/Joystick",
                  "RobotHero/RobotCanvas/Punch", 1.4f};
const char* kCar = "CarHero/Car";
const char* kCarCanvas = "CarHero/CarControls/CarCanvas";

struct Result {
  bool won = false, lost = false;
  double seconds = 0;  // real seconds of play to the end panel
  float health = 0;    // the hero's bar, 0..1, at the end
  int crowd = 0;       // the most melee robots within 10 m of the hero on foot at once
};

float headingTo(vec3 from, vec3 to) { return static_cast<float>(std::atan2(to.x - from.x, to.z - from.z) * 180 / kPi); }
float turnOf(float want, float have) { return static_cast<float>(std::remainder(want - have, 360.0)); }
float flat(vec3 a, vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }
// Where an object faces on the ground, in degrees from +z toward +x.
float yawOf(const GameObject& o) {
  const vec3 f = o.transform.rotation() * vec3(0, 0, 1);
  return static_cast<float>(std::atan2(f.x, f.z) * 180 / kPi);
}

class Bot {
 public:
  Bot(app::GameRun& run, bool plays) : run_(run), e_(run.engine()), plays_(plays) {}

  bool trace = false;
  std::string* script = nullptr;  // the touches played, as a script the game replays

  Result play(double seconds) {
    Result r;
    for (long long n = 0; n < std::llround(seconds / kDt); ++n) {
      events_.clear();
      for (auto& p : tapped_) events_.push_back(release(p));
      tapped_.clear();
      const int end = ended();
      if (end != 0) {
        r.won = end > 0;
        r.lost = end < 0;
        r.seconds = n * kDt;
        break;
      }
      if (n % 3 == 0) decide(n * kDt);
      if (trace && n % 60 == 0) traceLine(n * kDt);
      if (script)
        for (auto& ev : events_) *script += app::formatEvent(n * kDt, ev) + "\n";
      if (!run_.step(events_, kDt)) break;
      r.seconds = (n + 1) * kDt;
      r.crowd = std::max(r.crowd, crowd());
    }
    if (auto* fill = find("Hud/Health/Fill"))
      if (auto* img = fill->get<iron::Image>()) r.health = img->fill();
    return r;
  }

 private:
  GameObject* find(const std::string& path) const { return e_.scene().findByPath(path); }
  bool shown(const std::string& path) const {
    auto* o = find(path);
    return o && o->activeInHierarchy();
  }
  vec3 at(const std::string& path) const { return find(path)->transform.position(); }

  static InputEvent press(const std::string& path) {
    InputEvent ev{InputEvent::Press};
    ev.path = path;
    return ev;
  }
  static InputEvent release(const std::string& path) {
    InputEvent ev{InputEvent::Release};
    ev.path = path;
    return ev;
  }
  void tap(const std::string& path) {
    events_.push_back(press(path));
    tapped_.push_back(path);
  }
  void hold(const std::string& path, bool on) {
    bool& held = held_[path];
    if (held == on) return;
    held = on;
    events_.push_back(on ? press(path) : release(path));
  }
  void releaseAll() {
    for (auto& [path, held] : held_)
      if (held) events_.push_back(release(path)), held = false;
    stick(nullptr, 0);
  }

  // The thumb on the hero's stick (where the layout puts it on this screen), pushed fully toward
  // `heading` on the ground, or lifted. The stick reads a push against the view as it was drawn
  // when the thumb went down, so the push is worked out against that. Positions are whole pixels.
  void stick(const Hero* h, float heading) {
    if (!h) {
      if (thumb_) events_.push_back(touch(InputEvent::TouchUp, stickAt_));
      thumb_ = false;
      return;
    }
    const auto& cfg = e_.config();
    if (!thumb_) {  // down on the stick's centre, which a floating stick then carries along
      auto* o = find(h->stick);
      auto* rect = o ? o->get<iron::UIRect>() : nullptr;
      if (!rect) return;
      const iron::vec2 c = e_.ui().normalizedCenter(*rect);
      thumbDown_ = {std::round(c.x * cfg.width), std::round(c.y * cfg.height)};
      events_.push_back(touch(InputEvent::TouchDown, thumbDown_));
      viewAtDown_ = yawOf(*find(h->view));
    }
    const float degrees = turnOf(heading, viewAtDown_);
    const float push = kPush * std::min(cfg.width / 1280.0f, cfg.height / 720.0f);
    const float a = static_cast<float>(degrees * kPi / 180);
    const iron::vec2 to{std::round(thumbDown_.x + push * std::sin(a)), std::round(thumbDown_.y + push * std::cos(a))};
    events_.push_back(touch(InputEvent::TouchMove, to));
    thumb_ = true;
    stickAt_ = to;
  }
  static InputEvent touch(InputEvent::Kind k, iron::vec2 p) {
    InputEvent ev{k};
    ev.finger = 1;
    ev.pos = p;
    return ev;
  }

  // 1 once the complete panel shows, -1 once a panel that only restarts shows, else 0.
  int ended() const {
    auto* panels = find("Panels");
    if (!panels) return 0;
    for (auto* p : panels->children()) {
      if (!p->activeInHierarchy() || !p->child("Restart") || p->child("Resume")) continue;
      return p->child("Next") ? 1 : -1;
    }
    return 0;
  }

  // A briefing's OK, once it can be pressed.
  bool briefing() {
    auto* panels = find("Panels");
    if (!panels) return false;
    for (auto* p : panels->children()) {
      auto* ok = p->child("OK");
      if (p->activeInHierarchy() && ok && ok->activeInHierarchy()) {
        releaseAll();
        tap(ok->path());
        return true;
      }
    }
    return false;
  }

  static float health(const GameObject& enemy) {
    auto* h = enemy.child("Health");
    auto* text = h ? h->get<iron::Text3D>() : nullptr;
    return text ? static_cast<float>(std::atof(text->text.c_str())) : 1.0f;
  }

  // Melee robots with health left within 10 m of the hero on foot: the ones that keep its strikes
  // from landing.
  int crowd() const {
    for (const Hero* h : {&kMale, &kFemale, &kRobot}) {
      if (!shown(h->root)) continue;
      const vec3 me = at(h->root);
      int near = 0;
      forEachMelee([&](GameObject& o) { near += flat(me, o.transform.position()) <= 10; });
      return near;
    }
    return 0;
  }

  template <class F>
  void forEachMelee(F&& f) const {
    e_.scene().forEachObject([&](GameObject& o) {
      if (!o.activeInHierarchy() || o.destroyed()) return;
      bool melee = false;
      for (auto& c : o.components()) melee |= c->typeName() == "EnemyPuch" || c->typeName() == "EnemyPuch1";
      if (melee && health(o) > 0) f(o);
    });
  }

  // The nearest enemy that counts toward a win (a melee robot with health left), or null.
  GameObject* nearestEnemy(vec3 from) const {
    GameObject* best = nullptr;
    float bestD = 1e9f;
    forEachMelee([&](GameObject& o) {
      const float d = flat(from, o.transform.position());
      if (d < bestD) bestD = d, best = &o;
    });
    return best;
  }

  void decide(double t) {
    if (briefing() || !plays_) return;
    if (shown(std::string(kCarCanvas) + "/Accel")) {
      if (!driving_) movedAt_ = lastT_ = t, last_ = at(kCar);  // a standstill at the wheel is no jam
      driving_ = true;
      return drive(t);
    }
    driving_ = false;
    for (const Hero* h : {&kMale, &kFemale, &kRobot})
      if (shown(h->root) && shown(h->view)) return walk(*h, t);
    releaseAll();
  }

  void walk(const Hero& h, double t) {
    for (const char* b : {"/Accel", "/Brake", "/Left", "/Right"}) hold(std::string(kCarCanvas) + b, false);
    const vec3 me = at(h.root);
    GameObject* enemy = nearestEnemy(me);
    if (!enemy) return releaseAll();
    const vec3 them = enemy->transform.position();
    const float d = flat(me, them);
    // Punches that have not hurt it for 1.5 s: a step at it, to face it again.
    const float hp = health(*enemy);
    if (enemy != foe_ || hp != foeHealth_) foe_ = enemy, foeHealth_ = hp, hurtAt_ = t;
    if (d <= h.reach && t - hurtAt_ > 1.5) stepUntil_ = t + 0.2, hurtAt_ = t + 0.2;
    if (d > h.reach || t < stepUntil_) {
      hold(h.punch, false);
      stick(&h, headingTo(me, them));
      return;
    }
    stick(nullptr, 0);
    // The punch: held 0.45 s of every 0.6 s.
    hold(h.punch, std::fmod(t - strikeFrom_, 0.6) < 0.45);
    if (!held_[h.punch]) return;
    if (t - lastStrike_ > 0.7) strikeFrom_ = t;
    lastStrike_ = t;
  }

  // A point 14 m further along the road the chased car drives than the hero's car is (the
  // route's nearest leg, never going back), or the chased car itself when it is nearer.
  vec3 aimOnRoute(vec3 me, vec3 target) {
    auto* path = find("ChasePath");
    if (!path || path->children().size() < 2) return target;
    std::vector<vec3> nodes;
    for (auto* n : path->children()) nodes.push_back(n->transform.position());
    auto project = [&](size_t k, float& along) {
      const vec3 a = nodes[k], b = nodes[k + 1];
      const float len = std::max(0.01f, flat(a, b));
      along = std::clamp(((me.x - a.x) * (b.x - a.x) + (me.z - a.z) * (b.z - a.z)) / len, 0.0f, len);
      return flat(me, a + (b - a) * (along / len));
    };
    float along = 0, best = 1e9f;
    size_t leg = leg_;
    for (size_t k = leg_; k + 1 < nodes.size() && k < leg_ + 3; ++k) {
      float u;
      if (const float d = project(k, u); d < best) best = d, leg = k, along = u;
    }
    leg_ = leg;
    float ahead = 14 + along;
    for (size_t k = leg; k + 1 < nodes.size(); ++k) {
      const float len = flat(nodes[k], nodes[k + 1]);
      if (ahead <= len) {
        const vec3 aim = nodes[k] + (nodes[k + 1] - nodes[k]) * (ahead / std::max(0.01f, len));
        return flat(me, target) < flat(me, aim) ? target : aim;
      }
      ahead -= len;
    }
    return target;
  }

  void drive(double t) {
    const std::string c = kCarCanvas;
    const vec3 me = at(kCar);
    const float heading = find(kCar)->transform.eulerAngles().y;
    auto* chased = find("ChaseCar");
    const bool chasing = chased && chased->activeInHierarchy() && !chased->destroyed();
    vec3 aim;
    if (chasing) {
      aim = aimOnRoute(me, chased->transform.position());
    } else if (GameObject* enemy = nearestEnemy(me)) {
      aim = enemy->transform.position();
      if (flat(me, aim) < 20) {  // near enough: stop and turn into the robot
        for (const char* b : {"/Accel", "/Left", "/Right"}) hold(c + b, false);
        // With an enemy too near to turn (no button), back away: braking at a stop reverses.
        const bool canTurn = shown(c + "/ToRobot");
        hold(c + "/Brake", canTurn ? !backing_ && speed_ > 0.5f : true);
        if (speed_ <= 0.5f && canTurn) tap(c + "/ToRobot");
        track(me, t, heading);
        return;
      }
    } else {
      return releaseAll();
    }
    const float turn = turnOf(headingTo(me, aim), heading);
    // Stuck against something: back off for a second, steering the other way.
    if (t < reverseUntil_) {
      hold(c + "/Accel", false);
      hold(c + "/Brake", true);
      hold(c + "/Left", turn > 0);
      hold(c + "/Right", turn < 0);
    } else {
      // Slow into a turn; on the straight, fast while the chased car is far ahead.
      const bool far = chasing && flat(me, chased->transform.position()) > 20;
      const float cap = std::fabs(turn) > 25 ? 8.0f : far ? 24.0f : 14.0f;
      hold(c + "/Brake", speed_ > cap + 3);
      hold(c + "/Accel", speed_ < cap);
      hold(c + "/Left", turn < -4);
      hold(c + "/Right", turn > 4);
      if (speed_ < 0.5f && t - movedAt_ > 1.0) reverseUntil_ = t + 1.2, movedAt_ = t + 1.2;
    }
    if (chasing && shown(c + "/Fire")) {
      const vec3 target = chased->transform.position();
      if (std::fabs(turnOf(headingTo(me, target), heading)) < 12 && flat(me, target) < 60 && t - fired_ > 0.4) {
        tap(c + "/Fire");
        fired_ = t;
      }
    }
    track(me, t, heading);
  }

  void traceLine(double t) const {
    std::string held;
    for (auto& [path, on] : held_)
      if (on) held += " " + path.substr(path.rfind('/') + 1);
    auto pos = [&](const char* p) {
      char b[64];
      if (!shown(p)) return std::string("-");
      const vec3 v = at(p);
      std::snprintf(b, sizeof b, "(%.0f %.0f)", v.x, v.z);
      return std::string(b);
    };
    std::string enemy = "-";
    for (const char* h : {"MalePanther", "FemalePanther", "RobotHero", kCar})
      if (shown(h))
        if (GameObject* o = nearestEnemy(at(h))) {
          auto* hp = o->child("Health");
          auto* text = hp ? hp->get<iron::Text3D>() : nullptr;
          char b[96];
          std::snprintf(b, sizeof b, "%s %.1f m hp %s", o->path().c_str(), flat(at(h), o->transform.position()),
                        text ? text->text.c_str() : "?");
          enemy = b;
          break;
        }
    float bar = 0;
    if (auto* fill = find("Hud/Health/Fill"))
      if (auto* img = fill->get<iron::Image>()) bar = img->fill();
    std::fprintf(stderr, "%6.1f health %.3f enemy %s (%d within 10 m) car %s robot %s panther %s chased %s leg %zu speed %.1f%s%s\n", t,
                 bar, enemy.c_str(), crowd(), pos(kCar).c_str(), pos("RobotHero").c_str(), pos("MalePanther").c_str(),
                 pos("ChaseCar").c_str(), leg_, speed_,
                 thumb_ ? " stick" : "", held.c_str());
  }

  // The car's speed, and whether it is going backward, from where it was at the last decision.
  void track(vec3 me, double t, float heading) {
    speed_ = static_cast<float>(flat(me, last_) / (t - lastT_ > 0 ? t - lastT_ : kDt));
    const float h = static_cast<float>(heading * kPi / 180);
    backing_ = (me.x - last_.x) * std::sin(h) + (me.z - last_.z) * std::cos(h) < 0;
    if (speed_ > 0.3f) movedAt_ = t;
    last_ = me;
    lastT_ = t;
  }

  app::GameRun& run_;
  iron::Engine& e_;
  bool plays_;
  std::vector<InputEvent> events_;
  std::vector<std::string> tapped_;
  std::map<std::string, bool> held_;
  bool thumb_ = false, driving_ = false, backing_ = false;
  iron::vec2 stickAt_{0, 0}, thumbDown_{0, 0};
  float viewAtDown_ = 0;  // the view's heading when the thumb went down
  double strikeFrom_ = 0, lastStrike_ = -1, fired_ = -1, reverseUntil_ = -1, movedAt_ = 0, lastT_ = 0;
  size_t leg_ = 0;
  GameObject* foe_ = nullptr;
  float foeHealth_ = 0;
  double hurtAt_ = 0, stepUntil_ = -1;
  float speed_ = 0;
  vec3 last_{0, 0, 0};
};

struct Setup {
  int hero = 2, width = 1280, height = 720;
  double seconds = 300;
  bool trace = false;
};

Result playLevel(std::shared_ptr<iron::Catalogue> cat, int scene, const Setup& s, bool plays,
                 std::string* script = nullptr) {
  app::RunDescription d;
  d.catalogue = cat;
  d.engine.contentRoot = cat->root;
  d.engine.headless = true;
  d.engine.width = s.width;
  d.engine.height = s.height;
  d.prefs = std::make_unique<iron::SqlitePrefs>(":memory:");
  d.hero = s.hero;
  d.scene = scene;
  app::GameRun run(std::move(d));
  if (!run.start()) {
    std::fprintf(stderr, "level_bot: scene %d: %s\n", scene, run.error().c_str());
    std::exit(1);
  }
  Bot bot(run, plays);
  bot.trace = s.trace;
  bot.script = script;
  return bot.play(s.seconds);
}

std::string outcome(const Result& r, double limit) {
  char buf[64];
  if (r.won || r.lost) std::snprintf(buf, sizeof buf, "%s at %.0f s", r.won ? "won" : "lost", r.seconds);
  else std::snprintf(buf, sizeof buf, "not over in %.0f s", limit);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string content = IRONSHIFT_SOURCE_CONTENT;
  std::vector<int> levels;
  Setup setup;
  std::string scripts;  // a folder for the bot's scripts
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--content" && i + 1 < argc) content = argv[++i];
    else if (a == "--seconds" && i + 1 < argc) setup.seconds = std::atof(argv[++i]);
    else if (a == "--hero" && i + 1 < argc) setup.hero = std::atoi(argv[++i]);
    else if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &setup.width, &setup.height) == 2) ++i;
    else if (a == "--trace") setup.trace = true;
    else if (a == "--scripts" && i + 1 < argc) scripts = argv[++i];
    else if (a == "--levels" && i + 1 < argc)
      for (char* s = argv[++i]; *s;) {
        levels.push_back(static_cast<int>(std::strtol(s, &s, 10)));
        if (*s == ',') ++s;
        else if (*s) break;
      }
    else {
      std::fprintf(stderr, "usage: level_bot [--content DIR] [--levels 1,2,...] [--seconds S] [--hero 2|3] [--size WxH] [--trace]\n"
                 "                 [--scripts DIR]\n");
      return 2;
    }
  }
  iron::registerPlatformTypes(iron::TypeRegistry::global());
  game::registerGameTypes(iron::TypeRegistry::global());
  std::string err;
  auto cat = iron::Catalogue::load(content, err);
  if (!cat) {
    std::fprintf(stderr, "level_bot: %s\n", err.c_str());
    return 2;
  }
  // Levels are scenes 2 to the one before free play, the last.
  const int count = static_cast<int>(cat->scenes.size()) - 3;
  if (levels.empty())
    for (int k = 1; k <= count; ++k) levels.push_back(k);
  std::printf("| level | reference bot | its health left | most robots within 10 m | doing nothing |\n|---|---|---|---|---|\n");
  for (int k : levels) {
    if (k < 1 || k > count) continue;
    std::string script = "# Level " + std::to_string(k) + " (scene " + std::to_string(k + 1) + "), hero " +
                         std::to_string(setup.hero) + ": the reference bot's touches, from the level's first frame.\n";
    const Result bot = playLevel(cat, k + 1, setup, true, &script);
    if (!scripts.empty()) {
      char name[32];
      std::snprintf(name, sizeof name, "/level%02d.txt", k);
      std::ofstream(scripts + name) << script;
    }
    Setup quiet = setup;
    quiet.trace = false;
    const Result idle = playLevel(cat, k + 1, quiet, false);
    std::printf("| %d | %s | %.0f%% | %d | %s |\n", k, outcome(bot, setup.seconds).c_str(), bot.health * 100, bot.crowd,
                outcome(idle, setup.seconds).c_str());
    std::fflush(stdout);
  }
  return 0;
}
