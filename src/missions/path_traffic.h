// Waypoint loops: traffic cars, the chased car and the melee enemies drive them by setting their
// transforms each frame; wheels spin; a second, list-based follower walks the robber figures.
#pragma once

#include "iron/fields.h"

namespace game {

// A path: its nodes, in driving order.
class PathTraffic : public iron::Component {
 public:
  static void describe(iron::Fields<PathTraffic>& f);
  iron::RefList nodes;

  // World position of node `id`; the caller keeps `id` within the list.
  iron::vec3 GetNodePos(int id) const;
};

// Follows the path of the selected hero, node after node and round again, turning smoothly
// toward its next node.
class AgentTraffic : public iron::Component {
 public:
  static void describe(iron::Fields<AgentTraffic>& f);
  iron::CompList<PathTraffic> path;  // one path per hero, indexed by hero number - 1
  float reachDistance = 1;           // compared with the squared distance to the node
  bool drawGizmos = false;
  float speed = 5;                   // world units per second
  float rotSpeed = 10;               // turn interpolation factor per second

  void update() override;
  int currentNode() const { return currentNodeID; }

 private:
  // The path of the selected hero, or null (the fault logged once) when there is none to drive.
  PathTraffic* currentPath();
  void ChangeDestNode();
  int currentNodeID = 0;
};

// Spins its object about its own axes: wheels.
class Rotation : public iron::Component {
 public:
  static void describe(iron::Fields<Rotation>& f);
  iron::vec3 RotateAmount{0, 0, 0};  // Euler degrees per second per unit of forwardSpeed
  float forwardSpeed = 25;
  void update() override;
};

// A path held as a list of nodes, drawn as lines and spheres among the editor aids.
class Tr : public iron::Component {
 public:
  static void describe(iron::Fields<Tr>& f);
  iron::vec4 rayColor{1, 1, 1, 1};
  iron::RefList path_objs;  // the nodes, in order

  // The authoring aid: refills `path_objs` from the object's active descendants, depth first,
  // and draws the path. No game step calls it; a content tool may.
  void ONdrawGizmos();
  void lateUpdate() override;  // draws the stored path when the editor aids are shown

 private:
  void draw() const;
  std::vector<iron::GameObject*> theArray;
};

// Walks its object along a Tr path at its speed, never passing a waypoint.
class MoveOn : public iron::Component {
 public:
  static void describe(iron::Fields<MoveOn>& f);
  iron::CompRef<Tr> pathtofollow;
  int currentwaypointid = 0;
  float speed = 0;           // world units per second
  float rotationspeed = 5;   // turn interpolation factor per second
  void update() override;

 private:
  float reachdistance = 1;  // plain distance
};

}  // namespace game
