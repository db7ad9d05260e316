// Models read from binary glTF: a small hand-made file shows the turn into the game's axes and
// colours and the faults refused; the committed models are checked against the prefabs whose
// parts they replace (same paths, same pivots) and the clips that move those parts.
#include "platform/gltf_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/gl/meshes.h"
#include "support/test_support.h"

using namespace iron;
using nlohmann::json;

namespace {

const std::string kGameContent = IRONSHIFT_TEST_DIR "/../content";

// Copies the bytes as they lie in memory. glTF stores numbers little-endian, so the files built
// here are right on a little-endian host.
void append(std::string& out, const void* data, size_t n) { out.append(static_cast<const char*>(data), n); }

// A binary glTF file: the header, the JSON chunk and the binary chunk, each padded to 4 bytes.
std::string glb(const json& doc, std::string bin) {
  std::string text = doc.dump();
  // The outer % 4 turns a full 4 into 0 when the size is already a multiple: 126 bytes get 2 more,
  // 128 get none. The JSON is padded with spaces, which a parser skips, and the binary chunk with
  // zeros.
  text.append((4 - text.size() % 4) % 4, ' ');
  bin.append((4 - bin.size() % 4) % 4, '\0');
  // The last number is the length of the whole file: 12 bytes of header, then 8 bytes of chunk
  // head before each of the two padded chunks. It is taken after the padding, so it matches what
  // is written.
  const uint32_t head[3] = {0x46546C67, 2, static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size())};
  const uint32_t jsonHead[2] = {static_cast<uint32_t>(text.size()), 0x4E4F534A};
  const uint32_t binHead[2] = {static_cast<uint32_t>(bin.size()), 0x004E4942};
  std::string out;
  append(out, head, sizeof head);
  append(out, jsonHead, sizeof jsonHead);
  out += text;
  append(out, binHead, sizeof binHead);
  return out + bin;
}

