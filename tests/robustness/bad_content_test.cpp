// Broken content, one file at a time, through the game executable: the content checker names
// the fault and exits with 1, and a run asked to start that scene refuses with the same message,
// exits with 1 and still writes its state file. Never a crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::runGame;
using testing_support::TempContent;

namespace {

namespace fs = std::filesystem;

// One row of the table. BadContent::SetUp turns it into a content folder, and the test then looks
// for its message in the output of two runs. The members after message have default values, so
// most rows stop there. A row that needs a link but no further files must still give an empty {}
// for files, because the members are filled in order.
struct BrokenFile {
  // Shown by PrintTo and turned into the test's name, so it must differ from the other rows' names
  // even after its punctuation and spaces have become underscores.
  const char* name;
  std::string scene;    // the scene file under test, scene 0 of its catalogue
  // Matched as a substring, so a row may leave out the end or the beginning. The row for text
  // after the document stops at "not valid JSON" and does not depend on the parser's own wording,
  // which may follow.
  const char* message;  // what the checker and the refused run both say
  // Path relative to the content folder, then the text written there as it is. The text need not
  // suit the file's extension: the row for a bad sound puts plain words into a .wav file.
  std::vector<std::pair<const char*, std::string>> files = {};  // more files of the folder
  // Null when the row needs no link. The path is relative to the content folder; SetUp makes the
  // file it leads to.
  const char* linkOutside = nullptr;  // a link at this path that leads to a prefab outside the folder
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BrokenFile. Without it, a failing test would describe its parameter as a dump of the struct's
// raw bytes.
void PrintTo(const BrokenFile& b, std::ostream* os) { *os << b.name; }

// One object with one component of `type` and these fields.
std::string withComponent(const std::string& type, const std::string& fields) {
  // Both arguments go in unescaped, and fields is JSON text without its braces. The comma is added
  // only when there are fields: withComponent("Enemypuch", "") ends in {"type": "Enemypuch"},
  // where a trailing comma would make the JSON invalid and the row would meet the parser instead
  // of the check on types. The lone object A with its lone component is why the expected messages
  // point at /objects/0/components/0.
  return R"({"objects": [{"name": "A", "components": [{"type": ")" + type + "\"" + (fields.empty() ? "" : ", ") +
         fields + "}]}]}";
}

// The brackets balance, so brackets(3) is [[[]]], and a file built with them is refused for its
// depth and not for its syntax. Code that recursed once per level without a limit could run out of
// stack on the 100000 levels some rows use. The depth must not be negative: the cast would make it
// an enormous length.
std::string brackets(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

// A scene that is well-formed JSON but too deep. The value sits inside five levels already
// (object, list, object, list, object), so nested(5000) reaches 5005 levels against the limit of
// 200.
std::string nested(int depth) {
  // A list is also the wrong kind of value for fontSize. The row expects the message about depth,
  // so the depth has to be refused before the fields are checked.
  return R"({"objects": [{"name": "A", "components": [{"type": "Text", "fontSize": )" + brackets(depth) + "}]}]}";
}

// Shared by the rows whose fault lies in the instance and not in the prefab. They rely on its
// shape: Lid must have no child Handle, and its Text must have no field spelled fontsize, or the
// overrides that should be refused would have something to apply to.
const char* kPrefab = R"({"name": "Crate", "components": [{"type": "BoxCollider", "size": [1, 1, 1]}],
  "children": [{"name": "Lid", "components": [{"type": "Text"}]}]})";

