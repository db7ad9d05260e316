/*
 * Turns script text into events, frame times and header settings, and turns single input events
 * back into script lines, so that a recorded run can be played again. parseScript takes one line
 * at a time: a header goes through headerFault, a frame line gives a time, and other lines that
 * are not blank become a ScriptEvent in time order. formatEvent is its mirror, and the two must
 * agree on each verb and the order of its arguments. The first bad line ends the parse with its
 * number and the reason.
 */
#include "app/script.h"

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "iron/number_text.h"

namespace app {

using iron::InputEvent;

std::string formatDouble(double v) { return iron::shortestText(v); }

std::string shortened(const std::string& token) {
  // The cut form stays below this limit: a token of 65 bytes becomes its first 40 and "... (65
  // bytes)", 54 in all.
  if (token.size() <= 64) return token;
  return token.substr(0, 40) + "... (" + std::to_string(token.size()) + " bytes)";
}

// from_chars takes no leading space or plus sign, and its end pointer must reach the end of the
// text, so "12x" is refused. It has put 12 in out by then, so a caller must not use out after
// false.
bool parseSeed(const std::string& s, uint64_t& out) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

namespace {

bool parseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  // NaN compares false with every bound, so it would slip through range checks such as t < 0; it
  // is stopped here, with the infinities.
  return iron::parseDecimal(s, out) && std::isfinite(out);
}

bool parseInt(const std::string& s, long long& out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// The settings a recording's header may give, each checked as its command-line option is, so
// that a hand-edited header cannot start a run that never ends (a frame time of 0).
std::string headerFault(const std::string& key, const std::string& value) {
  double d;
  long long n;
  uint64_t seed;
  if (key == "seed") return parseSeed(value, seed) ? "" : "#! seed takes a whole number from 0 to 18446744073709551615";
  if (key == "platform") return value == "desktop" || value == "phone" ? "" : "#! platform takes desktop or phone";
  if (key == "scene") return parseInt(value, n) && n >= 0 && n <= 100000 ? "" : "#! scene takes a scene index";
  if (key == "hero") return parseInt(value, n) && n >= -1000 && n <= 1000 ? "" : "#! hero takes a hero number";
  if (key == "frame-dt")
    return parseNumber(value, d) && d >= kMinFrameDt && d <= kMaxFrameDt ? "" : "#! frame-dt takes seconds from 0.0001 to 0.5";
  if (key == "size") {
    // The text splits at the first x: 1280x720 gives 1280 and 720, while 1280x720x2 leaves "720x2"
    // for the height, which parseInt refuses.
    const size_t x = value.find('x');
    long long w, h;
    return x != std::string::npos && parseInt(value.substr(0, x), w) && parseInt(value.substr(x + 1), h) && w >= 16 &&
                   h >= 16 && w <= 16384 && h <= 16384
               ? ""
               : "#! size takes WxH in pixels, each from 16 to 16384";
  }
  if (key == "pref") {
    // The value must fit 32 bits because describeRun reads it with std::stoi, which throws on a
    // number outside int's range. An empty key, as in "=3", is refused too.
    const size_t eq = value.find('=');
    return eq != std::string::npos && eq > 0 && parseInt(value.substr(eq + 1), n) && n >= INT32_MIN && n <= INT32_MAX
               ? ""
               : "#! pref takes KEY=VALUE with a whole-number value";
  }
  return "unknown header \"" + shortened(key) + "\" (seed, platform, size, scene, hero, frame-dt or pref)";
}

std::vector<std::string> split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

}  // namespace

bool parseScript(const std::string& text, Script& out, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int n = 0;
  double last = 0;
  // Paths pressed and not yet released. A tap is not entered, as the feeder releases it without a
  // line of its own. The set holds a path once, so one release closes two presses of it.
  std::set<std::string> pressed;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(n) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // This test must come before comments are cut, since a header also begins with '#'. A space
    // ahead of the "#!" makes the line a comment.
    if (line.rfind("#!", 0) == 0) {
      auto w = split(line.substr(2));
      if (w.size() != 2) return fail("a header line is \"#! KEY VALUE\"");
      if (const std::string why = headerFault(w[0], w[1]); !why.empty()) return fail(why);
      // Several pref lines add up in their order; another key given twice keeps its last value.
      if (w[0] == "pref") out.prefs.push_back(w[1]);
      else out.header[w[0]] = w[1];
      continue;
    }
    // The cut is made at a '#' anywhere, even inside a word: "1 press Menu#2" is read as "1 press
    // Menu".
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line = line.substr(0, hash);
    auto w = split(line);
    if (w.empty()) continue;
    if (w[0] == "frame") {
      double dt;
      // A time of 0 is accepted here though frame-dt refuses it: play counts frames, not seconds,
      // so the run still ends.
      if (w.size() != 2 || !parseNumber(w[1], dt) || dt < 0 || dt > 0.5) return fail("expected \"frame DT\" with DT from 0 to 0.5");
      out.frameTimes.push_back(dt);
      continue;
    }
    double t;
    if (w.size() < 2 || !parseNumber(w[0], t) || t < 0) return fail("expected \"TIME VERB ARGS\" with TIME in seconds");
    // ScriptFeeder stops at the first event not yet due, so an earlier time further down would be
    // delivered late. Equal times pass and keep their line order.
    if (t < last) return fail("the time " + shortened(w[0]) + " is before the line above it");
    last = t;
    const std::string& verb = w[1];
    ScriptEvent ev;
    ev.time = t;
    ev.event.line = n;
    auto argc = [&](size_t k) { return w.size() == k + 2; };
    // Reads w[i] and w[i + 1] unchecked, so the caller must have tested argc first.
    auto xy = [&](size_t i, iron::vec2& p) {
      // Pixels; beyond 1e9 a position would not survive as a float (a recording could not replay it).
      double x, y;
      if (!parseNumber(w[i], x) || !parseNumber(w[i + 1], y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9) return false;
      p = {static_cast<float>(x), static_cast<float>(y)};
      return true;
    };
    if (verb == "key-down" || verb == "key-up") {
      if (!argc(1)) return fail(verb + " takes one key name");
      const int code = iron::keyCode(w[2]);
      if (code < 0) return fail("unknown key \"" + shortened(w[2]) + "\" (key names as the window system spells them, without spaces)");
      ev.event.kind = verb == "key-down" ? InputEvent::KeyDown : InputEvent::KeyUp;
      ev.event.code = code;
    } else if (verb == "mouse-down" || verb == "mouse-up") {
      long long b;
      if (!argc(3) || !parseInt(w[2], b) || b < 0 || b > 2 || !xy(3, ev.event.pos))
        return fail(verb + " takes a button (0 left, 1 right, 2 middle) and X Y in pixels");
      ev.event.kind = verb == "mouse-down" ? InputEvent::MouseDown : InputEvent::MouseUp;
      ev.event.code = static_cast<int>(b);
    } else if (verb == "mouse-move") {
      if (!argc(2) || !xy(2, ev.event.pos)) return fail("mouse-move takes X Y in pixels");
      ev.event.kind = InputEvent::MouseMove;
    } else if (verb == "touch-down" || verb == "touch-move" || verb == "touch-up" || verb == "touch-cancel") {
      long long id;
      if (!argc(3) || !parseInt(w[2], id) || id < 0 || id >= (1LL << 40) || !xy(3, ev.event.pos))
        return fail(verb + " takes a finger id (0 or more) and X Y in pixels");
      ev.event.kind = verb == "touch-down" ? InputEvent::TouchDown
                      : verb == "touch-move" ? InputEvent::TouchMove
                      : verb == "touch-up"   ? InputEvent::TouchUp
                                             : InputEvent::TouchCancel;
      ev.event.finger = id;
    } else if (verb == "press" || verb == "release" || verb == "tap") {
      if (!argc(1)) return fail(verb + " takes one object path");
      ev.event.path = w[2];
      if (verb == "release") {
        if (!pressed.count(w[2])) return fail("release of \"" + shortened(w[2]) + "\" with no press before it");
        pressed.erase(w[2]);
        ev.event.kind = InputEvent::Release;
      } else {
        ev.event.kind = InputEvent::Press;
        // A tap goes in as a plain Press; this mark makes the feeder add the Release on its next
        // pass.
        ev.tap = verb == "tap";
        if (!ev.tap) pressed.insert(w[2]);
      }
    } else if (verb == "pad-button-down" || verb == "pad-button-up") {
      if (!argc(1)) return fail(verb + " takes one gamepad button name");
      const int code = iron::padButtonCode(w[2]);
      if (code < 0)
        return fail("unknown gamepad button \"" + shortened(w[2]) +
                    "\" (A, B, X, Y, Back, Start, LeftStick, RightStick, LeftShoulder, RightShoulder, DpadUp, "
                    "DpadDown, DpadLeft, DpadRight, LeftTrigger, RightTrigger)");
      ev.event.kind = verb == "pad-button-down" ? InputEvent::PadButtonDown : InputEvent::PadButtonUp;
      ev.event.code = code;
    } else if (verb == "pad-axis") {
      double v;
      // A wrong count of arguments gives -1 as well, and the test below then stops before it reads
      // w[3].
      const int code = argc(2) ? iron::padAxisCode(w[2]) : -1;
      if (code < 0 || !parseNumber(w[3], v) || v < -1 || v > 1)
        return fail("pad-axis takes an axis (LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger) and a value from -1 to 1");
      ev.event.kind = InputEvent::PadAxis;
      ev.event.code = code;
      ev.event.value = static_cast<float>(v);
    } else if (verb == "pad-connect" || verb == "pad-disconnect") {
      if (!argc(0)) return fail(verb + " takes nothing");
      ev.event.kind = verb == "pad-connect" ? InputEvent::PadConnect : InputEvent::PadDisconnect;
    } else if (verb == "background" || verb == "foreground") {
      if (!argc(0)) return fail(verb + " takes nothing");
      // The event keeps its default kind, which goes unread: the feeder hands the change to the
      // run and pushes no input event.
      ev.app = verb == "background" ? 1 : -1;
    } else {
      return fail("unknown verb \"" + shortened(verb) + "\"");
    }
    out.events.push_back(ev);
  }
  return true;
}

// A scripted tap is recorded as a press line and a release line, since it reaches the recorder as
// two events.
std::string formatEvent(double time, const InputEvent& e) {
  const std::string t = formatDouble(time) + " ";
  // Widening a float to double is exact, so the text reads back to the same float once parseScript
  // narrows it.
  auto xy = [&] { return formatDouble(e.pos.x) + " " + formatDouble(e.pos.y); };
  switch (e.kind) {
    case InputEvent::KeyDown: return t + "key-down " + iron::keyName(e.code);
    case InputEvent::KeyUp: return t + "key-up " + iron::keyName(e.code);
    case InputEvent::MouseDown: return t + "mouse-down " + std::to_string(e.code) + " " + xy();
    case InputEvent::MouseUp: return t + "mouse-up " + std::to_string(e.code) + " " + xy();
    case InputEvent::MouseMove: return t + "mouse-move " + xy();
    case InputEvent::TouchDown: return t + "touch-down " + std::to_string(e.finger) + " " + xy();
    case InputEvent::TouchMove: return t + "touch-move " + std::to_string(e.finger) + " " + xy();
    case InputEvent::TouchUp: return t + "touch-up " + std::to_string(e.finger) + " " + xy();
    case InputEvent::TouchCancel: return t + "touch-cancel " + std::to_string(e.finger) + " " + xy();
    case InputEvent::Press: return t + "press " + e.path;
    case InputEvent::Release: return t + "release " + e.path;
    case InputEvent::PadButtonDown: return t + "pad-button-down " + iron::padButtonName(e.code);
    case InputEvent::PadButtonUp: return t + "pad-button-up " + iron::padButtonName(e.code);
    case InputEvent::PadAxis: return t + "pad-axis " + iron::padAxisName(e.code) + " " + iron::shortestText(e.value);
    case InputEvent::PadConnect: return t + "pad-connect";
    case InputEvent::PadDisconnect: return t + "pad-disconnect";
  }
  return "";
}

}  // namespace app
