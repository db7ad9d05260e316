/*
 * Takes a timed level from its briefing panel to play, and ends it when time runs out. The OK
 * handler lets time run and starts a sequence that waits behind a movie camera, then turns on the
 * play camera, map, opponent and clock. The static flag timeron links the two classes: the
 * sequence sets it, and the countdown lowers its seconds only while it is set, clearing it at time
 * out.
 */
#include "level/briefing.h"

#include "iron/engine.h"
#include "iron/format.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "shell/hero.h"
#include "shell/main_menu.h"

namespace game {

bool Level1Instructions::timeron = false;

namespace {
constexpr float kCinematicSeconds = 5.0f;  // scaled seconds of the movie camera after OK
const iron::vec4 kWhite{1, 1, 1, 1};
const iron::vec4 kRed{1, 0, 0, 1};

}  // namespace

void Level1Instructions::describe(iron::Fields<Level1Instructions>& f) {
  f.ref("InstructionPanel", &Level1Instructions::InstructionPanel)
      .ref("minimap", &Level1Instructions::minimap)
      .ref("pausebtn", &Level1Instructions::pausebtn)
      .ref("moviecamera", &Level1Instructions::moviecamera)
      .list("RobotControl", &Level1Instructions::RobotControl)
      .list("PathPlayerCamera", &Level1Instructions::PathPlayerCamera)
      .list("Canvases", &Level1Instructions::Canvases)
      .ref("gangstaer", &Level1Instructions::gangstaer)
      .ref("Timer", &Level1Instructions::Timer)
      .handler("OkBtn", &Level1Instructions::OkBtn);
}

void Level1Instructions::created() {
  // The scene runs behind the briefing at the time scale it started with.
  minimap.setActive(false);
  InstructionPanel.setActive(true);
  if (iron::GameObject* controls = RobotControl.at(selectedHero().index())) controls->setActive(false);
}

void Level1Instructions::OkBtn() {
  // Set before the sequence starts, because its wait counts scaled seconds and would not elapse at
  // scale 0.
  engine().time.timeScale = 1;
  InstructionPanel.setActive(false);
  moviecamera.setActive(true);
  // The controls come on with the movie camera, five seconds ahead of the hero's canvas.
  if (iron::GameObject* controls = RobotControl.at(selectedHero().index())) controls->setActive(true);
  engine().scheduler.start(this, "abc", abc());
}

iron::Sequence Level1Instructions::abc() {
  co_await iron::wait(kCinematicSeconds);
  const int hero = selectedHero().index();
  if (iron::GameObject* cam = PathPlayerCamera.at(hero)) {
    // Only the camera component is switched on here; the object's own active state is left alone.
    if (auto* c = cam->get<iron::Camera>())
      c->setEnabled(true);
    else
      engine().contentFault(scene().file() + ": " + gameObject->path() +
                                ": Level1Instructions.PathPlayerCamera has no camera at index " + std::to_string(hero),
                            "Level1Instructions.PathPlayerCamera");
  }
  moviecamera.setActive(false);
  minimap.setActive(true);
  pausebtn.setActive(true);
  gangstaer.setActive(true);
  Timer.setActive(true);
  if (iron::GameObject* canvas = Canvases.at(hero)) canvas->setActive(true);
  timeron = true;
  engine().scheduler.stop(this, "abc");
}

void Timer::describe(iron::Fields<Timer>& f) {
  f.num("timer", &Timer::timer)
      .ref("Text", &Timer::Text)
      .ref("gameoverpanel", &Timer::gameoverpanel)
      .ref("Img", &Timer::Img)
      .ref("RobotCanvas", &Timer::RobotCanvas)
      .ref("pantharcanvas", &Timer::pantharcanvas)
      .ref("femalepantharcanvas", &Timer::femalepantharcanvas);
}

void Timer::update() {
  iron::Text* display = Text.get();
  // The display shows the time left at the start of the frame; red only while counting under 10.
  if (display) {
    display->color = kWhite;
    display->text = iron::formatWhole(timer);
  }
  if (Level1Instructions::timeron) {
    // With 0.01 left and a step of 0.02 this gives -0.01, so time out follows in the same frame.
    if (timer >= 0) timer -= engine().time.deltaTime;
    // Tests the lowered value: from 10.01 a step of 0.02 turns the display red, though its text
    // was made from 10.01.
    if (timer < 10 && display) display->color = kRed;
  }
  if (timer < 0) {
    // Only a value below 0 is time out; exactly 0 is not yet.
    Level1Instructions::timeron = false;
    RobotCanvas.setActive(false);
    pantharcanvas.setActive(false);
    femalepantharcanvas.setActive(false);
    gameoverpanel.setActive(true);
    if (display) display->setEnabled(false);
    // Puts the timer back to exactly 0, so the time out branch does not run again next frame.
    Resettimre();
  }
}

void Timer::Resettimre() {
  Img.setActive(false);
  timer = 0;
  engine().time.timeScale = 0;
}

}  // namespace game
