// The closed-form distances the trigger pass and the sphere query use: worked cases, and the
// same answers as Bullet's own contact algorithms on random poses away from the touching point.
#include "platform/shape_distance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>

using namespace iron;

namespace {

btTransform at(btVector3 p, btQuaternion q = btQuaternion::getIdentity()) { return btTransform(q, p); }

btScalar distanceOf(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb) {
  Primitive pa, pb;
  EXPECT_TRUE(primitiveOf(&a, ta, pa));
  EXPECT_TRUE(primitiveOf(&b, tb, pb));
  return primitiveDistance(pa, pb);
}

struct Worked {
  const char* name;
  std::function<btScalar()> distance;
  btScalar expected;  // for two boxes: -1 interpenetrating, 1 not
};

// Shapes as colliders build them: a box of half extents 1 keeps a core of 0.96 and a margin of
// 0.04 that rounds its edges and corners for spheres and capsules.
const btBoxShape kBox(btVector3(1, 1, 1));
const btSphereShape kBall(0.5f), kSmallBall(0.1f);
const btCapsuleShape kCapsule(0.5f, 2);  // segment of 2 along Y, radius 0.5: 3 end to end

const Worked kWorked[] = {
    {"spheres_apart", [] { return distanceOf(kBall, at({0, 0, 0}), kBall, at({1.5f, 0, 0})); }, 0.5f},
    {"spheres_overlapping", [] { return distanceOf(kBall, at({0, 0, 0}), kBall, at({0, 0.8f, 0})); }, -0.2f},
    {"sphere_over_a_box_face", [] { return distanceOf(kBall, at({0, 1.75f, 0}), kBox, at({0, 0, 0})); }, 0.25f},
    {"sphere_centre_inside_a_box", [] { return distanceOf(kBall, at({0, 0.5f, 0}), kBox, at({0, 0, 0})); }, -0.46f - 0.54f},
    // 0.087 from the sharp corner, less than its radius, but 0.016 clear of the rounded one.
    {"small_sphere_just_inside_a_sharp_corner",
     [] { return distanceOf(kSmallBall, at({1.05f, 1.05f, 1.05f}), kBox, at({0, 0, 0})); },
     std::sqrt(3.0f) * 0.09f - 0.14f},
    {"sphere_beside_a_capsule_segment", [] { return distanceOf(kBall, at({1.2f, 0.5f, 0}), kCapsule, at({0, 0, 0})); }, 0.2f},
    {"sphere_beyond_a_capsule_end", [] { return distanceOf(kBall, at({0, 2.5f, 0}), kCapsule, at({0, 0, 0})); }, 0.5f},
    {"capsule_standing_on_a_box", [] { return distanceOf(kCapsule, at({0, 2.6f, 0}), kBox, at({0, 0, 0})); }, 0.1f},
    // Lying on its side across the box's top edge: the segment passes 0.2 above the core.
    {"capsule_lying_across_a_box",
     [] { return distanceOf(kCapsule, at({0.5f, 1.16f, 0}, btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI)), kBox, at({0, 0, 0})); },
     0.2f - 0.54f},
    {"capsule_end_toward_a_box_corner",
     [] { return distanceOf(kCapsule, at({0.96f + 0.3f, 0.96f + 0.4f + 1, 0.5f}), kBox, at({0, 0, 0})); },
     0.5f - 0.54f},
    {"capsules_crossed_apart",
     [] { return distanceOf(kCapsule, at({0, 0, 0}), kCapsule, at({0, 0, 1.5f}, btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI))); },
     0.5f},
    {"capsules_side_by_side_overlapping",
     [] { return distanceOf(kCapsule, at({0, 0, 0}), kCapsule, at({0.9f, 0.5f, 0})); }, -0.1f},
    {"boxes_face_to_face_only_touch", [] { return distanceOf(kBox, at({0, 0, 0}), kBox, at({2, 0, 0})); }, 1},
    {"boxes_overlapping", [] { return distanceOf(kBox, at({0, 0, 0}), kBox, at({1.9f, 0.5f, 0})); }, -1},
    // Turned 45 degrees the second reaches 1.414 toward the first: 1 + 1.414 > 2.3.
    {"box_turned_toward_another",
     [] { return distanceOf(kBox, at({0, 0, 0}), kBox, at({2.3f, 0, 0}, btQuaternion(btVector3(0, 1, 0), SIMD_PI / 4))); }, -1},
    {"box_turned_edge_to_edge_apart",
     [] { return distanceOf(kBox, at({0, 0, 0}, btQuaternion(btVector3(0, 1, 0), SIMD_PI / 4)),
                            kBox, at({3, 0, 3}, btQuaternion(btVector3(0, 1, 0), SIMD_PI / 4))); },
     1},
};