// The table is a static local, built on the first call, so it is ready whenever googletest asks
// for the parameters and does not depend on the order in which globals are initialised.
const std::vector<BrokenFile>& brokenFiles() {
  // Each message names the file that holds the fault, then its place as a JSON pointer counted
  // from zero: /objects/1/children/1/name is the name of the second child of the second object. A
  // slash inside a key is written ~1, so the override key Lid/Handle appears as Lid~1Handle. When
  // the fault sits inside a prefab or a clip file, the message starts with that file and its own
  // pointer instead of the scene's.
  static const std::vector<BrokenFile> files = {
      // The file itself.
      {"truncated JSON", R"({"objects": [{"name": "A")", "scenes/scene0.json: not valid JSON: [json.exception.parse_error"},
      {"text after the document", R"({"objects": []} and more)", "scenes/scene0.json: not valid JSON"},
      {"a list at the top", R"([{"name": "A"}])", "scenes/scene0.json: /objects: expected a list of objects"},
      {"objects not a list", R"({"objects": {"name": "A"}})", "scenes/scene0.json: /objects: expected a list of objects"},
      {"unknown top-level key", R"({"objects": [], "lights": []})", "scenes/scene0.json: /lights: unknown key; expected objects"},
      {"nested past any need", nested(5000), "scenes/scene0.json: nested more than 200 levels deep"},
      {"number beyond a double (1e999)", withComponent("Text", R"("fontSize": 1e999)"),
       "scenes/scene0.json: not valid JSON: [json.exception.out_of_range.406] number overflow parsing '1e999'"},
      // Objects.
      {"unknown object key", R"({"objects": [{"name": "A", "colour": "#FF0000"}]})",
       "scenes/scene0.json: /objects/0/colour: unknown key 'colour'; expected name, tag, layer"},
      {"a name with a slash", R"({"objects": [{"name": "A/B"}]})",
       "scenes/scene0.json: /objects/0/name: expected a name without '/' or white space"},
      {"an empty name", R"({"objects": [{"name": ""}]})", "scenes/scene0.json: /objects/0/name: expected a name"},
      {"two siblings of one name", R"({"objects": [{"name": "A"}, {"name": "B", "children": [{"name": "C"}, {"name": "C"}]}]})",
       "scenes/scene0.json: /objects/1/children/1/name: two siblings are named 'C'"},
      {"a child that is not an object", R"({"objects": [{"name": "A", "children": [0]}]})",
       "scenes/scene0.json: /objects/0/children/0: expected an object description, got 0"},
      {"active as a string", R"({"objects": [{"name": "A", "active": "yes"}]})",
       "scenes/scene0.json: /objects/0/active: expected true or false, got \"yes\""},
      {"a position of two numbers", R"({"objects": [{"name": "A", "position": [1, 2]}]})",
       "scenes/scene0.json: /objects/0/position: expected [x, y, z], got [1,2]"},
      {"NaN written as a string", R"({"objects": [{"name": "A", "euler": [0, "NaN", 0]}]})",
       "scenes/scene0.json: /objects/0/euler: expected [x, y, z] with finite numbers"},
      {"unknown layer", R"({"objects": [{"name": "A", "layer": "Water"}]})",
       "scenes/scene0.json: /objects/0/layer: unknown layer \"Water\"; the layers are listed in settings.json"},
      {"layer number out of range", R"({"objects": [{"name": "A", "layer": 4294967296}]})",
       "scenes/scene0.json: /objects/0/layer: expected a layer name or a number from 0 to 31"},
      // The loader keeps its marks beside the file: a key like one is unknown like any other.
      {"a key like a mark of the loader's", R"({"objects": [{"name": "A", "$at": 0}]})",
       "scenes/scene0.json: /objects/0/$at: unknown key '$at'; expected name, tag, layer"},
      {"a field like a mark of the loader's", R"({"objects": [{"name": "A", "components": [{"type": "Text", "$origin": {"text": 1}}]}]})",
       "scenes/scene0.json: /objects/0/components/0/$origin: unknown field '$origin' of Text"},
      // Components and their fields.
      {"unknown component type", withComponent("Enemypuch", ""),
       "scenes/scene0.json: /objects/0/components/0/type: unknown component type 'Enemypuch'"},
      {"a component without a type", R"({"objects": [{"name": "A", "components": [{"text": "hi"}]}]})",
       "scenes/scene0.json: /objects/0/components/0: expected a component with a \"type\""},
      {"unknown field", withComponent("Text", R"("txt": "hi")"),
       "scenes/scene0.json: /objects/0/components/0/txt: unknown field 'txt' of Text; expected one of: text"},
      {"a number for a string", withComponent("Text", R"("text": 5)"),
       "scenes/scene0.json: /objects/0/components/0/text: expected a string, got 5"},
      {"a fraction for a whole number", withComponent("Canvas", R"("sortOrder": 1.5)"),
       "scenes/scene0.json: /objects/0/components/0/sortOrder: expected a whole number, got 1.5"},
      {"a whole number past 64 bits' sign", withComponent("Canvas", R"("sortOrder": 18446744073709551615)"),
       "scenes/scene0.json: /objects/0/components/0/sortOrder: expected a whole number that fits 32 bits"},
      {"a huge number", withComponent("Text", R"("fontSize": 1e300)"),
       "scenes/scene0.json: /objects/0/components/0/fontSize: expected a finite number of at most 1e9, got 1e+300"},
      {"a bad colour", withComponent("Text", R"("color": "#GG0000")"),
       "scenes/scene0.json: /objects/0/components/0/color: expected a colour \"#RRGGBB\" or [r, g, b, a]"},
      {"a negative collider size", withComponent("BoxCollider", R"("size": [1, -2, 1])"),
       "scenes/scene0.json: /objects/0/components/0/size: BoxCollider of object 'A' has a negative size"},
      {"a body without mass", withComponent("RigidBody", R"("mass": 0)"),
       "scenes/scene0.json: /objects/0/components/0/mass: RigidBody of object 'A' has mass 0"},
      // References.
      {"a dangling reference", withComponent("MainMenu", R"("Startpanel": "Canvas/Start")"),
       "scenes/scene0.json: /objects/0/components/0/Startpanel: the reference \"Canvas/Start\" resolves to nothing"},
      {"an empty reference path", withComponent("MainMenu", R"("Startpanel": "")"),
       "scenes/scene0.json: /objects/0/components/0/Startpanel: expected an object path (a string) or null, got \"\""},
      {"a reference to an object without the component", withComponent("unlock", R"("unlevel2": "A")"),
       "scenes/scene0.json: /objects/0/components/0/unlevel2: \"A\" has no Button component"},
      // Button bindings.
      {"a binding to a missing handler",
       R"({"objects": [{"name": "Menu", "components": [{"type": "MainMenu"}]},
           {"name": "Btn", "components": [{"type": "UIRect"}, {"type": "Button",
             "onPress": [{"target": "Menu", "type": "MainMenu", "handler": "StartGames"}]}]}]})",
       "scenes/scene0.json: /objects/1/components/1/onPress/0: MainMenu has no handler 'StartGames'; it has: BtnSound"},
      {"a binding to an unknown type",
       R"({"objects": [{"name": "Btn", "components": [{"type": "Button",
             "onRelease": [{"target": "Btn", "type": "MainMenus", "handler": "Next"}]}]}]})",
       "scenes/scene0.json: /objects/0/components/0/onRelease/0: unknown component type 'MainMenus' in a binding"},
      {"a binding without its whole-number argument",
       R"({"objects": [{"name": "Menu", "components": [{"type": "MainMenu"}, {"type": "Button",
             "onPress": [{"target": "Menu", "type": "MainMenu", "handler": "LevelSelcter"}]}]}]})",
       "scenes/scene0.json: /objects/0/components/1/onPress/0: MainMenu.LevelSelcter takes a whole number: give \"arg\""},
      {"a binding to an object that lacks the type",
       R"({"objects": [{"name": "Menu"}, {"name": "Btn", "components": [{"type": "Button",
             "onPress": [{"target": "Menu", "type": "MainMenu", "handler": "Next"}]}]}]})",
       "scenes/scene0.json: /objects/1/components/0/onPress/0: \"Menu\" has no MainMenu component for this binding"},
      // Prefabs.
      {"a prefab path leaving content/", R"({"objects": [{"prefab": "../outside.json"}]})",
       "scenes/scene0.json: /objects/0/prefab: expected a prefab path inside content/ (no '..', no leading '/'), got \"../outside.json\""},
      {"an absolute prefab path", R"({"objects": [{"prefab": "/etc/passwd"}]})",
       "scenes/scene0.json: /objects/0/prefab: expected a prefab path inside content/"},
      {"an empty prefab path", R"({"objects": [{"prefab": ""}]})",
       "scenes/scene0.json: /objects/0/prefab: expected a prefab path inside content/ (no '..', no leading '/'), got \"\""},
      {"a missing prefab", R"({"objects": [{"prefab": "prefabs/none.json"}]})",
       "scenes/scene0.json: /objects/0/prefab: prefab file prefabs/none.json cannot be read"},
      {"a prefab cycle through two files", R"({"objects": [{"prefab": "prefabs/a.json"}]})",
       "prefabs/b.json: /children/0/prefab: prefab cycle: prefabs/a.json includes itself",
       {{"prefabs/a.json", R"({"name": "A", "children": [{"prefab": "prefabs/b.json"}]})"},
        {"prefabs/b.json", R"({"name": "B", "children": [{"prefab": "prefabs/a.json"}]})"}}},
      {"a prefab that is not JSON", R"({"objects": [{"prefab": "prefabs/crate.json"}]})",
       "scenes/scene0.json: /objects/0/prefab: prefab file prefabs/crate.json is not valid JSON",
       {{"prefabs/crate.json", "{\"name\": \"Crate\",,}"}}},
      {"a fault inside a prefab names the prefab", R"({"objects": [{"prefab": "prefabs/crate.json"}]})",
       "prefabs/crate.json: /components/0/size: expected [x, y, z], got \"big\"",
       {{"prefabs/crate.json", R"({"name": "Crate", "components": [{"type": "BoxCollider", "size": "big"}]})"}}},
      {"an override of a missing part", R"({"objects": [{"prefab": "prefabs/crate.json", "set": {"Lid/Handle": {"active": false}}}]})",
       "scenes/scene0.json: /objects/0/set/Lid~1Handle: no object 'Lid/Handle' in prefab prefabs/crate.json",
       {{"prefabs/crate.json", kPrefab}}},
      {"an override of a missing field",
       R"({"objects": [{"prefab": "prefabs/crate.json", "set": {"Lid": {"components": {"Text": {"fontsize": 3}}}}}]})",
       "scenes/scene0.json: /objects/0/set/Lid/components/Text/fontsize: unknown field 'fontsize' of Text",
       {{"prefabs/crate.json", kPrefab}}},
      // An unknown key is a fault on every instance, whether it overrides, adds or sits in a prefab.
      {"an unknown key on an instance that overrides",
       R"({"objects": [{"prefab": "prefabs/crate.json", "colour": "red", "set": {"Lid": {"active": false}}}]})",
       "scenes/scene0.json: /objects/0/colour: unknown key 'colour'; expected name, tag, layer",
       {{"prefabs/crate.json", kPrefab}}},
      {"an unknown key on an instance inside a prefab", R"({"objects": [{"prefab": "prefabs/shelf.json"}]})",
       "prefabs/shelf.json: /children/0/colour: unknown key 'colour'; expected name, tag, layer",
       {{"prefabs/crate.json", kPrefab},
        {"prefabs/shelf.json", R"({"name": "Shelf", "children": [{"prefab": "prefabs/crate.json", "colour": "red"}]})"}}},
      {"a prefab that is a link out of content/", R"({"objects": [{"prefab": "prefabs/linked.json"}]})",
       "scenes/scene0.json: /objects/0/prefab: prefab file prefabs/linked.json is a link that leads outside content/",
       {},
       "prefabs/linked.json"},
      // Clips and sounds.
      {"a missing clip file", withComponent("ClipPlayer", R"("clips": ["clips/none.json"])"),
       "scenes/scene0.json: /objects/0/components/0/clips: A: ClipPlayer: clips/none.json: cannot be read"},
      {"a clip file that leaves content/", withComponent("ClipPlayer", R"("clips": ["../clips.json"])"),
       "scenes/scene0.json: /objects/0/components/0/clips: A: ClipPlayer: ../clips.json: expected a clip file path inside content/"},
      {"a clip with keys out of order", withComponent("ClipPlayer", R"("clips": ["clips/wave.json"])"),
       "clips/wave.json: /0/tracks/0/keys/1/0: key time 0.2 comes before the previous key's 0.5",
       {{"clips/wave.json",
         R"([{"name": "wave", "length": 1, "tracks": [{"part": "", "property": "euler", "keys": [[0.5, 0, 0, 0], [0.2, 0, 90, 0]]}]}])"}}},
      {"a default clip in no clip file", withComponent("ClipPlayer", R"("clips": ["clips/wave.json"], "defaultClip": "run")"),
       "scenes/scene0.json: /objects/0/components/0/defaultClip: A: ClipPlayer: the default clip \"run\" is in none of its clip files",
       {{"clips/wave.json", R"([{"name": "wave", "length": 1, "tracks": []}])"}}},
      {"a clip file nested far too deep", withComponent("ClipPlayer", R"("clips": ["clips/deep.json"])"),
       "scenes/scene0.json: /objects/0/components/0/clips: A: ClipPlayer: clips/deep.json: nested more than 200 levels deep",
       {{"clips/deep.json", R"([{"name": "wave", "length": 1, "wrap": )" + brackets(100000) + "}]"}}},
      {"a missing sound", withComponent("AudioSource", R"("clip": "punchh")"),
       "scenes/scene0.json: /objects/0/components/0/clip: A: AudioSource: the sound file sounds/punchh.wav is missing"},
      {"a sound that is not a WAV file", withComponent("AudioSource", R"("clip": "noise")"),
       "scenes/scene0.json: /objects/0/components/0/clip: A: AudioSource: the sound file sounds/noise.wav is not a readable WAV file",
       {{"sounds/noise.wav", "not a sound"}}},
      {"a sound name that leaves content/", withComponent("AudioSource", R"("clip": "../../etc/passwd")"),
       "scenes/scene0.json: /objects/0/components/0/clip: A: AudioSource: expected a sound name"},
      {"a missing model", withComponent("Model", R"("file": "models/robott.glb")"),
       "scenes/scene0.json: /objects/0/components/0/file: A: Model: models/robott.glb is missing"},
      {"a model that is not glTF", withComponent("Model", R"("file": "models/junk.glb")"),
       "scenes/scene0.json: /objects/0/components/0/file: A: Model: models/junk.glb is not a readable model",
       {{"models/junk.glb", "not a model"}}},
  };
  return files;
}

