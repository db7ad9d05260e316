// Sound sources: their files are checked at load, activation plays them and the engine records
// each start; the SDL2_mixer device really mixes what it is asked to play.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <thread>

#include "iron/audio.h"
#include "platform/sdl/sdl_backend.h"
#include "support/run_game.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// Source of the whole sound files that tests copy or damage, and the content folder for the real
// mixer and the headless run.
const std::string kGameContent = IRONSHIFT_TEST_DIR "/../content";

// The object starts inactive, so loading the scene checks the file without playing it. It is
// called Click whatever the clip is. The clip name is pasted into the JSON as it stands and must
// need no escaping.
std::string soundScene(const std::string& clip) {
  return R"({"objects": [{"name": "Menu", "children": [{"name": "Click", "active": false,
    "components": [{"type": "AudioSource", "clip": ")" + clip + R"(", "playOnActivate": true}]}]}]})";
}

TEST(Audio, AMissingOrUnreadableSoundRefusesTheScene) {
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
    const char* expected;
  };
  // The last case gives its length, 22, because the bytes contain zeros that would otherwise end
  // the string. Its "fmt " chunk announces 16 bytes and only 2 follow.
  const std::vector<Case> cases = {
      {"missing", "",
       "Menu/Click: AudioSource: the sound file sounds/click.wav is missing, and so is sounds/click.ogg"},
      {"not a WAV", "ID3 this is not a wave file",
       "Menu/Click: AudioSource: the sound file sounds/click.wav is not a readable WAV file: it does not start with a "
       "RIFF/WAVE header"},
      {"cut short", std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22),
       "sounds/click.wav is not a readable WAV file: its \"fmt \" chunk runs past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempContent content;
    if (!c.bytes.empty()) content.file("sounds/click.wav", c.bytes);
    content.scene(0, soundScene("click"));
    TestGame game(content);
    EXPECT_FALSE(game.start(0));
    // The fault must be reported at the clip field itself, not just at the component.
    EXPECT_NE(game.engine().error().find("scenes/scene0.json: /objects/0/children/0/components/0/clip: "),
              std::string::npos)
        << game.engine().error();
    EXPECT_NE(game.engine().error().find(c.expected), std::string::npos) << game.engine().error();
  }
}

