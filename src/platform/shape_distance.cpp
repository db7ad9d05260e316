/*
 * Measures how far apart two convex shapes are. primitiveOf first reduces a Bullet shape to a
 * kind, a pose and dimensions; primitiveDistance then orders the pair by kind and hands it to the
 * routine for that pair. Spheres and capsules count as a point or segment with a radius around it,
 * and a box meeting them as a core with a margin: the cores are measured first and the radii taken
 * off after. Two boxes only get a yes or no.
 */
#include "platform/shape_distance.h"

#include <algorithm>
#include <cmath>

namespace iron {

// The shape's type tag decides the cast, and only the fields that kind uses are written, so the
// others keep what out held before. On false the pose has still been set.
bool primitiveOf(const btCollisionShape* shape, const btTransform& pose, Primitive& out) {
  out.pose = pose;
  switch (shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      const auto* b = static_cast<const btBoxShape*>(shape);
      out.kind = Primitive::Box;
      out.half = b->getHalfExtentsWithoutMargin();
      out.radius = b->getMargin();
      return true;
    }
    case SPHERE_SHAPE_PROXYTYPE:
      out.kind = Primitive::Sphere;
      out.radius = static_cast<const btSphereShape*>(shape)->getRadius();
      return true;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* c = static_cast<const btCapsuleShape*>(shape);
      out.kind = Primitive::Capsule;
      out.radius = c->getRadius();
      out.halfHeight = c->getHalfHeight();
      out.up = c->getUpAxis();
      return true;
    }
    default: out.kind = Primitive::None; return false;
  }
}

namespace {

btScalar pointBoxDistance2(const btVector3& p, const btVector3& half) {
  btScalar d2 = 0;
  for (int i = 0; i < 3; ++i) {
    // Only axes on which p lies beyond a face add to the sum, so a point inside or on the box
    // gives 0. With half 1,1,1 the point 4,5,0 exceeds by 3 and 4 and gives 25.
    const btScalar out = std::fabs(p[i]) - half[i];
    if (out > 0) d2 += out * out;
  }
  return d2;
}

// The ends of a capsule's segment.
void segmentOf(const Primitive& c, btVector3& p0, btVector3& p1) {
  const btVector3 half = c.pose.getBasis().getColumn(c.up) * c.halfHeight;
  p0 = c.pose.getOrigin() - half;
  p1 = c.pose.getOrigin() + half;
}

btScalar sphereSphere(const Primitive& a, const Primitive& b) {
  return (a.pose.getOrigin() - b.pose.getOrigin()).length() - (a.radius + b.radius);
}

// The sphere's centre against the capsule's segment.
btScalar sphereCapsule(const Primitive& s, const Primitive& c) {
  const btVector3 half = c.pose.getBasis().getColumn(c.up) * c.halfHeight;
  const btVector3 a = c.pose.getOrigin() - half, ab = half * 2;
  const btVector3 p = s.pose.getOrigin();
  const btScalar len2 = ab.length2();
  // t is the fraction along the segment nearest the sphere's centre, clamped to the ends. A
  // capsule with no height has a len2 of 0 and is measured from its single point, without the
  // division.
  const btScalar t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, btScalar(0), btScalar(1)) : btScalar(0);
  return (p - (a + ab * t)).length() - s.radius - c.radius;
}

// The sphere's centre against the box's core, less the sphere's radius and the box's margin.
btScalar sphereBox(const Primitive& s, const Primitive& b) {
  const btVector3 rel = b.pose.invXform(s.pose.getOrigin());
  btVector3 closest = rel;
  for (int i = 0; i < 3; ++i) closest[i] = std::max(-b.half[i], std::min(b.half[i], closest[i]));
  const btScalar reach = s.radius + b.radius;
  const btScalar d2 = (rel - closest).length2();
  if (d2 > reach * reach) return std::max(btSqrt(d2) - reach, SIMD_EPSILON);
  // The centre inside the core: as deep as the nearest face is far.
  if (d2 <= SIMD_EPSILON) {
    btScalar face = b.half[0] - std::fabs(rel[0]);
    for (int i = 1; i < 3; ++i) face = std::min(face, b.half[i] - std::fabs(rel[i]));
    // With half 1,1,1, a centre at 0.75,0,0 and a reach of 0.5, the nearest face is 0.25 away and
    // the result is -0.75.
    return -face - reach;
  }
  return btSqrt(d2) - reach;
}

btScalar capsuleCapsule(const Primitive& a, const Primitive& b) {
  btVector3 a0, a1, b0, b1;
  segmentOf(a, a0, a1);
  segmentOf(b, b0, b1);
  return btSqrt(segmentSegmentDistance2(a0, a1, b0, b1)) - (a.radius + b.radius);
}

btScalar capsuleBox(const Primitive& c, const Primitive& b) {
  btVector3 p0, p1;
  segmentOf(c, p0, p1);
  // Both ends go into the box's own frame, where it is axis-aligned about the origin. A segment
  // through the core gives 0 there, so the depth reported never exceeds the sum of the two radii.
  return btSqrt(segmentBoxDistance2(b.pose.invXform(p0), b.pose.invXform(p1), b.half)) - (c.radius + b.radius);
}