// googletest makes a new fixture for each row, so every row gets its own folder and the fault of
// one row cannot show up in another's output.
class BadContent : public ::testing::TestWithParam<BrokenFile> {
 protected:
  // Lays out the row's folder before the test body runs the game on it: the scene, then the
  // further files, then the link if there is one.
  void SetUp() override {
    const BrokenFile& b = GetParam();
    // The row's scene becomes scene 0, which is why the messages say scenes/scene0.json and the
    // play run asks for --scene 0.
    content.scene(0, b.scene);
    for (auto& [path, text] : b.files) content.file(path, text);
    if (b.linkOutside) {
      // The process id keeps test processes that run at the same time from writing to the same
      // file.
      outside = testing_support::tempPath(std::string("outside-") + std::to_string(::getpid()) + ".json");
      // The link leads to a file that exists and holds a well-formed prefab, so what is left to
      // refuse is where the link leads, not a missing file or bad JSON.
      testing_support::writeFile(outside, R"({"name": "Outside"})");
      // create_symlink does not make missing folders, and a row with a link may have no other file
      // that would have brought prefabs/ into being.
      fs::create_directories(fs::path(content.root()) / fs::path(b.linkOutside).parent_path());
      // The first argument is the file the link leads to, the second the link itself. On failure
      // this overload throws, so the test fails here and does not go on without its link.
      fs::create_symlink(outside, fs::path(content.root()) / b.linkOutside);
    }
  }
  // A member and not a local of SetUp, because the test body still needs the folder for both runs.
  TempContent content;
  // Stays empty for rows without a link.
  std::string outside;
};