class WorkedDistance : public ::testing::TestWithParam<Worked> {};

TEST_P(WorkedDistance, IsTheDistanceWorkedOutByHand) { EXPECT_NEAR(GetParam().distance(), GetParam().expected, 2e-6f); }

INSTANTIATE_TEST_SUITE_P(Table, WorkedDistance, ::testing::ValuesIn(kWorked), [](const auto& i) { return std::string(i.param.name); });

TEST(WorkedDistance, EitherOrderGivesTheSame) {
  const btTransform box = at({0.3f, -0.2f, 0.1f}, btQuaternion(btVector3(1, 2, 3).normalized(), 0.7f));
  const btTransform cap = at({1.9f, 1.1f, -0.4f}, btQuaternion(btVector3(-2, 1, 0.5f).normalized(), 1.1f));
  EXPECT_EQ(distanceOf(kCapsule, cap, kBox, box), distanceOf(kBox, box, kCapsule, cap));
  EXPECT_EQ(distanceOf(kBall, cap, kCapsule, box), distanceOf(kCapsule, box, kBall, cap));
}

// --- against Bullet ------------------------------------------------------------------------------

// The deepest point Bullet's contact algorithm for the pair reports (+infinity: none).
class BulletPair {
 public:
  btScalar distance(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b, const btTransform& tb) {
    btCollisionObject oa, ob;
    oa.setCollisionShape(const_cast<btCollisionShape*>(&a));
    ob.setCollisionShape(const_cast<btCollisionShape*>(&b));
    oa.setWorldTransform(ta);
    ob.setWorldTransform(tb);
    btCollisionObjectWrapper wa(nullptr, &a, &oa, ta, -1, -1), wb(nullptr, &b, &ob, tb, -1, -1);
    btCollisionAlgorithm* algo = dispatcher_.findAlgorithm(&wa, &wb, nullptr, BT_CONTACT_POINT_ALGORITHMS);
    Deepest result(&wa, &wb);
    algo->processCollision(&wa, &wb, info_, &result);
    algo->~btCollisionAlgorithm();
    dispatcher_.freeCollisionAlgorithm(algo);
    return result.deepest;
  }

 private:
  struct Deepest : btManifoldResult {
    Deepest(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b) : btManifoldResult(a, b) {}
    btScalar deepest = std::numeric_limits<btScalar>::infinity();
    void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override { deepest = std::min(deepest, depth); }
  };
  btDefaultCollisionConfiguration config_;
  btCollisionDispatcher dispatcher_{&config_};
  btDispatcherInfo info_;
};

struct Family {
  const char* name;
  std::unique_ptr<btCollisionShape> (*make)(std::mt19937& rng);
};

float uniform(std::mt19937& rng, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }

std::unique_ptr<btCollisionShape> anyBox(std::mt19937& rng) {
  return std::make_unique<btBoxShape>(btVector3(uniform(rng, 0.05f, 2), uniform(rng, 0.05f, 2), uniform(rng, 0.05f, 2)));
}
std::unique_ptr<btCollisionShape> anySphere(std::mt19937& rng) { return std::make_unique<btSphereShape>(uniform(rng, 0.1f, 2)); }
std::unique_ptr<btCollisionShape> anyCapsule(std::mt19937& rng) {
  return std::make_unique<btCapsuleShape>(uniform(rng, 0.1f, 1.2f), uniform(rng, 0, 3));
}

btTransform anyPose(std::mt19937& rng, float reach) {
  const btVector3 axis(uniform(rng, -1, 1), uniform(rng, -1, 1), uniform(rng, -1, 1) + 0.01f);
  return at({uniform(rng, -reach, reach), uniform(rng, -reach, reach), uniform(rng, -reach, reach)},
            btQuaternion(axis.normalized(), uniform(rng, 0, SIMD_2_PI)));
}

struct Pairing {
  const char* name;
  Family a, b;
};