// Whether two full boxes interpenetrate, by separating axes.
bool boxesOverlap(const btVector3& ea, const btTransform& ta, const btVector3& eb, const btTransform& tb) {
  const btMatrix3x3& A = ta.getBasis();
  const btMatrix3x3& B = tb.getBasis();
  const btVector3 a[3] = {A.getColumn(0), A.getColumn(1), A.getColumn(2)};
  const btVector3 b[3] = {B.getColumn(0), B.getColumn(1), B.getColumn(2)};
  float R[3][3], F[3][3], E[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[i][j] = a[i].dot(b[j]);
      F[i][j] = std::fabs(R[i][j]);
      E[i][j] = F[i][j] + 1e-6f;  // edge axes of near-parallel edges vanish: never separating
    }
  const btVector3 d = tb.getOrigin() - ta.getOrigin();
  const float t[3] = {d.dot(a[0]), d.dot(a[1]), d.dot(a[2])};
  for (int i = 0; i < 3; ++i)
    if (std::fabs(t[i]) >= ea[i] + eb[0] * F[i][0] + eb[1] * F[i][1] + eb[2] * F[i][2]) return false;
  for (int j = 0; j < 3; ++j) {
    const float tj = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
    if (std::fabs(tj) >= ea[0] * F[0][j] + ea[1] * F[1][j] + ea[2] * F[2][j] + eb[j]) return false;
  }
  // The nine cross products of an edge of each box. They are left unnormalised, since both sides
  // of the comparison scale alike.
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float ra = ea[i1] * E[i2][j] + ea[i2] * E[i1][j];
      const float rb = eb[j1] * E[i][j2] + eb[j2] * E[i][j1];
      const float tl = t[i2] * R[i1][j] - t[i1] * R[i2][j];
      if (std::fabs(tl) >= ra + rb) return false;
    }
  }
  return true;
}

}  // namespace

btScalar segmentBoxDistance2(const btVector3& p0, const btVector3& p1, const btVector3& half) {
  // Along the segment the squared distance is convex and, between the points where the segment
  // crosses a face's plane, a quadratic: the least of each piece's minima is the answer.
  const btVector3 d = p1 - p0;
  // Room for both ends and two crossings on each of the three axes.
  btScalar cuts[8];
  int n = 0;
  cuts[n++] = 0;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0) continue;
    for (const btScalar side : {-half[i], half[i]}) {
      const btScalar t = (side - p0[i]) / d[i];
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  cuts[n++] = 1;
  for (int i = 1; i < n; ++i)
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  btScalar best = pointBoxDistance2(p0, half);
  for (int k = 0; k + 1 < n; ++k) {
    const btScalar lo = cuts[k], hi = cuts[k + 1];
    if (!(hi > lo)) continue;
    const btScalar mid = btScalar(0.5) * (lo + hi);
    // On this piece the axes outside the box stay outside on the same side.
    btScalar a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = p0[i] + mid * d[i];
      btScalar e;
      if (x > half[i]) e = p0[i] - half[i];
      else if (x < -half[i]) e = p0[i] + half[i];
      else continue;
      a += d[i] * d[i];
      b += d[i] * e;
    }
    // The squared distance on this piece is the sum of (e + t * d) squared over the outside axes,
    // least at -b / a; the clamp keeps t where that sum holds. When a is 0 the distance does not
    // change along the piece, so its start serves.
    const btScalar t = a > 0 ? std::clamp(-b / a, lo, hi) : lo;
    best = std::min(best, pointBoxDistance2(p0 + d * t, half));
  }
  return std::min(best, pointBoxDistance2(p1, half));
}

btScalar segmentSegmentDistance2(const btVector3& a0, const btVector3& a1, const btVector3& b0, const btVector3& b1) {
  const btVector3 d1 = a1 - a0, d2 = b1 - b0, r = a0 - b0;
  const btScalar a = d1.length2(), e = d2.length2(), f = d2.dot(r);
  const btScalar tiny = btScalar(1e-12);
  btScalar s = 0, t = 0;
  if (a <= tiny && e <= tiny) return r.length2();
  if (a <= tiny) {
    t = std::clamp(f / e, btScalar(0), btScalar(1));
  } else {
    const btScalar c = d1.dot(r);
    if (e <= tiny) {
      s = std::clamp(-c / a, btScalar(0), btScalar(1));
    } else {
      const btScalar b = d1.dot(d2);
      const btScalar denom = a * e - b * b;
      // Parallel segments give a denom of 0 and have no single closest pair, so s starts at 0 and
      // t follows from it.
      s = denom > 0 ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : btScalar(0);
      t = (b * s + f) / e;
      // A t that falls off the second segment is pinned to that end, and s is then worked out
      // again for the pinned point, as the old s was best only for the unpinned one.
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, btScalar(0), btScalar(1));
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
      }
    }
  }
  return ((a0 + d1 * s) - (b0 + d2 * t)).length2();
}

btScalar primitiveDistance(const Primitive& a, const Primitive& b) {
  // The swap leaves a with the lower kind, so this recurses once at most and the switch covers
  // half the pairs. Both kinds must be real ones, as None would fall into the box cases.
  if (b.kind < a.kind) return primitiveDistance(b, a);
  switch (a.kind) {
    case Primitive::Sphere:
      switch (b.kind) {
        case Primitive::Sphere: return sphereSphere(a, b);
        case Primitive::Capsule: return sphereCapsule(a, b);
        default: return sphereBox(a, b);
      }
    case Primitive::Capsule: return b.kind == Primitive::Capsule ? capsuleCapsule(a, b) : capsuleBox(a, b);
    default:
      return boxesOverlap(a.half + btVector3(a.radius, a.radius, a.radius), a.pose,
                          b.half + btVector3(b.radius, b.radius, b.radius), b.pose)
                 ? -1
                 : 1;
  }
}

}  // namespace iron
