// The behaviour classes of this folder, as the scene files name them.
#include "missions/path_traffic.h"
#include "missions/robber_chase.h"
#include "iron/fields.h"

namespace game {

void registerMissionTypes(iron::TypeRegistry& r) {
  r.add<PathTraffic>("PathTraffic");
  r.add<AgentTraffic>("AgentTraffic");
  r.add<Rotation>("Rotation");
  r.add<Tr>("Tr");
  r.add<MoveOn>("MoveOn");
  r.add<Robber>("Robber");
  r.add<ChaseCarLife>("ChaseCarLife");
  r.add<ChaseTOFight>("ChaseTOFight");
}

}  // namespace game