// One triangle in glTF's axes, counter-clockwise seen from +z (its normal), on a node "Part"
// moved to (1, 2, 3) and turned a quarter about y, with a child "Tip" without a mesh. Its colour
// is a linear vertex colour times the material's base colour.
struct Fixture {
  // Kept as editable JSON beside the raw buffer, so that a test can change either one before
  // bytes() puts the file together.
  json doc;
  std::string bin;
  Fixture() {
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float nrm[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    // Red carries the gamma test in the vertex colour, and the material carries it in green.
    // Multiplied, they give linear (0.2140411, 0.2140411, 1, 0.5), so a reader that dropped either
    // factor would get one channel wrong.
    const float col[12] = {0.2140411f, 1, 1, 1, 0.2140411f, 1, 1, 1, 0.2140411f, 1, 1, 1};
    // The fourth entry only fills the buffer up to 36 + 36 + 48 + 8 = 128 bytes, the byteLength
    // declared below. The index view covers the first 6 bytes, so it is never read as an index.
    const uint16_t idx[4] = {0, 1, 2, 0};
    append(bin, pos, sizeof pos);
    append(bin, nrm, sizeof nrm);
    append(bin, col, sizeof col);
    append(bin, idx, sizeof idx);
    // Sine and cosine of 45 degrees, half of the quarter turn: as x, y, z, w the quaternion (0, h,
    // 0, h) turns by 90 degrees about y.
    const double h = std::sqrt(0.5);
    doc = json::parse(R"({
      "asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"name": "Part", "mesh": 0, "children": [1]}, {"name": "Tip", "translation": [0, 1, 0]}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1, "COLOR_0": 2}, "indices": 3, "material": 0}]}],
      "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1.0, 0.2140411, 1.0, 0.5]}}],
      "accessors": [
        {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
        {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
        {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC4"},
        {"bufferView": 3, "componentType": 5123, "count": 3, "type": "SCALAR"}],
      "bufferViews": [
        {"buffer": 0, "byteOffset": 0, "byteLength": 36}, {"buffer": 0, "byteOffset": 36, "byteLength": 36},
        {"buffer": 0, "byteOffset": 72, "byteLength": 48}, {"buffer": 0, "byteOffset": 120, "byteLength": 6}],
      "buffers": [{"byteLength": 128}]})");
    doc["nodes"][0]["translation"] = {1, 2, 3};
    doc["nodes"][0]["rotation"] = {0, h, 0, h};
  }
  // Builds the file from the present state of doc and bin, so changes made after construction are
  // included.
  std::string bytes() const { return glb(doc, bin); }
};

// The sign of (b - a) x (c - a) . n that the engine's own box has, for a triangle a, b, c.
float windingSign(vec3 a, vec3 b, vec3 c, vec3 n) { return glm::dot(glm::cross(b - a, c - a), n) < 0 ? -1.0f : 1.0f; }

// Takes the convention from the first triangle of the engine's own box instead of writing it down
// here, so the models are held to whatever the primitives do.
float engineWinding() {
  const auto box = gl::buildPrimitive(Shape::Box);
  return windingSign(box[0].position, box[1].position, box[2].position, box[0].normal);
}

TEST(GltfModel, ReadsNodesMeshesAndColoursInTheGamesAxes) {
  std::string why;
  auto m = readModel(Fixture().bytes(), why);
  ASSERT_TRUE(m) << why;
  ASSERT_EQ(m->nodes.size(), 2u);
  const ModelNode* part = m->find("Part");
  const ModelNode* tip = m->find("Part/Tip");
  ASSERT_TRUE(part && tip);
  EXPECT_EQ(m->path(1), "Part/Tip");
  // Lookup wants the whole path from a root; the bare name of a nested node finds nothing.
  EXPECT_EQ(m->find("Tip"), nullptr);
  EXPECT_EQ(tip->parent, 0);
  EXPECT_EQ(part->children, std::vector<int>{1});
  // glTF's +x is the game's -x; the quarter turn about y turns the other way round.
  EXPECT_NEAR(glm::distance(part->position, vec3(-1, 2, 3)), 0, 1e-6);
  // In glTF this turn takes +x to -z. With x mirrored before and after it, +x goes to -x, is
  // turned to +z and stays there.
  EXPECT_NEAR(glm::distance(rotate(part->rotation, vec3(1, 0, 0)), vec3(0, 0, 1)), 0, 1e-5);
  ASSERT_EQ(part->mesh, 0);
  EXPECT_EQ(tip->mesh, -1);
  const ModelMesh& mesh = m->meshes[0];
  // The order of the corners is kept although x is mirrored. The corners become (0,0,0), (-1,0,0),
  // (0,1,0), whose cross product is (0,0,-1), against the normal, so windingSign gives -1 and the
  // engine's box has to give the same.
  ASSERT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_NEAR(glm::distance(mesh.vertices[1].position, vec3(-1, 0, 0)), 0, 1e-6);
  EXPECT_NEAR(glm::distance(mesh.vertices[0].normal, vec3(0, 0, 1)), 0, 1e-6);
  const ModelVertex* v = mesh.vertices.data();
  EXPECT_EQ(windingSign(v[0].position, v[1].position, v[2].position, v[0].normal), engineWinding())
      << "the triangle faces out as the engine's primitives do";
  // Linear 0.2140411 is sRGB 0.5; alpha is not gamma-coded.
  EXPECT_NEAR(glm::distance(v[0].color, vec4(0.5f, 0.5f, 1.0f, 0.5f)), 0, 1e-4);
  EXPECT_EQ(m->triangles(), 1u);
}

TEST(GltfModel, TrianglesWithoutNormalsGetTheirOwn) {
  Fixture f;
  // Only the reference goes; accessor 1 stays in the file unused, so the reader has to work the
  // normal out from the corners.
  f.doc["meshes"][0]["primitives"][0]["attributes"].erase("NORMAL");
  std::string why;
  auto m = readModel(f.bytes(), why);
  ASSERT_TRUE(m) << why;
  const ModelVertex* v = m->meshes[0].vertices.data();
  // After mirroring, the cross product of the corners points to -z, so the computed normal has to
  // be its opposite to stay on the side the triangle faced in glTF.
  EXPECT_NEAR(glm::distance(v[0].normal, vec3(0, 0, 1)), 0, 1e-6);
  EXPECT_EQ(windingSign(v[0].position, v[1].position, v[2].position, v[0].normal), engineWinding());
}

TEST(GltfModel, RefusesFaultyFiles) {
  // Each case breaks one thing in a fresh fixture and names a piece of the message it must cause,
  // so a file refused for some other reason does not pass.
  struct Case {
    const char* what;
    std::function<void(Fixture&)> spoil;
    const char* expected;
  };
  // The numbers follow from the fixture's layout. The indices start at byte 36 + 36 + 48 = 120, so
  // setting that byte to 7 makes the first index 7 with 3 vertices present. Four colours need 4 *
  // 16 = 64 bytes of a 48-byte view, and a 48-byte view moved to byte 100 ends at 148 in a buffer
  // of 128.
  const std::vector<Case> cases = {
      {"an index past the vertices", [](Fixture& f) { f.bin[120] = 7; }, "name vertex 7 of 3"},
      {"an accessor past its view", [](Fixture& f) { f.doc["accessors"][2]["count"] = 4; },
       "a primitive's colours run past the end of their buffer"},
      {"a view past its buffer", [](Fixture& f) { f.doc["bufferViews"][2]["byteOffset"] = 100; }, "run past the end"},
      {"a child of two parents",
       [](Fixture& f) {
         f.doc["nodes"].push_back({{"name", "Other"}, {"children", {1}}});
         // The new node is number 2. Listing it as a root makes it a proper part of the scene,
         // leaving the shared child as the only fault.
         f.doc["scenes"][0]["nodes"].push_back(2);
       },
       "more than one parent"},
      {"its own child", [](Fixture& f) { f.doc["nodes"][0]["children"] = {0}; }, "own child"},
      {"a child that is no node", [](Fixture& f) { f.doc["nodes"][0]["children"] = {5}; }, "not a node"},
      {"siblings of one name",
       [](Fixture& f) {
         f.doc["nodes"][1]["name"] = "Tip";
         // Parts are looked up by path, so two siblings of one name would make "Part/Tip"
         // ambiguous.
         f.doc["nodes"].push_back({{"name", "Tip"}});
         f.doc["nodes"][0]["children"] = {1, 2};
       },
       "two nodes at \"Part\" are named \"Tip\""},
      {"a path in a name", [](Fixture& f) { f.doc["nodes"][0]["name"] = "Upper/ArmL"; }, "has a / in its name"},
      {"lines", [](Fixture& f) { f.doc["meshes"][0]["primitives"][0]["mode"] = 1; }, "lines or points"},
      {"a mesh that is not there", [](Fixture& f) { f.doc["nodes"][1]["mesh"] = 3; }, "node \"Tip\" names no mesh"},
      {"integer positions", [](Fixture& f) { f.doc["accessors"][0]["componentType"] = 5123; },
       "positions are not of a type models use"},
      {"a texture",
       [](Fixture& f) {
         // No material refers to this image; its mere presence is enough for the file to be
         // refused.
         f.doc["images"] = json::array({{{"bufferView", 0}, {"mimeType", "image/png"}}});
       },
       "holds an image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so that faults do not add up.
    Fixture f;
    c.spoil(f);
    std::string why;
    EXPECT_FALSE(readModel(f.bytes(), why));
    EXPECT_FALSE(why.empty());
    EXPECT_NE(why.find(c.expected), std::string::npos) << why;
  }
  std::string why;
  EXPECT_FALSE(readModel("ID3 not a model", why));
  EXPECT_NE(why.find("not a binary glTF"), std::string::npos) << why;
  // A sound file stretched one byte past the limit: its start is still valid, so the refusal has
  // to come from the size.
  std::string big = Fixture().bytes();
  big.resize(kMaxModelBytes + 1, '\0');
  EXPECT_FALSE(readModel(big, why));
  EXPECT_NE(why.find("larger than"), std::string::npos) << why;
}

TEST(GltfModel, LoadsOnlyFilesInsideTheContentFolder) {
  testing_support::TempContent content;
  content.file("models/part.glb", Fixture().bytes());
  std::string why;
  EXPECT_TRUE(loadModel(content.root(), "models/part.glb", why)) << why;
  EXPECT_FALSE(loadModel(content.root(), "models/none.glb", why));
  EXPECT_EQ(why, "models/none.glb is missing");
  // The message must speak of the folder rather than of a missing file: a path that leads out is
  // refused as such.
  EXPECT_FALSE(loadModel(content.root(), "../part.glb", why));
  EXPECT_NE(why.find("inside content/"), std::string::npos) << why;
  // These bytes are no model either, so getting the message about size shows that the size is
  // judged before the content.
  content.file("models/big.glb", std::string(kMaxModelBytes + 1, 'x'));
  EXPECT_FALSE(loadModel(content.root(), "models/big.glb", why));
  EXPECT_EQ(why, "models/big.glb is larger than " + std::to_string(kMaxModelBytes) + " bytes");
}

// --- the committed models --------------------------------------------------------------------

const json* child(const json& o, const std::string& name) {
  // Looks at direct children only and returns the first match. The pointer leads into the caller's
  // document, which must outlive it.
  if (o.contains("children"))
    for (const json& c : o["children"])
      if (c.value("name", "") == name) return &c;
  return nullptr;
}

// Follows a path such as "AxleFront/WheelL" one name at a time and gives null as soon as a name is
// not found. An empty path gives the root itself, which the mappings with an empty base rely on.
const json* objectAt(const json& root, const std::string& path) {
  const json* o = &root;
  size_t start = 0;
  while (o && start < path.size()) {
    // Without a further slash find() returns npos; the minimum turns that into the end of the
    // path, so the last name is cut correctly and the loop then stops.
    const size_t end = std::min(path.find('/', start), path.size());
    o = child(*o, path.substr(start, end - start));
    start = end + 1;
  }
  return o;
}

// Prefabs may leave a field out, so the caller supplies the value that an omitted one stands for.
vec3 field(const json& o, const char* key, vec3 fallback) {
  if (!o.contains(key)) return fallback;
  return {o[key][0].get<float>(), o[key][1].get<float>(), o[key][2].get<float>()};
}

json readJson(const std::string& rel) { return json::parse(testing_support::readFile(kGameContent + "/" + rel)); }

TEST(GltfModel, EachModelHasThePartsItsPrefabAndClipsUse) {
  // Ties one model to one prefab it is used with. Part paths in the clips, in `moved` and in the
  // model all start below `base`, which is why they can be compared directly.
  struct Mapping {
    const char* model;
    const char* prefab;
    const char* base;                // the object whose children the model's roots are
    std::vector<std::string> moved;  // parts moved by code rather than clips
  };
  const std::vector<std::string> wheels = {"AxleFront/WheelL", "AxleFront/WheelR", "AxleRear/WheelL",
                                           "AxleRear/WheelR"};
  // A model may appear more than once, as enemy_melee does, and is then checked against each of
  // its prefabs.
  const std::vector<Mapping> mappings = {
      {"robot", "heroes/robot_hero.json", "Robot", {}},
      {"transform", "heroes/car_hero.json", "CarAnimation", {}},
      {"panther_male", "heroes/male_panther.json", "Model", {}},
      // The female panther is the male one with its own model file.
      {"panther_female", "heroes/male_panther.json", "Model", {}},
      {"enemy_melee", "enemies/melee_robot.json", "", {}},
      {"enemy_melee", "enemies/nav_robot.json", "", {}},
      {"enemy_heavy", "enemies/melee_robot_heavy.json", "", {}},
      {"enemy_shooter", "enemies/shooting_robot.json", "", {"Model/Torso/Gun"}},
      {"car_hero", "heroes/car_hero.json", "Car", {"WheelFL", "WheelFR", "WheelRL", "WheelRR", "BackLights"}},
      {"car_robbers", "missions/robbers_car.json", "", wheels},
      {"car_gangster", "missions/gangster_car.json", "", wheels},
      {"car_traffic", "missions/traffic_car.json", "", wheels},
      {"van_traffic", "missions/traffic_van.json", "", wheels},
  };
  for (const Mapping& mp : mappings) {
    SCOPED_TRACE(mp.model);
    std::string why;
    auto m = loadModel(kGameContent, std::string("models/") + mp.model + ".glb", why);
    ASSERT_TRUE(m) << why;
    const json prefab = readJson(std::string("prefabs/") + mp.prefab);
    const json* base = objectAt(prefab, mp.base);
    ASSERT_NE(base, nullptr) << mp.base;
    // Every part a clip of the model's player moves is a node, and so is every part code moves.
    std::vector<std::string> parts = mp.moved;
    // Parts whose scale a clip changes. Scale is compared with the prefab for these alone,
    // position and rotation for every node the two share.
    std::set<std::string> scaled;
    for (const json& c : base->value("components", json::array()))
      if (c.value("type", "") == "ClipPlayer")
        for (const json& file : c["clips"])
          for (const json& clip : readJson(file.get<std::string>()))
            for (const json& track : clip["tracks"]) {
              const std::string part = track["part"];
              // An empty part names no object below the base, so there is no node to look for.
              if (part.empty()) continue;
              parts.push_back(part);
              if (track["property"] == "scale") scaled.insert(part);
            }
    // Guards against an empty check: a mapping without moved parts has to get some from its clips,
    // or the loops below would prove nothing.
    ASSERT_FALSE(parts.empty());
    for (const std::string& p : parts) EXPECT_NE(m->find(p), nullptr) << "no node for " << p;
    // A node the prefab has too stands where the prefab puts that object.
    int compared = 0;
    for (size_t i = 0; i < m->nodes.size(); ++i) {
      const std::string path = m->path(static_cast<int>(i));
      const json* o = objectAt(*base, path);
      // The model may have nodes that the prefab lacks; they have no pivot to compare and do not
      // count.
      if (!o) continue;
      ++compared;
      const ModelNode& n = m->nodes[i];
      EXPECT_NEAR(glm::distance(n.position, field(*o, "position", vec3(0))), 0, 1e-4) << path;
      // q and -q are the same rotation, so a dot product of -1 is as good a match as 1.
      EXPECT_NEAR(std::abs(glm::dot(n.rotation, eulerToQuat(field(*o, "euler", vec3(0))))), 1, 1e-5) << path;
      if (scaled.count(path)) {
        EXPECT_NEAR(glm::distance(n.scale, field(*o, "scale", vec3(1))), 0, 1e-4) << path;
      }
    }
    // Several clips may move one part, hence the set, which counts each path once. Falling short
    // means that some moved parts are not found in both the model and the prefab.
    EXPECT_GE(compared, static_cast<int>(std::set<std::string>(parts.begin(), parts.end()).size()));
  }
}

TEST(GltfModel, EveryCommittedModelIsSoundFlatColouredAndFacesOut) {
  // Worked out once, as the convention is the same for all the files.
  const float winding = engineWinding();
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(kGameContent + "/models")) {
    if (e.path().extension() != ".glb") continue;
    ++files;
    const std::string rel = "models/" + e.path().filename().string();
    SCOPED_TRACE(rel);
    std::string why;
    auto m = loadModel(kGameContent, rel, why);
    ASSERT_TRUE(m) << why;
    EXPECT_GT(m->triangles(), 0u);
    // Counted instead of checked one by one, so a model with many bad triangles reports one number
    // for each kind of fault.
    size_t wrong = 0, blended = 0;
    for (const ModelMesh& mesh : m->meshes)
      for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const ModelVertex& a = mesh.vertices[mesh.indices[t]];
        const ModelVertex& b = mesh.vertices[mesh.indices[t + 1]];
        const ModelVertex& c = mesh.vertices[mesh.indices[t + 2]];
        // Shading needs unit normals. Only the first corner is checked, the same one whose normal
        // decides the winding below.
        ASSERT_NEAR(glm::length(a.normal), 1, 1e-3);
        for (float k : {a.color.r, a.color.g, a.color.b, a.color.a}) ASSERT_TRUE(k >= 0 && k <= 1);
        // The length of the cross product is twice the triangle's area. For slivers near zero its
        // direction is mostly rounding error, so they are left out of the winding check.
        const float area = glm::length(glm::cross(b.position - a.position, c.position - a.position));
        if (area > 1e-8f && windingSign(a.position, b.position, c.position, a.normal) != winding) ++wrong;
        // Compared exactly, without a tolerance: the three corners of a face have to carry the
        // very same colour, or it would be blended across the face.
        if (a.color != b.color || a.color != c.color) ++blended;
      }
    EXPECT_EQ(wrong, 0u) << "triangles turned inside out";
    EXPECT_EQ(blended, 0u) << "triangles whose corners differ in colour (flat colours blended across a face)";
  }
  // With an empty models folder the loop would check nothing and the test would pass.
  EXPECT_GT(files, 0);
}

}  // namespace
