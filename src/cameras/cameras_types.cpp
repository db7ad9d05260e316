// The behaviour classes of this folder, as the scene files name them, and its routing of the kits.
#include "cameras/follow_cameras.h"
#include "cameras/kit_routing.h"
#include "iron/fields.h"

namespace game {

void registerCameraTypes(iron::TypeRegistry& r) {
  r.add<Cam>("Cam");
  r.add<CameraClass>("CameraClass");
  r.add<CameraFollow>("CameraFollow");
  r.add<LookAtt>("LookAtt");
  r.add<CameraControl>("CameraControl");
  routeKits();
}

}  // namespace game
