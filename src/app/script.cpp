#include "app/script.h"

#include <charconv>
#include <cmath>
#include <set>
#include <sstream>

#include "platform/number_text.h"

namespace app {

using iron::InputEvent;

std::string formatDouble(double v) { return iron::shortestText(v); }

namespace {

bool parseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  return iron::parseDecimal(s, out) && std::isfinite(out);
}

bool parseInt(const std::string& s, long long& out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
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
  std::set<std::string> pressed;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(n) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++n;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#!", 0) == 0) {
      auto w = split(line.substr(2));
      if (w.size() != 2) return fail("a header line is \"#! KEY VALUE\"");
      if (w[0] == "pref") out.prefs.push_back(w[1]);
      else out.header[w[0]] = w[1];
      continue;
    }
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line = line.substr(0, hash);
    auto w = split(line);
    if (w.empty()) continue;
    if (w[0] == "frame") {
      double dt;
      if (w.size() != 2 || !parseNumber(w[1], dt) || dt < 0 || dt > 0.5) return fail("expected \"frame DT\" with DT from 0 to 0.5");
      out.frameTimes.push_back(dt);
      continue;
    }
    double t;
    if (w.size() < 2 || !parseNumber(w[0], t) || t < 0) return fail("expected \"TIME VERB ARGS\" with TIME in seconds");
    if (t < last) return fail("the time " + w[0] + " is before the line above it");
    last = t;
    const std::string& verb = w[1];
    ScriptEvent ev;
    ev.time = t;
    auto argc = [&](size_t k) { return w.size() == k + 2; };
    auto xy = [&](size_t i, iron::vec2& p) {
      double x, y;
      if (!parseNumber(w[i], x) || !parseNumber(w[i + 1], y)) return false;
      p = {static_cast<float>(x), static_cast<float>(y)};
      return true;
    };
    if (verb == "key-down" || verb == "key-up") {
      if (!argc(1)) return fail(verb + " takes one key name");
      const int code = iron::keyCode(w[2]);
      if (code < 0) return fail("unknown key \"" + w[2] + "\" (key names as the window system spells them, without spaces)");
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
        if (!pressed.count(w[2])) return fail("release of \"" + w[2] + "\" with no press before it");
        pressed.erase(w[2]);
        ev.event.kind = InputEvent::Release;
      } else {
        ev.event.kind = InputEvent::Press;
        ev.tap = verb == "tap";
        if (!ev.tap) pressed.insert(w[2]);
      }
    } else {
      return fail("unknown verb \"" + verb + "\"");
    }
    out.events.push_back(ev);
  }
  return true;
}

std::string formatEvent(double time, const InputEvent& e) {
  const std::string t = formatDouble(time) + " ";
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
  }
  return "";
}

}  // namespace app