// Music comes as OGG Vorbis: a name without a WAV file finds NAME.ogg, which is checked page by
// page as a WAV is chunk by chunk.
TEST(Audio, MusicIsReadFromOggFilesThatAreWhole) {
  const std::string ogg = testing_support::readFile(kGameContent + "/sounds/music_menu.ogg");
  std::string why;
  double seconds = 0;
  ASSERT_TRUE(checkOgg(ogg, why, &seconds)) << why;
  // Sixteen bars of four beats are 64 beats, at 60/105 s each about 36.571 s.
  EXPECT_NEAR(seconds, 16 * 4 * 60 / 105.0, 1e-3) << "sixteen bars at 105 beats a minute";
  std::string damaged = ogg;
  // Flips a single bit and keeps the length, so the damage has to be found by the checksum rather
  // than by a size that no longer fits.
  damaged[ogg.size() / 2] ^= 0x20;
  // The file cut where a page starts, a third of the way in.
  const size_t cut = ogg.find("OggS", ogg.size() / 3);
  struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  };
  // Every Ogg page starts with OggS, so the cut between pages leaves only whole pages; the absence
  // of the closing page is the one sign that something is gone.
  const std::vector<Case> cases = {
      {"not an OGG", "RIFF this is a wave file", "it does not start with an Ogg page"},
      {"cut inside a page", ogg.substr(0, ogg.size() / 2 + 7), "runs past the end of the file"},
      {"cut between pages", ogg.substr(0, cut), "it ends before its last page"},
      {"a byte changed", damaged, "is damaged (its checksum does not match)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each damaged file is judged twice, here directly and below through a scene, and the same
    // reason must come out of both.
    EXPECT_FALSE(checkOgg(c.bytes, why));
    EXPECT_NE(why.find(c.expected), std::string::npos) << why;
    TempContent content;
    content.file("sounds/music_menu.ogg", c.bytes);
    content.scene(0, soundScene("music_menu"));
    TestGame game(content);
    EXPECT_FALSE(game.start(0));
    const std::string& error = game.engine().error();
    EXPECT_NE(error.find("the sound file sounds/music_menu.ogg is not a readable OGG Vorbis file: "),
              std::string::npos);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  TempContent content;
  content.file("sounds/music_menu.ogg", ogg);
  content.scene(0, soundScene("music_menu"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  // The sound is recorded at the activation itself, with no frame run in between. That there is
  // exactly one also shows that loading the inactive object played nothing.
  game.find("Menu/Click")->setActive(true);
  ASSERT_EQ(game.engine().sounds().size(), 1u);
  EXPECT_EQ(game.engine().sounds()[0].name, "music_menu");
}

TEST(Audio, ASoundObjectClicksEachTimeItIsActivated) {
  TempContent content;
  content.file("sounds/click.wav", testing_support::readFile(kGameContent + "/sounds/click.wav"));
  content.scene(0, soundScene("click"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  GameObject* click = game.find("Menu/Click");
  game.frame();
  // One frame has run, so this start is recorded under frame 1. The next activation follows two
  // more frames and is recorded under 3, while switching the object off in between adds no entry.
  click->setActive(true);
  game.frame();
  click->setActive(false);
  game.frame();
  click->setActive(true);
  ASSERT_EQ(game.engine().sounds().size(), 2u);
  EXPECT_EQ(game.engine().sounds()[0].name, "click");
  EXPECT_EQ(game.engine().sounds()[0].frame, 1u);
  EXPECT_EQ(game.engine().sounds()[1].frame, 3u);
}

// What the engine asks of the sound device.
struct RecordingDevice : AudioDevice {
  // Not owned: the list belongs to the test and must outlive the device's use of it.
  std::vector<std::string>* calls;
  explicit RecordingDevice(std::vector<std::string>* c) : calls(c) {}
  // The channel is written down only for loops, because a later stop has to be matched to it. The
  // unnamed arguments are not recorded, so these tests say nothing about them.
  void play(const std::string& sound, float, bool loop, int channel, float) override {
    calls->push_back("play " + sound + (loop ? " loop " + std::to_string(channel) : ""));
  }
  void stopChannel(int channel) override { calls->push_back("stop " + std::to_string(channel)); }
};

TEST(Audio, ALoopingSourceStopsWithItsObjectAndItsScene) {
  TempContent content;
  content.file("sounds/music_menu.ogg", testing_support::readFile(kGameContent + "/sounds/music_menu.ogg"));
  content.file("sounds/click.wav", testing_support::readFile(kGameContent + "/sounds/click.wav"));
  content.scene(0, R"({"objects": [
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "music_menu", "loop": true, "playOnActivate": true}]},
    {"name": "Click", "components": [{"type": "AudioSource", "clip": "click", "playOnActivate": true}]}]})");
  content.scene(1, R"({"objects": []})");
  std::vector<std::string> calls;
  TestGame game(content);
  RecordingDevice device(&calls);
  // Connected before the start because both sources are active in the scene and play as it loads.
  game.services.audio.to = &device;
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  ASSERT_EQ(calls.size(), 2u);
  // The channel is read out of the recorded call instead of being assumed: "play music_menu loop
  // 0" would give "0". The check below only requires it to be one of the channels kept for loops.
  const std::string ch = calls[0].substr(calls[0].rfind(' ') + 1);
  EXPECT_EQ(calls[0], "play music_menu loop " + ch);
  EXPECT_LT(std::stoi(ch), kLoopChannels);
  EXPECT_EQ(calls[1], "play click") << "a one-shot takes any free channel";
  // Switching off the one-shot must produce no call at all, whereas the loop is stopped, started
  // again on the same channel and stopped once more when its scene goes.
  game.find("Click")->setActive(false);
  game.find("Music")->setActive(false);
  game.find("Music")->setActive(true);
  // Only a request; the frame that follows carries it out, and the last stop is expected from
  // there.
  game.engine().loadScene(1);
  game.frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"play music_menu loop " + ch, "play click", "stop " + ch,
                                             "play music_menu loop " + ch, "stop " + ch}));
}