// Runs the executable twice on the same folder, first as the checker and then as a game asked to
// play scene 0, and expects the same message from both. The checks on the two outputs are EXPECTs,
// so a fault that only one of the runs reports is still shown together with the other run's
// result.
TEST_P(BadContent, TheCheckerNamesItAndAPlayRunRefusesTheScene) {
  const BrokenFile& b = GetParam();
  auto checked = runGame({"--check-content", "--content", content.root()}, false);
  EXPECT_EQ(checked.exitCode, 1) << checked.output;
  EXPECT_NE(checked.output.find(b.message), std::string::npos) << "wanted: " << b.message << "\ngot: " << checked.output;

  // The run is limited to one second, so a scene that started in spite of its fault would end by
  // itself and be caught by the checks on the state below.
  auto played = runGame({"--content", content.root(), "--scene", "0", "--headless", "--seconds", "1"});
  EXPECT_EQ(played.exitCode, 1) << played.output;
  EXPECT_NE(played.output.find(b.message), std::string::npos) << "wanted: " << b.message << "\ngot: " << played.output;
  // An ASSERT, because the lines below index into the state. Without an object there they would
  // fail for the wrong reason or throw.
  ASSERT_TRUE(played.state.is_object()) << "no state file was written";
  // Scene 0 was asked for, so -1, which is no index into the catalogue, tells a refused scene from
  // a started one. The frame count of 0 adds that nothing was played before the refusal.
  EXPECT_EQ(played.state["scene"], -1) << "the scene must not start";
  EXPECT_EQ(played.state["frames"], 0);
  // The message has to be in the state's log as an entry of kind "fault" as well, not just in the
  // printed output. Entries of other kinds are passed over, and one matching entry is enough. If
  // none matches, the whole log is printed.
  bool logged = false;
  for (auto& line : played.state["log"])
    if (line["kind"] == "fault" && line["text"].get<std::string>().find(b.message) != std::string::npos) logged = true;
  EXPECT_TRUE(logged) << played.state["log"].dump(1);
}

