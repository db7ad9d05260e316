// The render world: what the scene draws, kept beside the scene instead of found in it each
// frame. Shapes, cameras, the light, 3D texts and particle emitters join it while they run and
// leave when they stop. Each frame it brings the kept draws up to date (a shape is written
// again only when its object or one above it moved, or its look changed: the still city is
// gathered once) and builds the frame's draw list, culled per view, for the backend to draw.
//
// What to look at comes from the scene's list of moved objects (a transform's setters and a
// shape's mark it): each frame only those and everything under them are looked at, and a
// shape's world matrix is made again only where its object's local pose, parent or parent's
// world really changed (compared bit for bit). When the list is not whole (the first frame of a
// scene, a frame that went undrawn) every kept shape is looked at instead.
#pragma once

#include <cstdint>
#include <vector>

#include "iron/engine.h"
#include "platform/draw_list.h"
#include "platform/render_look.h"

namespace iron {

class ParticleEmitter;

// The sizes a frame is drawn at.
struct FrameSetup {
  int width = 1280, height = 720;              // the 3D view in pixels
  int screenWidth = 1280, screenHeight = 720;  // the screen elements' pixels
  int textureSize = 512;                       // a camera's render texture, square
  int shadowMapSize = 2048;
  bool gizmos = false;  // the debug lines (Gizmos, trigger volumes)
};

class RenderWorld : public System {
 public:
  void sceneUnloading(Scene& scene) override;

  void add(Drawable& d);
  void remove(Drawable& d);

  // Brings the kept draws up to date and builds this frame's list.
  const DrawList& frame(Engine& engine, const FrameSetup& setup);
  const DrawList& last() const { return list_; }
  // Every kept draw with its shape, as of the last frame (for tests and tools).
  template <class F>
  void forEachDraw(F&& f) const {
    for (const Bucket& b : buckets_)
      for (size_t i = 0; i < b.entries.size(); ++i)
        if (b.entries[i].shape) f(*b.entries[i].shape, b.instances[i]);
  }

 private:
  // An object's world matrix as last drawn, and the local pose it was made from.
  struct Node {
    uint32_t generation = 0;  // of the object it was made for (0: none yet)
    uint32_t frame = 0;       // the frame it was last brought up to date
    uint32_t version = 0;     // goes up whenever `world` changes
    uint32_t parent = kNone, parentVersion = 0;
    vec3 position{0};
    quat rotation{1, 0, 0, 0};
    vec3 scale{1};
    mat4 world{1};
    Shape* shapes = nullptr;  // the kept shapes on the object
  };
  // The shapes of one mesh, solid or see-through, casting shadows or not, in scene order, with
  // their draws as last written.
  struct Entry {
    Shape* shape;          // null: it left (the hole goes at the next tidy)
    GameObject* object;    // the shape's
    uint32_t node;         // the object's slot
    uint32_t order;        // the shape's creation order
    uint32_t nodeVersion;  // of its object's node when written (0: never)
    vec4 color;            // the look as written
    float glow;
    uint8_t kind;
    bool unlit, casts;
    uint32_t mesh;  // a model's mesh as written (0: the primitive)
  };
  struct Bucket {
    std::vector<Entry> entries;
    std::vector<vec4> spheres;  // world centre and radius, for culling
    std::vector<DrawInstance> instances;
    bool unsorted = false;
    size_t holes = 0;
  };
  // A kept draw changed for this frame only, as it was.
  struct Saved {
    uint32_t bucket, slot;
    DrawInstance instance;
    vec4 sphere;
  };
  // A struck model's part this frame: moved by every struck model it is in, flashed by the
  // nearest (deepest) of them.
  struct Touch {
    Shape* shape;
    vec3 offset;
    const void* flash;  // the ViewEffects::Struck
    int depth;
  };
  // Solid draws drawn see-through this frame, beside a see-through bucket.
  struct Faded {
    std::vector<DrawInstance> instances;
    std::vector<vec4> spheres;
  };
  struct CameraItem {
    const Camera* camera;
    mat4 world;  // where it is drawn from
  };
  // When a camera that draws into a texture last drew (unscaled seconds).
  struct TargetClock {
    const Camera* camera;
    double drawn;
    int size;
  };
  // A camera's texture is drawn again at this rate (the minimap: what it shows moves slowly).
  static constexpr double kTextureViewPeriod = 1.0 / 15.0;
  static constexpr uint32_t kNone = ~0u;

