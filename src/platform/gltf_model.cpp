/*
 * Turns the bytes of a binary glTF file into a Model, or gives a sentence saying why it can't.
 * loadModel checks the path and size, reads the bytes and hands them to readModel, which parses
 * them and runs a Reader over the result. Reader first settles which nodes are roots, then walks
 * down from them, converting each node's transform and, on first use, its mesh; sibling names are
 * checked last, on the finished tree. The first failure writes its reason to the caller's string
 * and ends the work, and the half-built Model is dropped. The Model's own lookups rely on the
 * parent links that the walk laid down.
 */
#include "platform/gltf_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>  // the parser's writer wants it even without its file code
#include <map>
#include <set>

#include "iron/content.h"
#include "platform/files.h"

// The glTF parser, without its image and file code: models carry no textures, and the bytes
// are read here under the content rules.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/matrix_decompose.hpp>

namespace iron {

namespace {

// Counts positions as the file stores them, summed over the meshes that get converted.
constexpr size_t kMaxVertices = 1u << 20;  // in one file
// A root is at depth 1, so a chain of 64 nodes passes and a 65th level is refused.
constexpr int kMaxDepth = 64;

// glTF's axes to the game's: x turned round.
vec3 toGame(vec3 v) { return {-v.x, v.y, v.z}; }
// Mirroring x keeps the x part of a turn's axis and reverses the other two, so a quarter turn
// about +y becomes one about -y. The constructor takes w first.
quat toGame(quat q) { return {q.w, q.x, -q.y, -q.z}; }

// The sRGB transfer curve: a straight piece near black, a power above it. Linear 0.5 comes out at
// about 0.735. Input outside 0..1 is clamped first, so a bright product of colours can't exceed 1.
float linearToSrgb(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Given to the parser as its image loader. Returning false makes the parse fail, and the text set
// here comes back to readModel through `err`.
bool refuseImages(tinygltf::Image*, const int, std::string* err, std::string*, int, int, const unsigned char*, int,
                  void*) {
  if (err) *err = "it holds an image; models are coloured per vertex, without textures";
  return false;
}

// Converts a parsed file into a Model, checking every index and byte range it follows.
class Reader {
 public:
  // Keeps references to both arguments, so the parsed file and the reason string must outlive the
  // Reader.
  Reader(const tinygltf::Model& g, std::string& why) : g_(g), why_(why) {}

  // The order matters: walk follows child links without checking them, which is sound only after
  // tree has accepted them, and distinctSiblings needs the parents that walk writes. The per-file
  // state is never cleared, so one Reader serves one read.
  bool read(Model& out) {
    std::vector<int> roots;
    if (!tree(roots)) return false;
    return walk(roots, out) && distinctSiblings(out);
  }

 private:
  // Returns false so that a check can set the reason and leave in a single statement.
  bool fail(std::string text) {
    why_ = std::move(text);
    return false;
  }

  // Where accessor `index`'s elements lie: the first one's bytes and the stride between them.
  bool span(int index, const std::string& what, size_t elementSize, const unsigned char*& first, size_t& stride) {
    if (index < 0 || index >= static_cast<int>(g_.accessors.size())) return fail(what + " name no accessor");
    const tinygltf::Accessor& a = g_.accessors[static_cast<size_t>(index)];
    // A sparse accessor stores replacements for some elements elsewhere, which one pointer and a
    // stride can't describe.
    if (a.sparse.isSparse) return fail(what + " are sparse, which models are not");
    if (a.bufferView < 0 || a.bufferView >= static_cast<int>(g_.bufferViews.size()))
      return fail(what + " have no buffer view");
    const tinygltf::BufferView& v = g_.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || v.buffer >= static_cast<int>(g_.buffers.size())) return fail(what + " have no buffer");
    const std::vector<unsigned char>& b = g_.buffers[static_cast<size_t>(v.buffer)].data;
    // A stride of 0 in the view means the elements are packed with no gap.
    stride = v.byteStride ? v.byteStride : elementSize;
    if (stride < elementSize) return fail(what + " overlap (a stride smaller than an element)");
    // Zero is refused here because `a.count - 1` below would wrap round. It also means that an
    // attribute which was read is never empty, so primitive can take an empty array as "the file
    // has none".
    if (a.count == 0 || a.count > 3 * kMaxVertices) return fail(what + " number " + std::to_string(a.count));
    const uint64_t viewEnd = static_cast<uint64_t>(v.byteOffset) + v.byteLength;
    // The last element needs only its own bytes, not a whole stride: three 12-byte positions at
    // stride 16 need 2 * 16 + 12 = 44 bytes. The sum is in 64 bits so that the product can't wrap
    // where size_t is narrower.
    const uint64_t need =
        static_cast<uint64_t>(a.byteOffset) + static_cast<uint64_t>(a.count - 1) * stride + elementSize;
    // Two separate limits: the view must lie inside its buffer, and the accessor's elements inside
    // the view.
    if (viewEnd > b.size() || need > v.byteLength) return fail(what + " run past the end of their buffer");
    first = b.data() + v.byteOffset + a.byteOffset;
    return true;
  }

  // Reads accessor `index` as floats, `comps` of them per element (between minComps and
  // maxComps); normalized integers are allowed where `integers` says so (colours).
  bool floats(int index, const std::string& what, int minComps, int maxComps, bool integers, std::vector<float>& out,
              int& comps) {
    if (index < 0 || index >= static_cast<int>(g_.accessors.size())) return fail(what + " name no accessor");
    const tinygltf::Accessor& a = g_.accessors[static_cast<size_t>(index)];
    // An unknown type gives a negative count, which the test against minComps turns away before it
    // is used as a size.
    comps = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    const int type = a.componentType;
    const bool ok = type == TINYGLTF_COMPONENT_TYPE_FLOAT ||
                    (integers && a.normalized &&
                     (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE || type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT));
    if (comps < minComps || comps > maxComps || !ok) return fail(what + " are not of a type models use");
    const size_t size = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(type)));
    const unsigned char* p = nullptr;
    size_t stride = 0;
    if (!span(index, what, size * static_cast<size_t>(comps), p, stride)) return false;
    out.resize(a.count * static_cast<size_t>(comps));
    for (size_t i = 0; i < a.count; ++i)
      for (int k = 0; k < comps; ++k) {
        // Components are copied out byte by byte with memcpy, since nothing here makes the file's
        // offsets suit a float's or a short's alignment.
        const unsigned char* c = p + i * stride + static_cast<size_t>(k) * size;
        float f = 0;
        if (type == TINYGLTF_COMPONENT_TYPE_FLOAT)
          std::memcpy(&f, c, 4);
        else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE)
          f = static_cast<float>(*c) / 255.0f;
        else {
          uint16_t u;
          std::memcpy(&u, c, 2);
          f = static_cast<float>(u) / 65535.0f;
        }
        // One NaN or infinity would spread through later normalizing and transforms, so it stops
        // the file here.
        if (!std::isfinite(f)) return fail(what + " hold a number that is not finite");
        out[i * static_cast<size_t>(comps) + static_cast<size_t>(k)] = f;
      }
    return true;
  }

  // Reads a primitive's index list, widening 8 and 16 bit indices to 32. Each must be below
  // `vertices`, because primitive uses them to reach into its arrays with no check of its own.
  bool indices(int index, size_t vertices, std::vector<uint32_t>& out) {
    const std::string what = "a primitive's indices";
    // The accessor's type is needed before span gets to check the index, hence the range test
    // here; null falls into the refusal below.
    const tinygltf::Accessor* a = index >= 0 && index < static_cast<int>(g_.accessors.size())
                                      ? &g_.accessors[static_cast<size_t>(index)]
                                      : nullptr;
    const int type = a ? a->componentType : 0;
    if (!a || a->type != TINYGLTF_TYPE_SCALAR ||
        (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
         type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT))
      return fail(what + " are not whole numbers");
    const size_t size = static_cast<size_t>(tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(type)));
    const unsigned char* p = nullptr;
    size_t stride = 0;
    if (!span(index, what, size, p, stride)) return false;
    out.resize(a->count);
    for (size_t i = 0; i < a->count; ++i) {
      uint32_t v = 0;
      if (size == 1)
        v = p[i * stride];
      else if (size == 2) {
        uint16_t u;
        std::memcpy(&u, p + i * stride, 2);
        v = u;
      } else
        std::memcpy(&v, p + i * stride, 4);
      if (v >= vertices) return fail(what + " name vertex " + std::to_string(v) + " of " + std::to_string(vertices));
      out[i] = v;
    }
    return true;
  }

  // One primitive's triangles added to `out`: positions, normals (each triangle's own where the
  // file has none) and colours (the vertex colour times the material's base colour).
  bool primitive(const tinygltf::Primitive& p, ModelMesh& out) {
    if (p.mode != TINYGLTF_MODE_TRIANGLES) return fail("a primitive draws lines or points; models are triangles");
    // Gives -1 for an attribute the file lacks, which tells "absent" from an accessor number.
    auto attr = [&](const char* name) {
      auto it = p.attributes.find(name);
      return it == p.attributes.end() ? -1 : it->second;
    };
    std::vector<float> pos, nrm, col;
    int comps = 0, colComps = 0;
    if (attr("POSITION") < 0) return fail("a primitive has no positions");
    if (!floats(attr("POSITION"), "a primitive's positions", 3, 3, false, pos, comps)) return false;
    const size_t n = pos.size() / 3;
    // The running total spans primitives and meshes. A mesh shared by several nodes counts once,
    // since mesh() converts it once.
    if ((vertices_ += n) > kMaxVertices)
      return fail("it holds more than " + std::to_string(kMaxVertices) + " vertices");
    if (attr("NORMAL") >= 0 && !floats(attr("NORMAL"), "a primitive's normals", 3, 3, false, nrm, comps)) return false;
    if (attr("COLOR_0") >= 0 && !floats(attr("COLOR_0"), "a primitive's colours", 3, 4, true, col, colComps))
      return false;
    // The vertex lambda reads all three arrays with one index, so they must describe the same
    // number of vertices.
    if ((!nrm.empty() && nrm.size() != 3 * n) || (!col.empty() && col.size() != static_cast<size_t>(colComps) * n))
      return fail("a primitive's attributes differ in length");
    // White leaves the vertex colours as they are when there is no material.
    vec4 base(1.0f);
    if (p.material >= 0 && p.material < static_cast<int>(g_.materials.size())) {
      const std::vector<double>& f = g_.materials[static_cast<size_t>(p.material)].pbrMetallicRoughness.baseColorFactor;
      if (f.size() == 4) base = vec4(f[0], f[1], f[2], f[3]);
    }
    std::vector<uint32_t> idx;
    if (p.indices >= 0) {
      if (!indices(p.indices, n, idx)) return false;
    } else {
      // Without an index list the vertices are taken in order, three to a triangle.
      idx.resize(n);
      for (size_t i = 0; i < n; ++i) idx[i] = static_cast<uint32_t>(i);
    }
    if (idx.size() % 3 != 0)
      return fail("a primitive's triangles are not whole (" + std::to_string(idx.size()) + " corners)");
    auto vertex = [&](uint32_t i) {
      ModelVertex v;
      v.position = toGame({pos[3 * i], pos[3 * i + 1], pos[3 * i + 2]});
      v.normal = nrm.empty() ? vec3(0.0f) : toGame({nrm[3 * i], nrm[3 * i + 1], nrm[3 * i + 2]});
      // A normal too short to have a direction is left alone rather than divided by nearly zero.
      if (glm::length(v.normal) > 1e-6f) v.normal = glm::normalize(v.normal);
      vec4 c = base;
      if (!col.empty()) {
        const size_t k = static_cast<size_t>(colComps) * i;
        c *= vec4(col[k], col[k + 1], col[k + 2], colComps == 4 ? col[k + 3] : 1.0f);
      }
      // The colours are multiplied while still linear and converted once at the end: 0.5 times 0.5
      // is 0.25, stored as about 0.537. Alpha isn't a colour and is only clamped.
      v.color = {linearToSrgb(c.r), linearToSrgb(c.g), linearToSrgb(c.b), std::clamp(c.a, 0.0f, 1.0f)};
      return v;
    };
    // A mesh gathers all its primitives in one vertex list, so indices shift by what is already
    // there: after a primitive of 4 vertices, the next one's index 2 becomes 6.
    const uint32_t first = static_cast<uint32_t>(out.vertices.size());
    if (!nrm.empty()) {
      for (size_t i = 0; i < n; ++i) out.vertices.push_back(vertex(static_cast<uint32_t>(i)));
      for (uint32_t i : idx) out.indices.push_back(first + i);
      return true;
    }
    // No normals: each triangle gets its corners of its own, with the triangle's normal, in the
    // winding of the engine's primitives (which the turn of x gave the triangle).
    for (size_t t = 0; t < idx.size(); t += 3) {
      ModelVertex a = vertex(idx[t]), b = vertex(idx[t + 1]), c = vertex(idx[t + 2]);
      // The minus makes up for the mirrored x. Corners (0,0,0), (1,0,0), (0,1,0) face +z in the
      // file; with x turned their cross product points to -z, and negating it restores +z. A
      // triangle without area keeps its near-zero normal.
      vec3 fn = -glm::cross(b.position - a.position, c.position - a.position);
      if (glm::length(fn) > 1e-12f) fn = glm::normalize(fn);
      a.normal = b.normal = c.normal = fn;
      for (const ModelVertex& v : {a, b, c}) {
        out.indices.push_back(static_cast<uint32_t>(out.vertices.size()));
        out.vertices.push_back(v);
      }
    }
    return true;
  }

  // Converts a file's mesh on first use and returns its place in out.meshes, or -2 on failure.
  // Places follow the order of first use, not the file's: if the walk meets mesh 3 first, it
  // becomes 0. The caller checks that `index` is in range.
  int mesh(int index, Model& out) {
    if (auto it = meshOf_.find(index); it != meshOf_.end()) return it->second;
    ModelMesh m;
    for (const tinygltf::Primitive& p : g_.meshes[static_cast<size_t>(index)].primitives)
      if (!primitive(p, m)) return -2;
    out.meshes.push_back(std::move(m));
    return meshOf_[index] = static_cast<int>(out.meshes.size()) - 1;
  }

  // Every child named once and by one parent only; the roots are the scene's nodes.
  bool tree(std::vector<int>& roots) {
    const int count = static_cast<int>(g_.nodes.size());
    parent_.assign(g_.nodes.size(), -1);
    for (int i = 0; i < count; ++i)
      for (int c : g_.nodes[static_cast<size_t>(i)].children) {
        if (c < 0 || c >= count) return fail("node " + std::to_string(i) + " has a child that is not a node");
        // A child listed twice by the same parent is caught here too. A longer loop of nodes gets
        // past this test, but each of its nodes has a parent, so none can be a root and walk never
        // enters it.
        if (c == i || parent_[static_cast<size_t>(c)] != -1)
          return fail("node " + std::to_string(c) + " has more than one parent or is its own child");
        parent_[static_cast<size_t>(c)] = i;
      }
    // Falls back to the first scene when the file names no default, and to -1 when it has no
    // scenes; then every node without a parent is a root.
    const int scene = g_.defaultScene >= 0 ? g_.defaultScene : (g_.scenes.empty() ? -1 : 0);
    if (scene >= static_cast<int>(g_.scenes.size())) return fail("its default scene is not one of its scenes");
    if (scene < 0) {
      for (int i = 0; i < count; ++i)
        if (parent_[static_cast<size_t>(i)] < 0) roots.push_back(i);
      return true;
    }
    std::set<int> seen;
    for (int r : g_.scenes[static_cast<size_t>(scene)].nodes) {
      // A root with a parent, or one listed twice, would put the same node into the Model more
      // than once.
      if (r < 0 || r >= count || parent_[static_cast<size_t>(r)] != -1 || !seen.insert(r).second)
        return fail("its scene lists node " + std::to_string(r) + ", which is not a root of its own");
      roots.push_back(r);
    }
    return true;
  }

  // Fills the node's local position, rotation and scale from either form glTF allows: a whole
  // matrix, or separate parts, each of which keeps its identity value if absent.
  bool transform(const tinygltf::Node& n, ModelNode& out) {
    vec3 t(0.0f), s(1.0f);
    quat r(1, 0, 0, 0);
    if (n.matrix.size() == 16) {
      mat4 m;
      // The 16 numbers run column by column and glm indexes column first, so elements 12 to 14
      // land in m[3], the translation.
      for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = static_cast<float>(n.matrix[static_cast<size_t>(i)]);
      vec3 skew;
      vec4 perspective;
      // A ModelNode has nowhere to keep a skew, so a matrix with one can't be carried over.
      if (!glm::decompose(m, s, r, t, skew, perspective) || glm::length(skew) > 1e-4f)
        return fail("node \"" + n.name + "\" has a matrix that is not a move, a turn and a scale");
    } else {
      if (n.translation.size() == 3) t = vec3(n.translation[0], n.translation[1], n.translation[2]);
      // glTF stores x, y, z, w; this constructor wants w first.
      if (n.rotation.size() == 4)
        r = quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                 static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]));
      if (n.scale.size() == 3) s = vec3(n.scale[0], n.scale[1], n.scale[2]);
    }
    // Also catches doubles from the file that are too large for a float.
    for (float f : {t.x, t.y, t.z, r.w, r.x, r.y, r.z, s.x, s.y, s.z})
      if (!std::isfinite(f)) return fail("node \"" + n.name + "\" has a transform that is not finite");
    out.position = toGame(t);
    out.rotation = glm::length(r) > 1e-6f ? glm::normalize(toGame(r)) : quat(1, 0, 0, 0);
    // Scale along the axes is the same after mirroring x, so it needs no conversion.
    out.scale = s;
    return true;
  }

  // The nodes below the roots, parents first.
  bool walk(const std::vector<int>& roots, Model& out) {
    struct Step {
      int node, parent, depth;
    };
    std::vector<Step> todo;
    // Pushed in reverse because the stack gives back the last one first; roots, and children
    // below, come out in the file's order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) todo.push_back({*it, -1, 1});
    while (!todo.empty()) {
      const Step step = todo.back();
      todo.pop_back();
      const tinygltf::Node& n = g_.nodes[static_cast<size_t>(step.node)];
      if (step.depth > kMaxDepth) return fail("its nodes nest more than " + std::to_string(kMaxDepth) + " deep");
      // Model::find splits paths at '/', so a name holding one could never be reached.
      if (n.name.find('/') != std::string::npos) return fail("node \"" + n.name + "\" has a / in its name");
      ModelNode node;
      node.name = n.name;
      node.parent = step.parent;
      if (!transform(n, node)) return false;
      if (n.mesh >= static_cast<int>(g_.meshes.size())) return fail("node \"" + n.name + "\" names no mesh");
      if (n.mesh >= 0 && (node.mesh = mesh(n.mesh, out)) < 0) return false;
      // The node's place in out.nodes, which differs from its number in the file. Children carry
      // it as their parent, and since it is stored before they are popped, parents always come
      // first.
      const int at = static_cast<int>(out.nodes.size());
      if (step.parent >= 0) out.nodes[static_cast<size_t>(step.parent)].children.push_back(at);
      out.nodes.push_back(std::move(node));
      for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) todo.push_back({*it, at, step.depth + 1});
    }
    return true;
  }

  // Paths name nodes, so siblings need names of their own.
  bool distinctSiblings(const Model& m) {
    std::map<int, std::set<std::string>> names;
    // Roots share the key -1 and so are siblings too. Unnamed nodes count as having the same empty
    // name, so two of them under one parent are refused.
    for (size_t i = 0; i < m.nodes.size(); ++i)
      if (!names[m.nodes[i].parent].insert(m.nodes[i].name).second)
        return fail("two nodes at " +
                    (m.nodes[i].parent < 0 ? std::string("the root") : "\"" + m.path(m.nodes[i].parent) + "\"") +
                    " are named \"" + m.nodes[i].name + "\"");
    return true;
  }

  const tinygltf::Model& g_;
  std::string& why_;
  // Indexed by the file's node numbers, not by places in Model::nodes; -1 means no parent.
  std::vector<int> parent_;
  // From the file's mesh numbers to places in Model::meshes.
  std::map<int, int> meshOf_;
  size_t vertices_ = 0;
};

}  // namespace

