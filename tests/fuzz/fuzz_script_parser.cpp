// Any bytes as an input script: the parser accepts it or names a line and a reason. What it
// accepts, written back event by event as a recording does, reads back to the same events.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/script.h"

namespace {

void fail(const std::string& what, const std::string& script) {
  std::fprintf(stderr, "fuzz_script_parser: %s\n--- script ---\n%s\n", what.c_str(), script.c_str());
  std::abort();
}

bool sameEvent(const iron::InputEvent& a, const iron::InputEvent& b) {
  return a.kind == b.kind && a.code == b.code && a.finger == b.finger && a.path == b.path &&
         a.pos.x == b.pos.x && a.pos.y == b.pos.y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  app::Script script;
  std::string error;
  if (!app::parseScript(text, script, error)) {
    if (error.rfind("line ", 0) != 0) fail("an error without its line: " + error, text);
    return 0;
  }
  if (!error.empty()) fail("an accepted script with an error: " + error, text);
  for (const auto& e : script.events)
    if (!(e.time >= 0)) fail("an event before the start", text);

  // A recording writes each event (a tap as its press) and each frame time; it must replay.
  std::string again;
  for (const auto& e : script.events)
    again += (e.app ? app::formatDouble(e.time) + (e.app > 0 ? " background" : " foreground") : app::formatEvent(e.time, e.event)) + "\n";
  for (double dt : script.frameTimes) again += "frame " + app::formatDouble(dt) + "\n";
  app::Script back;
  if (!app::parseScript(again, back, error)) fail("the written-back script is refused: " + error + "\n" + again, text);
  if (back.events.size() != script.events.size()) fail("the written-back script has another number of events", text);
  for (size_t i = 0; i < script.events.size(); ++i) {
    if (back.events[i].time != script.events[i].time || back.events[i].app != script.events[i].app ||
        (!script.events[i].app && !sameEvent(back.events[i].event, script.events[i].event)))
      fail("event " + std::to_string(i) + " reads back differently: " + again, text);
  }
  if (back.frameTimes != script.frameTimes) fail("the frame times read back differently", text);
  return 0;
}
