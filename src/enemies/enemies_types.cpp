// The behaviour classes of this folder, as the scene files name them.
#include "enemies/enemy_life.h"
#include "enemies/melee_enemy.h"
#include "enemies/shooting.h"
#include "iron/fields.h"

namespace game {

void registerEnemyTypes(iron::TypeRegistry& r) {
  r.add<EnemyPuch>("EnemyPuch");
  r.add<EnemyPuch1>("EnemyPuch1");
  r.add<EnemyRange>("EnemyRange");
  r.add<EnmyLife>("EnmyLife");
  r.add<EnemyControl>("EnemyControl");
  r.add<TankShooting>("TankShooting");
  r.add<BotNormalShooting>("BotNormalShooting");
  r.add<ShellExplosion>("ShellExplosion");
  r.add<rocketLifetime>("rocketLifetime");
  r.add<Destroyy>("Destroyy");
}

}  // namespace game