// The lambda turns a row's name into a test name. googletest accepts only letters, digits and
// underscores there and requires the names to differ, so "number beyond a double (1e999)" becomes
// number_beyond_a_double__1e999_.
INSTANTIATE_TEST_SUITE_P(Table, BadContent, ::testing::ValuesIn(brokenFiles()), [](const auto& info) {
  std::string n = info.param.name;
  // The cast matters: isalnum is undefined for negative values other than EOF, and a plain char
  // outside ASCII can be negative.
  for (char& c : n)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// The catalogue and the settings are read before any scene: a fault there ends the run before
// the game exists, so there is no state to write, but the message and the exit code are the same.
TEST(BadContentFolder, FaultsInTheCatalogueAndTheSettingsExitWithOne) {
  // Unlike a BrokenFile, a case names the file to break, since the scene beside it is the same
  // valid, empty one each time.
  struct Case {
    const char* file;
    std::string text;
    const char* message;
  };
  // In the first case the first path is acceptable and the second is not, so the message must
  // point at /scenes/1. In the case with "Water", the pair is well formed but names a layer
  // missing from the list, and it gets the same message as something that is no pair at all.
  const Case cases[] = {
      {"catalogue.json", R"({"scenes": ["scenes/scene0.json", "../scene.json"]})",
       "catalogue.json: /scenes/1: expected a file path inside content/"},
      {"catalogue.json", R"({"scenes": "scenes/scene0.json"})", "catalogue.json: /scenes: expected a list of scene files"},
      {"settings.json", R"({"layers": ["Default"], "ignoreCollisions": 3})",
       "settings.json: /ignoreCollisions: expected a list of pairs of layer names"},
      {"settings.json", R"({"layers": ["Default"], "ignoreCollisions": [["Default", "Water"]]})",
       "settings.json: /ignoreCollisions/0: expected a pair of layer names"},
      {"settings.json", R"({"layers": [)", "settings.json: not valid JSON"},
      {"settings.json", "{\"layers\": " + brackets(100000) + "}", "settings.json: nested more than 200 levels deep"},
      {"catalogue.json", "{\"scenes\": " + brackets(100000) + "}", "catalogue.json: nested more than 200 levels deep"},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that a broken catalogue does not hide the fault in the
    // settings of a later case.
    TempContent content;
    content.scene(0, R"({"objects": []})");
    // Written after the scene, so that the broken text replaces the catalogue or settings file the
    // folder already has.
    content.file(c.file, c.text);
    // The checker and a headless run must both refuse the folder. The second command names no
    // scene, since the fault has to be found before one matters.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--check-content", "--content", content.root()},
          std::vector<std::string>{"--content", content.root(), "--headless", "--seconds", "1"}}) {
      // No state is asked for: both commands are judged by their exit code and output alone.
      auto r = runGame(args, false);
      EXPECT_EQ(r.exitCode, 1) << c.message << "\n" << r.output;
      EXPECT_NE(r.output.find(c.message), std::string::npos) << "wanted: " << c.message << "\ngot: " << r.output;
    }
  }
}