const Pairing kPairings[] = {
    {"sphere_sphere", {"sphere", anySphere}, {"sphere", anySphere}},
    {"sphere_capsule", {"sphere", anySphere}, {"capsule", anyCapsule}},
    {"sphere_box", {"sphere", anySphere}, {"box", anyBox}},
    {"capsule_capsule", {"capsule", anyCapsule}, {"capsule", anyCapsule}},
    {"capsule_box", {"capsule", anyCapsule}, {"box", anyBox}},
    {"box_capsule", {"box", anyBox}, {"capsule", anyCapsule}},
};

class AgainstBullet : public ::testing::TestWithParam<Pairing> {};

// Interpenetrating or not as Bullet finds, and by as much where Bullet measures the distance
// between the inner shapes (segments, centres, box cores) that are still apart. Its search for a
// capsule and a box stops up to half a millimetre short (it only ever comes down); poses that
// close to touching are left out. Now and then it stops well short (6 mm on one pose of the
// web build's, whose standard library draws other poses from the same seed): never deeper than
// ours, and on few poses.
TEST_P(AgainstBullet, SameOverlapsAndDepthsOnRandomPoses) {
  std::mt19937 rng(1234);
  BulletPair bullet;
  int overlaps = 0, apart = 0, bulletShort = 0;
  for (int i = 0; i < 3000; ++i) {
    auto a = GetParam().a.make(rng), b = GetParam().b.make(rng);
    const btTransform ta = anyPose(rng, 2.5f), tb = anyPose(rng, 2.5f);
    Primitive pa, pb;
    ASSERT_TRUE(primitiveOf(a.get(), ta, pa) && primitiveOf(b.get(), tb, pb));
    const btScalar ours = primitiveDistance(pa, pb);
    const btScalar theirs = bullet.distance(*a, ta, *b, tb);
    if (std::fabs(ours) < 1e-3f) continue;
    SCOPED_TRACE(testing::Message() << "pose " << i << ": ours " << ours << ", Bullet's " << theirs);
    EXPECT_EQ(ours < 0, theirs < 0);
    if (ours < 0 && theirs < 0 && ours + pa.radius + pb.radius > 1e-3f) {
      EXPECT_LT(ours, theirs + 1e-3f);
      if (std::fabs(ours - theirs) > 1e-3f) ++bulletShort;
    }
    (ours < 0 ? overlaps : apart)++;
  }
  // Both outcomes well represented, or the poses prove little.
  EXPECT_GT(overlaps, 300);
  EXPECT_GT(apart, 300);
  EXPECT_LE(bulletShort, 3);
}

INSTANTIATE_TEST_SUITE_P(Table, AgainstBullet, ::testing::ValuesIn(kPairings), [](const auto& i) { return std::string(i.param.name); });

// The segment against a box by the pieces of its squared distance, against the least distance of
// many points along it: never above, and no further below than the sampling step allows.
TEST(SegmentBoxDistance, IsTheLeastOverTheSegment) {
  std::mt19937 rng(99);
  for (int i = 0; i < 500; ++i) {
    const btVector3 half(uniform(rng, 0.1f, 2), uniform(rng, 0.1f, 2), uniform(rng, 0.1f, 2));
    const btVector3 p0(uniform(rng, -4, 4), uniform(rng, -4, 4), uniform(rng, -4, 4));
    const btVector3 p1 = i % 5 == 0 ? p0 : btVector3(uniform(rng, -4, 4), uniform(rng, -4, 4), uniform(rng, -4, 4));
    btScalar sampled = std::numeric_limits<btScalar>::max();
    const int n = 4000;
    for (int k = 0; k <= n; ++k) {
      const btVector3 p = p0.lerp(p1, btScalar(k) / n);
      btScalar d2 = 0;
      for (int j = 0; j < 3; ++j) d2 += std::pow(std::max(std::fabs(p[j]) - half[j], btScalar(0)), btScalar(2));
      sampled = std::min(sampled, d2);
    }
    const btScalar exact = std::sqrt(segmentBoxDistance2(p0, p1, half));
    const btScalar step = (p1 - p0).length() / n;
    EXPECT_LE(exact, std::sqrt(sampled) + 1e-5f) << i;
    EXPECT_GE(exact, std::sqrt(sampled) - step - 1e-5f) << i;
  }
}

}  // namespace