// Runs the real mixer on SDL's disk driver for a moment and gives the loudest sample it wrote.
int loudestSampleOnDisk(const std::function<void(AudioDevice&)>& act) {
  const std::string raw = testing_support::tempPath("mixed.raw");
  // A file left by the previous call would already be long enough to end the wait below, and its
  // old samples would be measured.
  std::filesystem::remove(raw);
  // Both variables must be set before the device is made, since SDL reads them when it opens the
  // audio.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  {
    // The inner block destroys the device before the file is read, so nothing is still writing to
    // it.
    std::unique_ptr<AudioDevice> device = makeSdlAudio(kGameContent, true);
    act(*device);
    // About 0.4 s of 44.1 kHz 16-bit stereo, or give up after 3 s.
    for (int i = 0; i < 300 && (!std::filesystem::exists(raw) || std::filesystem::file_size(raw) < 70000); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Anything that opens audio later in this process gets the dummy driver instead of writing over
  // the disk file.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string bytes = testing_support::readFile(raw);
  // Too little output gives -1, which differs from the 0 of real silence, so a mixer that never
  // ran fails the silent cases as well as the loud ones.
  if (bytes.size() < 70000) return -1;
  int loudest = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Samples are put together low byte first. Going through uint8_t keeps a byte of 0x80 or more
    // from spreading its sign over the other: FF 7F becomes 32767 and 00 80 becomes -32768.
    const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    // Widened to int first, because the absolute value of -32768 does not fit in 16 bits.
    loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  }
  return loudest;
}

TEST(Audio, TheMixerPlaysSoundsAndTheEngineHum) {
  // An idle mixer must write exact zeros; this is what lets the paused cases below demand 0 rather
  // than merely something quiet.
  EXPECT_EQ(loudestSampleOnDisk([](AudioDevice&) {}), 0) << "nothing asked, nothing heard";
  EXPECT_GT(loudestSampleOnDisk([](AudioDevice& d) { d.play("punch", 1, false, -1); }), 10000);
  EXPECT_GT(loudestSampleOnDisk([](AudioDevice& d) { d.setEngineHum(true, 1.5f, 0.5f); }), 3000);
  EXPECT_EQ(loudestSampleOnDisk([](AudioDevice& d) {
              d.pauseAll();
              d.play("punch", 1, false, -1);
            }),
            0)
      << "a sound started while paused waits";
  // Music streams from its OGG file; only its own source's channel stops it.
  EXPECT_GT(loudestSampleOnDisk([](AudioDevice& d) {
              // Played on channel 2 while channel 3 is stopped, so the music must still be heard.
              d.play("music_fight", 1, true, 2);
              d.stopChannel(3);
            }),
            3000);
  EXPECT_EQ(loudestSampleOnDisk([](AudioDevice& d) {
              d.pauseAll();
              d.play("music_fight", 1, true, 2);
            }),
            0)
      << "music started while paused waits too";
}

}  // namespace

namespace {

TEST(Audio, AHeadlessRunRecordsSoundsClipsAndEffects) {
  auto r = testing_support::runGame(
      {"--headless", "--content", kGameContent, "--catalogue", "test/anim_catalogue.json", "--seconds", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("sound is off"), std::string::npos) << "the dummy driver opens: " << r.output;
  // The fields below are read only if the run left them in its state, so a failed run ends here
  // with its output shown.
  ASSERT_TRUE(r.state.contains("sounds")) << r.output;
  // The sounds playing at the end: the looping music; the blast (0.9 s) has played out.
  EXPECT_EQ(r.state["sounds"], nlohmann::json::parse(R"([{"frame": 0, "name": "music_menu", "pitch": 1}])"));
  const nlohmann::json* spinner = testing_support::stateObject(r.state, "Spinner");
  // The lookup gives null for an object that is not in the state, as the last check expects for
  // Blast, so this must hold before the pointer is used.
  ASSERT_NE(spinner, nullptr);
  ASSERT_EQ((*spinner)["clips"].size(), 1u) << spinner->dump();
  EXPECT_EQ((*spinner)["clips"][0]["name"], "spin");
  EXPECT_NEAR((*spinner)["clips"][0]["time"].get<double>(), 1.0, 1e-4);
  EXPECT_NEAR((*spinner)["position"][1].get<double>(), 1.0, 1e-3) << "the clip moved the model to its top key";
  const nlohmann::json* smoke = testing_support::stateObject(r.state, "Smoke");
  ASSERT_NE(smoke, nullptr);
  EXPECT_GT((*smoke)["particles"].get<int>(), 20);
  EXPECT_EQ(testing_support::stateObject(r.state, "Blast"), nullptr) << "the blast removes itself when done";
}

}  // namespace
