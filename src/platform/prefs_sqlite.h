// The preferences store on SQLite: one table of integers by key, each write committed at once.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "iron/services.h"

struct sqlite3;

namespace iron {

class SqlitePrefs : public Prefs {
 public:
  // Opens (or creates) the file. A file that cannot be opened or is damaged is moved aside
  // and the store starts empty; `warning` says what happened. If even that fails, values are
  // kept in memory for the session.
  explicit SqlitePrefs(const std::string& path, std::string* warning = nullptr);
  ~SqlitePrefs() override;
  int get(const std::string& key) override;
  void set(const std::string& key, int value) override;
  std::vector<std::pair<std::string, int>> all() override;
  bool persistent() const { return db_ != nullptr; }
  // Told once when a write in the middle of the session is refused and the store goes on in
  // memory (the game's warning log); without it the refusal goes to stderr.
  void onRefused(std::function<void(const std::string&)> tell) override { refused_ = std::move(tell); }

 private:
  bool open(const std::string& path);
  std::string path_;
  sqlite3* db_ = nullptr;
  std::function<void(const std::string&)> refused_;
  std::map<std::string, int> memory_;  // mirrors the file; all there is once it cannot be written
};

}  // namespace iron
