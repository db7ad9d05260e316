/*
 * Runs the scripted beats of the chase missions, each set off by a trigger that looks at the tag
 * of the object entering. The cut-in is a timed sequence that hands over to a briefing; hits then
 * drain the chased car's bar until it is empty, or the car reaches the hideout and a second
 * briefing opens the fight. Both briefings stop the game through the shared time scale, which
 * their OK handlers set back to 1. The win stops it too, and nothing here starts it again.
 */
#include "missions/robber_chase.h"

#include "missions/path_traffic.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "shell/levels.h"

namespace game {

namespace {
// Switches a behaviour of this folder on the object a field names; a missing one is a content
// fault (logged once by comp()).
template <class T>
void enableOn(const iron::ObjRef& ref) {
  if (T* c = ref.comp<T>()) c->setEnabled(true);
}
}  // namespace

void Robber::describe(iron::Fields<Robber>& f) {
  f.ref("Robber1", &Robber::Robber1)
      .ref("Robber2", &Robber::Robber2)
      .ref("smokeparticle", &Robber::smokeparticle)
      .ref("Tyreparticle", &Robber::Tyreparticle)
      .ref("car", &Robber::car)
      .ref("RobotController", &Robber::RobotController)
      .ref("MovieCam", &Robber::MovieCam)
      .ref("ChaseCArHelath", &Robber::ChaseCArHelath)
      .ref("Tyre", &Robber::Tyre)
      .ref("Tyre1", &Robber::Tyre1)
      .ref("minimap", &Robber::minimap)
      .ref("RobotCanvas", &Robber::RobotCanvas)
      .ref("InstructionPanel", &Robber::InstructionPanel)
      .ref("InstructiuonText", &Robber::InstructiuonText)
      .handler("OkBtn", &Robber::OkBtn);
}

void Robber::created() {
  // Both stay hidden through the cut-in and the briefing; OkBtn() brings them back.
  minimap.setActive(false);
  RobotCanvas.setActive(false);
}

void Robber::triggerEnter(iron::Collider& other) {
  if (other.gameObject->tag != "Robber") return;
  Robber1.setActive(false);
  Robber2.setActive(false);
  // Each entering robber starts a run of its own; the first to reach the stop in smokeOn() ends
  // the rest.
  engine().scheduler.start(this, "smokeOn", smokeOn());
}

iron::Sequence Robber::smokeOn() {
  // Counted from the robber's entry, the smoke starts at 1.5 s, the car drives off at 4 s and the
  // briefing opens at 7.5 s of game time.
  co_await iron::wait(1.5f);
  smokeparticle.setActive(true);
  Tyreparticle.setActive(true);
  co_await iron::wait(2.5f);
  ChaseCArHelath.setActive(true);
  smokeparticle.setActive(false);
  // The agent and the wheel spin are separate components, so they are switched on together for the
  // wheels to turn as the car moves.
  enableOn<AgentTraffic>(car);
  enableOn<Rotation>(Tyre);
  enableOn<Rotation>(Tyre1);
  co_await iron::wait(3.5f);
  RobotController.setActive(true);
  MovieCam.setActive(false);
  // Ends every other copy too: a second robber's entry during the cut-in briefs only once.
  engine().scheduler.stop(this, "smokeOn");
  // The pause comes after the last wait, since waits count game time and would not run out at time
  // scale 0.
  engine().time.timeScale = 0;
  InstructionPanel.setActive(true);
  const Level* level = levelInScene(engine().sceneIndex());
  // With no level for this scene the chase is None, and the panel keeps the text it already had.
  const Chase chase = level ? level->chase : Chase::None;
  if (iron::Text* t = InstructiuonText.get()) {
    if (chase == Chase::Robbers) t->text = " Chase the Robbers Car ";
    if (chase == Chase::Gangsters) t->text = " Shoot down the Gangster Car before it reaches the enemy hideout ";
  }
}

void Robber::OkBtn() {
  engine().time.timeScale = 1;
  minimap.setActive(true);
  InstructionPanel.setActive(false);
  RobotCanvas.setActive(true);
}

void ChaseCarLife::describe(iron::Fields<ChaseCarLife>& f) {
  f.ref("CarLife", &ChaseCarLife::CarLife)
      .ref("Completedpanel", &ChaseCarLife::Completedpanel)
      .ref("VehConstroller", &ChaseCarLife::VehConstroller)
      .ref("RobotController", &ChaseCarLife::RobotController);
}

void ChaseCarLife::triggerEnter(iron::Collider& other) {
  // The tag is read from the collider's own object, so a tag set only on its parent does not count
  // as a hit.
  const std::string& tag = other.gameObject->tag;
  const bool fire = tag == "Fire", punch = tag == "enemypunch";
  if (!fire && !punch) return;
  iron::Image* bar = CarLife.get();
  if (!bar) return;
  // 32-bit arithmetic, as the bar stores it: the 20th shot from full goes just below 0.
  const float hit = fire ? 0.05f : 0.02f;
  // Hits add up whatever their kind: three shots and five punches take 0.15 + 0.10, leaving a full
  // bar at about 0.75.
  bar->setFill(bar->fill() - hit);
}

void ChaseCarLife::update() {
  iron::Image* bar = CarLife.get();
  if (!bar || bar->fill() != 0.0f) return;
  // Won: re-applied every frame while the bar is empty.
  Completedpanel.setActive(true);
  VehConstroller.setActive(false);
  RobotController.setActive(false);
  engine().time.timeScale = 0;
  // The chase's win unlocks the next level as a fight's win does, once.
  if (!progressStored_) {
    progressStored_ = true;
    storeProgressForScene(engine().prefs(), engine().sceneIndex());
  }
}

void ChaseTOFight::describe(iron::Fields<ChaseTOFight>& f) {
  f.ref("EnemyRobot", &ChaseTOFight::EnemyRobot)
      .ref("enemycar", &ChaseTOFight::enemycar)
      .ref("garage", &ChaseTOFight::garage)
      .ref("InstructionPanel", &ChaseTOFight::InstructionPanel)
      .ref("InstructiuonText", &ChaseTOFight::InstructiuonText)
      .handler("OkBtn", &ChaseTOFight::OkBtn);
}

void ChaseTOFight::triggerEnter(iron::Collider& other) {
  if (other.gameObject->tag != "ChaseCar") return;
  if (iron::BoxCollider* box = garage.comp<iron::BoxCollider>()) box->setEnabled(true);
  EnemyRobot.setActive(true);
  // Destroys the object the field names, not the one that entered; the null test covers an entry
  // after the car is gone.
  if (iron::GameObject* c = enemycar.get()) scene().destroy(c);
  // The enemies are already active here, but the fight waits at time scale 0 until OkBtn().
  engine().time.timeScale = 0;
  InstructionPanel.setActive(true);
  if (iron::Text* t = InstructiuonText.get()) t->text = " Transform into robot form and Eliminate the Enemy Robots  ";
}

void ChaseTOFight::OkBtn() {
  engine().time.timeScale = 1;
  InstructionPanel.setActive(false);
}

}  // namespace game