// Goes down one name at a time, matching only nodes whose parent is the one just found, starting
// from -1 for the roots. "Upper/ArmL" finds the root "Upper", then its child "ArmL". An empty
// piece, as after a trailing '/', is looked up as an empty name.
const ModelNode* Model::find(std::string_view path) const {
  int at = -1;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view name = path.substr(start, end - start);
    int next = -1;
    for (size_t i = 0; i < nodes.size() && next < 0; ++i)
      if (nodes[i].parent == at && nodes[i].name == name) next = static_cast<int>(i);
    if (next < 0) return nullptr;
    at = next;
    start = end + 1;
  }
  return at < 0 ? nullptr : &nodes[static_cast<size_t>(at)];
}

// Climbs the parent links, putting each name in front. An index outside the list gives an empty
// string.
std::string Model::path(int node) const {
  std::string p;
  for (int i = node; i >= 0 && i < static_cast<int>(nodes.size()); i = nodes[static_cast<size_t>(i)].parent)
    p = p.empty() ? nodes[static_cast<size_t>(i)].name : nodes[static_cast<size_t>(i)].name + "/" + p;
  return p;
}

// Counts what the nodes show, not what is stored: a mesh of 100 triangles used by two nodes adds
// 200.
size_t Model::triangles() const {
  size_t n = 0;
  for (const ModelNode& node : nodes)
    if (node.mesh >= 0) n += meshes[static_cast<size_t>(node.mesh)].indices.size() / 3;
  return n;
}

