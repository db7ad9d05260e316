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
  // Opens (or creates) the file; `warning` says what went wrong, if anything.
  // - A file another program holds locked is waited for, up to `busyWaitSeconds`; if it is still
  //   locked, what the session stores is kept and written as soon as the file is free (each later
  //   read or write tries again, and closing the store waits as long once more).
  // - A damaged progress file, or another program's database, is moved aside under a name of its
  //   own (PATH.damaged, PATH.damaged-2, ...) and the store starts empty.
  // - A folder, a file that is no database at all, or one that cannot be opened, is left as it
  //   is: values are kept in memory for the session.
  explicit SqlitePrefs(const std::string& path, std::string* warning = nullptr, double busyWaitSeconds = 2);
  ~SqlitePrefs() override;
  int get(const std::string& key) override;
  void set(const std::string& key, int value) override;
  std::vector<std::pair<std::string, int>> all() override;
  bool persistent() const { return db_ != nullptr; }
  // Values stored in this session that the file does not hold yet (it is locked).
  size_t waiting() const { return queued_.size(); }
  // Told once when a write in the middle of the session cannot reach the file (it is kept for
  // later, or for the session only); without it the warning goes to stderr.
  void onRefused(std::function<void(const std::string&)> tell) override { refused_ = std::move(tell); }

 private:
  enum class Opened { Ours, Busy, Damaged, Foreign, Failed };
  std::string start();
  Opened open(const std::string& path);
  Opened load();
  bool flush();
  void retry();
  void refuse(const std::string& said);
  void goSessionOnly();

  std::string path_;
  sqlite3* db_ = nullptr;
  std::function<void(const std::string&)> refused_;
  int busyWaitMs_ = 2000;
  bool loaded_ = false;      // memory_ holds what the file holds
  bool needsTable_ = false;  // a new file: the table is made with the first write
  bool warnedBusy_ = false;  // the one warning that the file is in use has been given
  std::map<std::string, int> memory_;  // mirrors the file; all there is once it cannot be written
  std::map<std::string, int> queued_;  // written in this session, not yet in the file
};

}  // namespace iron
