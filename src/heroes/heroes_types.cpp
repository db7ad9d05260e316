// The behaviour classes of this folder, as the scene files name them.
#include "platform/fields.h"

namespace game {

void registerHeroTypes(iron::TypeRegistry& r) {}

}  // namespace game
