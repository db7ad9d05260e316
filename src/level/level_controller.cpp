#include "level/level_controller.h"

#include "enemies/melee_enemy.h"
#include "level/briefing.h"
#include "level/player_health.h"
#include "iron/engine.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "shell/hero.h"
#include "shell/levels.h"
#include "shell/main_menu.h"

namespace game {

namespace {
constexpr float kKillCameraScale = 0.5f;    // slow motion while an enemy dies
constexpr float kKillCameraSeconds = 1.0f;  // scaled seconds of one kill-camera cycle
constexpr float kWinSeconds = 2.0f;         // scaled seconds from the winning kill to the panel


// The kill camera of the selected hero over its main camera, or back.
void showKillCamera(Genral& g, bool on) {
  const int hero = selectedHero().index();
  if (iron::GameObject* kill = g.cameraclas.at(hero)) kill->setActive(on);
  if (iron::GameObject* main = g.maincamera.at(hero)) {
    if (auto* cam = main->get<iron::Camera>())
      cam->setEnabled(!on);
    else
      g.engine().contentFault(g.scene().file() + ": " + g.gameObject->path() + ": Genral.maincamera entry " +
                                  std::to_string(hero) + " has no camera",
                              "Genral.maincamera.camera");
  }
}

// A paused, won, lost or briefing game stays frozen: the kill camera only switches cameras then.
void setTimeScaleUnlessFrozen(iron::Engine& e, float scale) {
  if (e.time.timeScale != 0) e.time.timeScale = scale;
}

// What Restart and Mainmenu put back before they leave the level.
void restoreHud(Genral& g) {
  g.engine().resumeAudio();
  g.Minimap.setActive(true);
  g.BtnAudio.setActive(false);
  g.HudCanvas.setActive(true);
  g.CarCanvas.setActive(true);
  g.pantharcanvas.setActive(true);
  g.femalepantharcanvas.setActive(true);
  g.RobotCanvas.setActive(true);
  g.engine().time.timeScale = 1;
}
}  // namespace

void Genral::describe(iron::Fields<Genral>& f) {
  f.ref("CArcontroler", &Genral::CArcontroler)
      .ref("RobotControler", &Genral::RobotControler)
      .ref("Caranimation", &Genral::Caranimation)
      .ref("Robotanimation", &Genral::Robotanimation)
      .ref("Robot", &Genral::Robot)
      .ref("CAr", &Genral::CAr)
      .ref("HudCanvas", &Genral::HudCanvas)
      .ref("RobotParent", &Genral::RobotParent)
      .ref("CarCamera", &Genral::CarCamera)
      .ref("RobotCamera", &Genral::RobotCamera)
      .ref("completepanel", &Genral::completepanel)
      .ref("pausepanel", &Genral::pausepanel)
      .ref("BtnAudio", &Genral::BtnAudio)
      .ref("CarCanvas", &Genral::CarCanvas)
      .ref("RobotCanvas", &Genral::RobotCanvas)
      .ref("backlights", &Genral::backlights)
      .ref("RobotCameRotate", &Genral::RobotCameRotate)
      .ref("pantharcanvas", &Genral::pantharcanvas)
      .ref("femalepantharcanvas", &Genral::femalepantharcanvas)
      .list("cameraclas", &Genral::cameraclas)
      .list("maincamera", &Genral::maincamera)
      .ref("Toggle", &Genral::Toggle)
      .ref("Minimap", &Genral::Minimap)
      .handler("Pausee", &Genral::Pausee)
      .handler("Resum", &Genral::Resum)
      .handler("Restart", &Genral::Restart)
      .handler("Mainmenu", &Genral::Mainmenu)
      .handler("Next", &Genral::Next)
      .handler("ToggleSound", &Genral::ToggleSound)
      .handler("LightUP", &Genral::LightUP)
      .handler("LightDOWN", &Genral::LightDOWN)
      .handler("CarToRobot", &Genral::CarToRobot)
      .handler("RobotToCar", &Genral::RobotToCar);
}

void Genral::created() {
  EnemyPuch::Counter = 0;
  // A level left in the middle of a death or a defeat must not leave this level's enemies held
  // or its kill camera running.
  EnemyPuch::xyz = false;
  EnemyPuch::diebool = false;
  EnemyPuch1::diebool = false;
  PlayerHealth::playerhealthoff = false;
}

void Genral::update() {
  // A level that the app left for the background in play comes back paused; not when time
  // already stands still (paused, won, lost). The back key taps the pause button, where the
  // player's settings say so.
  iron::Engine& e = engine();
  if (e.pauseRequested() && e.time.timeScale != 0) Pausee();

  // Win rule: a level is won once its number of kills is counted. "At least" rather than
  // "exactly", so two enemies removed in one frame cannot step over the level's number. The
  // first frame that matches starts the wait before the win panel.
  const Level* level = levelInScene(engine().sceneIndex());
  if (level && EnemyPuch::Counter >= level->number && !engine().scheduler.isRunning(this, "Complete"))
    engine().scheduler.start(this, "Complete", Complete());

  // Kill camera, re-applied every frame while an enemy is dying, and ended by one timer started
  // with its first frame.
  if (EnemyPuch::xyz) {
    showKillCamera(*this, true);
    setTimeScaleUnlessFrozen(engine(), kKillCameraScale);
    if (!engine().scheduler.isRunning(this, "blue")) engine().scheduler.start(this, "blue", blue());
  }
}

iron::Sequence Genral::blue() {
  co_await iron::wait(kKillCameraSeconds);
  showKillCamera(*this, false);
  setTimeScaleUnlessFrozen(engine(), 1);
  EnemyPuch::xyz = false;
}

iron::Sequence Genral::Complete() {
  Level1Instructions::timeron = false;
  co_await iron::wait(kWinSeconds);
  RobotCanvas.setActive(false);
  pantharcanvas.setActive(false);
  femalepantharcanvas.setActive(false);
  HudCanvas.setActive(false);
  Minimap.setActive(false);
  completepanel.setActive(true);
  engine().time.timeScale = 0;
  EnemyPuch::Counter = 0;
  storeProgressForScene(engine().prefs(), engine().sceneIndex());
}

void Genral::Pausee() {
  engine().pauseAudio();
  Minimap.setActive(false);
  BtnAudio.setActive(false);
  CarCanvas.setActive(false);
  HudCanvas.setActive(false);
  RobotCanvas.setActive(false);
  pantharcanvas.setActive(false);
  femalepantharcanvas.setActive(false);
  engine().time.timeScale = 0;
  pausepanel.setActive(true);
}

void Genral::Resum() {
  engine().resumeAudio();
  Minimap.setActive(true);
  BtnAudio.setActive(false);
  CarCanvas.setActive(true);
  pantharcanvas.setActive(true);
  femalepantharcanvas.setActive(true);
  RobotCanvas.setActive(true);
  HudCanvas.setActive(true);
  engine().time.timeScale = 1;
  pausepanel.setActive(false);
}

// The three ways out of a level load with "reset": time scale 1 and audio resumed as the load
// takes effect, whatever another behaviour does to them later in this frame.
void Genral::Restart() {
  restoreHud(*this);
  engine().loadScene(engine().sceneIndex(), true);
}

void Genral::Mainmenu() {
  restoreHud(*this);
  engine().loadScene(kMenuScene, true);
}

void Genral::Next() {
  engine().loadScene(kMenuScene, true);
  engine().time.timeScale = 1;
  engine().resumeAudio();
}

void Genral::ToggleSound() { Toggle.setActive(true); }
void Genral::LightDOWN() { backlights.setActive(true); }
void Genral::LightUP() { backlights.setActive(false); }

}  // namespace game
