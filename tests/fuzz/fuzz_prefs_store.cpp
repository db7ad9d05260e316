// Arbitrary keys and values through the preferences store: a memory database, a file database
// (reopened at the end, as the next run would) and the session-only store that a file which
// cannot be written falls back to. Each must read back exactly what was stored.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "platform/prefs_sqlite.h"

namespace {

using Model = std::map<std::string, int>;

// Makes any key readable on one line. The backslash is escaped as well, to \x5c, so that a real
// one cannot be confused with an escape; unsigned char keeps bytes above 127 at two hex digits.
std::string printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\\') out += static_cast<char>(c);
    else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// Aborting makes libFuzzer report the input as a crash and save it.
void fail(const char* store, const std::string& what) {
  std::fprintf(stderr, "fuzz_prefs_store: %s store: %s\n", store, what.c_str());
  std::abort();
}

// Compares pair by pair, so all() must return the keys in the byte order of std::map. The sizes
// are compared first, which keeps the model's iterator from running past its end.
void checkAll(iron::Prefs& p, const Model& model, const char* store) {
  auto all = p.all();
  if (all.size() != model.size())
    fail(store, "all() has " + std::to_string(all.size()) + " keys, " + std::to_string(model.size()) + " were stored");
  auto it = model.begin();
  for (auto& [k, v] : all) {
    if (k != it->first) fail(store, "all() gives key \"" + printable(k) + "\" where \"" + printable(it->first) + "\" was stored");
    if (v != it->second) fail(store, "all() gives " + std::to_string(v) + " for \"" + printable(k) + "\"");
    ++it;
  }
}

// The process id keeps fuzzers that run side by side from sharing one file. The path is worked out
// once and reused for every input.
const std::string& filePath() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/ironshift-fuzz-prefs-" + std::to_string(getpid()) + ".db";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& path = filePath();
  std::remove(path.c_str());
  // SQLite would take a leftover journal as an unfinished transaction and roll it back into the
  // new file.
  std::remove((path + "-journal").c_str());

  std::string warning;
  iron::SqlitePrefs memory(":memory:");
  auto file = std::make_unique<iron::SqlitePrefs>(path, &warning);
  if (!warning.empty() || !file->persistent()) fail("file", "a fresh file was not opened: " + warning);
  iron::SqlitePrefs session("/nonexistent-folder/ironshift/progress.db");
  if (session.persistent()) fail("session", "a file in a missing folder was opened");
  iron::Prefs* stores[] = {&memory, file.get(), &session};
  const char* names[] = {"memory", "file", "session"};

  Model model;
  for (int op = 0; op < 48 && in.remaining_bytes() > 0; ++op) {
    // 0 and 1 write, 2 reads one key and 3 compares the whole store, so writes get half the range.
    const int kind = in.ConsumeIntegralInRange(0, 3);
    // Keys of any bytes, or one of a few keys again, so that overwrites happen.
    std::string key = in.ConsumeBool() ? in.ConsumeRandomLengthString(40)
                                       : "levelunlock" + std::to_string(in.ConsumeIntegralInRange(0, 12));
    const int value = in.ConsumeIntegral<int>();
    for (int s = 0; s < 3; ++s) {
      iron::Prefs& p = *stores[s];
      if (kind <= 1) {
        p.set(key, value);
      } else if (kind == 2) {
        auto it = model.find(key);
        // A key that was never stored must read as 0.
        const int want = it == model.end() ? 0 : it->second;
        const int got = p.get(key);
        if (got != want)
          fail(names[s], "get(\"" + printable(key) + "\") gives " + std::to_string(got) + ", wanted " + std::to_string(want));
      } else {
        checkAll(p, model, names[s]);
      }
    }
    if (kind <= 1) model[key] = value;
  }
  for (int s = 0; s < 3; ++s) checkAll(*stores[s], model, names[s]);
  // After a fallback to memory the checks above would still pass, but the values would not be in
  // the file for the reopening below.
  if (!file->persistent()) fail("file", "the file store fell back to memory");

  // The next run reads the same values from the file.
  file.reset();
  // The first store has been closed by now, so these values can only come from the file. The
  // warning is still empty from the first opening, so any text in it is new.
  iron::SqlitePrefs reopened(path, &warning);
  if (!warning.empty()) fail("file", "reopening warned: " + warning);
  checkAll(reopened, model, "reopened file");
  // Looks each key up singly as well, because all() and get() are separate ways to read the store.
  for (auto& [k, v] : model)
    if (reopened.get(k) != v) fail("reopened file", "get(\"" + printable(k) + "\") differs after reopening");
  return 0;
}