std::optional<Model> readModel(const std::string& bytes, std::string& why) {
  if (bytes.size() > kMaxModelBytes) {
    why = "it is larger than " + std::to_string(kMaxModelBytes) + " bytes";
    return std::nullopt;
  }
  // 12 bytes is the length of a binary glTF header, which begins with these four letters.
  if (bytes.size() < 12 || bytes.compare(0, 4, "glTF") != 0) {
    why = "it is not a binary glTF file (no \"glTF\" header)";
    return std::nullopt;
  }
  tinygltf::TinyGLTF parser;
  // Must be set before parsing, as the parser is built without an image loader of its own.
  parser.SetImageLoader(&refuseImages, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  if (!parser.LoadBinaryFromMemory(&g, &err, &warn, reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<unsigned int>(bytes.size()))) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    why = err.empty() ? "it is not a readable glTF file" : err;
    return std::nullopt;
  }
  Model out;
  if (!Reader(g, why).read(out)) return std::nullopt;
  return out;
}

std::optional<Model> loadModel(const std::string& root, const std::string& rel, std::string& why) {
  if (!safeContentPath(rel)) {
    why = "expected a model file inside content/ (\"models/robot.glb\"), got \"" + rel + "\"";
    return std::nullopt;
  }
  std::error_code ec;
  // Looks at the size first so that an oversized file isn't read at all. If the size can't be had,
  // the read below fails or succeeds by itself and gives the reason.
  const auto size = std::filesystem::file_size(std::filesystem::path(root) / rel, ec);
  if (!ec && size > kMaxModelBytes) {
    why = rel + " is larger than " + std::to_string(kMaxModelBytes) + " bytes";
    return std::nullopt;
  }
  auto bytes = readContentFile(root, rel, ContentKind::Model);
  if (!bytes) {
    why = rel + (fileKind(std::string(root) + "/" + rel) == FileKind::Missing ? " is missing" : " " + bytes.why);
    return std::nullopt;
  }
  auto model = readModel(*bytes, why);
  // readModel's reasons speak of "it", so the file's path goes in front.
  if (!model) why = rel + " is not a readable model: " + why;
  return model;
}

}  // namespace iron
