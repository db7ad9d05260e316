#include "level/hero_select.h"

#include "shell/hero.h"
#include "shell/main_menu.h"

#include "iron/object.h"

namespace game {

void HeroSelect::describe(iron::Fields<HeroSelect>& f) {
  f.list("heroes", &HeroSelect::heroes)
      .ref("panel", &HeroSelect::panel)
      .flag("pickOnCreation", &HeroSelect::pickOnCreation)
      .handler("Pick", &HeroSelect::Pick);
}

void HeroSelect::created() {
  if (pickOnCreation) show(selectedHero().index());
}

void HeroSelect::Pick(int index) {
  show(index);
  panel.setActive(false);
}

void HeroSelect::show(int index) {
  // An index outside the list is logged once and changes nothing: no hero is taken away.
  iron::GameObject* chosen = heroes.at(index);
  if (!chosen) return;
  // The others go first, so an entry listed twice (one hero serving two hero numbers) ends up
  // in play when it is the one chosen.
  for (auto& ref : heroes.items)
    if (iron::GameObject* o = ref.get(); o && o != chosen) o->setActive(false);
  chosen->setActive(true);
}

}  // namespace game
