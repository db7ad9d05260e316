// The behaviour classes of the game shell, as the scene files name them.
#include "iron/fields.h"
#include "shell/level_progress.h"
#include "shell/main_menu.h"
#include "shell/menu_stage.h"
#include "shell/mode_menu.h"
#include "shell/settings_panel.h"
#include "shell/splash_screen.h"

namespace game {

void registerShellTypes(iron::TypeRegistry& r) {
  r.add<SpalshScreen>("SpalshScreen");
  r.add<TypewriterContinue>("TypewriterContinue");
  r.add<MainMenu>("MainMenu");
  r.add<Mainh>("Mainh");
  r.add<MenuStage>("MenuStage");
  r.add<ActiveWith>("ActiveWith");
  r.add<PanelEase>("PanelEase");
  r.add<unlock>("unlock");
  r.add<SettingsPanel>("SettingsPanel");
  r.add<ControlsDragger>("ControlsDragger");
}

}  // namespace game