// A content file over its kind's limit is refused from its size, before a byte of it is read (a
// scene of hundreds of megabytes would otherwise be read and parsed whole). The files here are
// sparse: one byte over the limit, taking no room on the disk.
TEST(BadContentFolder, FilesOverTheirSizeLimitAreRefusedBeforeTheyAreRead) {
  // 1048576 bytes. The byte counts in the expected messages follow from it: 16 * 1048576 + 1 =
  // 16777217, 4 * 1048576 + 1 = 4194305 and 64 * 1048576 + 1 = 67108865.
  constexpr uintmax_t MiB = 1 << 20;
  TempContent content;
  // Scene 0 is itself the oversized scene: the loop below replaces this text. Scenes 1 to 3 stay
  // small and each refer to one oversized file, a prefab, a clip file and a sound, so every kind
  // of limit is reached through a scene that can be read.
  content.scene(0, R"({"objects": []})");
  content.scene(1, R"({"objects": [{"prefab": "prefabs/huge.json"}]})");
  content.scene(2, withComponent("ClipPlayer", R"("clips": ["clips/huge.json"])"));
  content.scene(3, withComponent("AudioSource", R"("clip": "huge")"));
  const std::pair<const char*, uintmax_t> huge[] = {
      {"scenes/scene0.json", 16 * MiB + 1}, {"prefabs/huge.json", 4 * MiB + 1},
      {"clips/huge.json", 4 * MiB + 1}, {"sounds/huge.wav", 64 * MiB + 1}};
  for (auto& [file, size] : huge) {
    const fs::path path = fs::path(content.root()) / file;
    // Makes folders such as clips/ and sounds/ that do not exist yet; one that is already there is
    // no error.
    fs::create_directories(path.parent_path());
    // resize_file changes only a file that exists, so it is created first. A lone brace is not
    // valid JSON, so a loader that parsed before looking at the size would give another message
    // and fail the test.
    testing_support::writeFile(path.string(), "{");
    // The added part reads as zero bytes.
    fs::resize_file(path, size);
  }
  // One run has to report all four files, so the checker must carry on to the other scenes after
  // it has refused scene 0.
  auto checked = runGame({"--check-content", "--content", content.root()}, false);
  EXPECT_EQ(checked.exitCode, 1) << checked.output;
  // The last two messages begin at the object's name and leave out the scene and the pointer
  // before it.
  for (const char* message :
       {"scenes/scene0.json: is 16777217 bytes, over the limit of 16 MiB",
        "scenes/scene1.json: /objects/0/prefab: prefab file prefabs/huge.json is 4194305 bytes, over the limit of 4 MiB",
        "A: ClipPlayer: clips/huge.json: is 4194305 bytes, over the limit of 4 MiB",
        "A: AudioSource: the sound file sounds/huge.wav is 67108865 bytes, over the limit of 64 MiB"})
    EXPECT_NE(checked.output.find(message), std::string::npos) << "wanted: " << message << "\ngot: " << checked.output;
  // Scene 0 is the one whose own file is too large, so the run must refuse it with the size as its
  // reason.
  auto played = runGame({"--content", content.root(), "--scene", "0", "--headless", "--seconds", "1"});
  EXPECT_EQ(played.exitCode, 1) << played.output;
  EXPECT_NE(played.output.find("scenes/scene0.json: is 16777217 bytes"), std::string::npos) << played.output;

  // The catalogue's own files, read before any scene.
  for (const char* file : {"catalogue.json", "settings.json"}) {
    // A folder for each file, so the oversized catalogue is not still there when the settings are
    // tried.
    TempContent folder;
    folder.scene(0, R"({"objects": []})");
    // The file must already be in the folder, as resize_file throws otherwise. Its valid beginning
    // is kept, and the length of 1048577 bytes is one over the limit of 1 MiB.
    fs::resize_file(fs::path(folder.root()) / file, MiB + 1);
    auto r = runGame({"--content", folder.root(), "--headless", "--seconds", "1"}, false);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find(std::string(file) + ": is 1048577 bytes, over the limit of 1 MiB"), std::string::npos) << r.output;
  }
}

}  // namespace
