/*
 * Takes the player from the splash to the menu and works the menu's typed story. Creating the
 * splash starts a half-second timer for the load, and its second update prepares the menu scene
 * ahead of that. In the menu, Continue sets the static told, which outlives the scene, so loaded()
 * can hide the story when the menu opens again.
 */
#include "shell/splash_screen.h"

#include "iron/engine.h"
#include "iron/object.h"
#include "iron/typewriter.h"
#include "shell/levels.h"

namespace game {

void SpalshScreen::describe(iron::Fields<SpalshScreen>& f) { f.handler("loadMenuLevel", &SpalshScreen::loadMenuLevel); }

void SpalshScreen::created() {
  engine().scheduler.invoke(this, "loadMenuLevel", 0.5f, [this] { loadMenuLevel(); });
  engine().keepScreenAwake(true);
}

void SpalshScreen::loadMenuLevel() { engine().loadScene(kMenuScene); }

void SpalshScreen::update() {
  // The menu's reading and compiling done while the splash shows, its load then only builds it.
  if (++updates_ == 2) engine().prepareScene(kMenuScene);
  if (engine().input.backHeld()) engine().quit();
}

bool TypewriterContinue::told = false;

void TypewriterContinue::describe(iron::Fields<TypewriterContinue>& f) {
  f.ref("effect", &TypewriterContinue::effect)
      .ref("continuebtn", &TypewriterContinue::continuebtn)
      .ref("nextbtn", &TypewriterContinue::nextbtn)
      .ref("skipbtn", &TypewriterContinue::skipbtn)
      .ref("story", &TypewriterContinue::story)
      .handler("Continue", &TypewriterContinue::Continue);
}

void TypewriterContinue::loaded() {
  // Hidden before the first frame is drawn.
  if (told) story.setActive(false);
}

void TypewriterContinue::Continue() {
  told = true;
  story.setActive(false);
}

void TypewriterContinue::update() {
  iron::GameObject* o = effect.get();
  auto* tw = o ? o->get<iron::Typewriter>() : nullptr;
  // With no effect object, or none carrying a Typewriter, the buttons stay as they are.
  if (!tw) return;
  // Pages count from 0: of 3 pages the last is page 2, and 2 + 1 == 3.
  if (tw->page + 1 == tw->pageCount() && engine().sceneIndex() == kMenuScene) {
    continuebtn.setActive(true);
    nextbtn.setActive(false);
    skipbtn.setActive(false);
  }
}

}  // namespace game
