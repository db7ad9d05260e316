// Closed-form distances between the convex shapes colliders are made of (box, sphere, capsule),
// measured as Bullet's contact algorithms measure them, for the trigger pass and the sphere query.
// Engine-internal.
//
// Bullet keeps a box as a smaller core box and a margin around it, so a box's edges and corners
// are rounded by its margin (0.04, or a tenth of its shortest half side for a small box) when
// it meets a sphere or a capsule; against another box it is the full, sharp box. The distances
// here keep those shapes, so a trigger reports on the same steps as with Bullet's own tests.
#pragma once

#include <btBulletCollisionCommon.h>

namespace iron {

// One shape in the world: its kind, pose and dimensions as Bullet holds them.
struct Primitive {
  enum Kind : uint8_t { Sphere, Capsule, Box, None } kind = None;
  btTransform pose;
  btVector3 half{0, 0, 0};  // a box's core: its half extents without the margin
  btScalar radius = 0;      // a sphere's or capsule's radius; a box's margin
  btScalar halfHeight = 0;  // a capsule's segment, half of it, along its up axis
  int up = 1;
};

// The primitive of a box, sphere or capsule shape at `pose`; false for any other shape.
bool primitiveOf(const btCollisionShape* shape, const btTransform& pose, Primitive& out);

// The distance between two primitives: negative when they interpenetrate, 0 when they just
// touch, positive apart. Two boxes give -1 or 1 (interpenetrating or not, faces that only touch
// do not), and a positive distance may be an underestimate for distant shapes.
btScalar primitiveDistance(const Primitive& a, const Primitive& b);

// The squared distance from the segment p0..p1 to the axis-aligned box of half extents `half`
// about the origin (0 when the segment meets it).
btScalar segmentBoxDistance2(const btVector3& p0, const btVector3& p1, const btVector3& half);

// The squared distance between the segments a0..a1 and b0..b1.
btScalar segmentSegmentDistance2(const btVector3& a0, const btVector3& a1, const btVector3& b0, const btVector3& b1);

}  // namespace iron