  // The node of an object, brought up to date for this frame.
  uint32_t node(GameObject* o) {
    const ObjectId id = o->id();
    if (id.index < nodes_.size() && nodes_[id.index].frame == frame_ && nodes_[id.index].generation == id.generation)
      return id.index;
    return refresh(o);
  }
  uint32_t refresh(GameObject* o);
  static MeshId meshOf(const Shape& s);
  int bucketOf(const Shape& s) const;
  void place(Shape& s);
  void take(Shape& s);
  void tidy(Bucket& b);
  void sync(Engine& engine);
  void check(size_t bucket, size_t slot);
  void refreshTree(GameObject* top);
  void write(Bucket& b, size_t i, const Node& n);
  void gatherScene();
  void buildViews(Engine& engine, const FrameSetup& setup);
  bool textureViewDue(const Camera& camera, double now, int size);
  void buildShadow(const ViewDraw& seen, float distance, int mapSize);
  static constexpr int kDepthBins = 64;
  void cullNearFirst(const vec4 (&planes)[6], size_t firstBucket, std::vector<DrawInstance>& out);
  void cull(const mat4& viewProj, bool castersOnly, std::vector<DrawRange>& opaque, std::vector<DrawRange>* transparent);
  void sortParticles(ViewDraw& v);
  void gatherGizmos(Engine& engine);
  void gatherUi(Engine& engine);
  // The frame's effects (render_effects.cpp).
  void save(size_t bucket, uint32_t slot);
  void restore();
  void applyHits(Engine& engine);
  void fadeBlockers(Engine& engine, const Camera& shown);
  void gatherSparks(Engine& engine);
  mat4 shaken(Engine& engine, const mat4& world) const;
  void edgeFlash(Engine& engine, const FrameSetup& setup);

  std::vector<Node> nodes_;  // by object slot
  uint32_t frame_ = 0;
  std::vector<Bucket> buckets_;  // [mesh][see-through][casts shadows? 0 : 1]
  std::vector<Camera*> cameras_;
  std::vector<Light*> lights_;
  std::vector<Text3D*> texts_;
  std::vector<ParticleEmitter*> emitters_;
  uint64_t lookLoads_ = ~0ull;
  SceneLook look_;
  DrawList list_;
  // Scratch memory kept between frames.
  std::vector<uint32_t> keep_;
  std::vector<Entry> entryScratch_;
  std::vector<vec4> sphereScratch_;
  std::vector<DrawInstance> instanceScratch_;
  std::vector<Shape*> moving_;
  std::vector<GameObject*> movedObjects_, walkStack_;
  std::vector<std::pair<uint32_t, uint32_t>> fresh_;  // bucket and slot of shapes placed since the last frame
  bool lookAtAll_ = true;  // the next frame looks at every kept shape, not only at what moved
  std::vector<ParticleDraw> puffs_;
  std::vector<CameraItem> cameraItems_;
  std::vector<TargetClock> targetClocks_;
  std::vector<std::pair<uint32_t, const DrawInstance*>> nearFirst_;  // depth bin, draw
  std::vector<Saved> saved_;
  std::vector<Touch> touched_;
  std::vector<std::pair<GameObject*, int>> walk_;
  std::vector<const GameObject*> heroes_;
  std::vector<Faded> faded_;  // by see-through bucket
  ParticleRange sparks_;
};

// The engine's render world, or null when it has none (an engine without the core systems).
RenderWorld* renderWorld(Engine& engine);

// A shape's colour as its draw carries it: linear where lit (the shader lights it as it is),
// as the screen shows it where unlit.
vec4 drawnColor(const Shape& s);

}  // namespace iron
