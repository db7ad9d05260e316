#include "platform/prefs_sqlite.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace iron {

namespace {
bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Every page of the file reads, and the prefs table has the columns the store uses (a database
// of another program at this path is as useless to the game as a damaged one).
bool healthy(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  bool ok = sqlite3_prepare_v2(db, "PRAGMA quick_check;", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_text(st, 0) && std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
  sqlite3_finalize(st);
  st = nullptr;
  if (ok && sqlite3_prepare_v2(db, "SELECT key, value FROM prefs LIMIT 1;", -1, &st, nullptr) == SQLITE_OK) {
    const int rc = sqlite3_step(st);
    ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
  } else {
    ok = false;
  }
  sqlite3_finalize(st);
  return ok;
}
}  // namespace

SqlitePrefs::SqlitePrefs(const std::string& path, std::string* warning) : path_(path) {
  if (open(path)) return;
  // Keep the damaged file (and its journal, which belongs to it) aside and start afresh.
  const std::string aside = path + ".damaged";
  const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
  if (moved) std::rename((path + "-journal").c_str(), (aside + "-journal").c_str());
  if (moved && open(path)) {
    if (warning) *warning = "the progress file " + path + " could not be read; it was kept as " + aside + " and progress starts afresh";
    return;
  }
  if (warning) *warning = "the progress file " + path + " cannot be written; progress is kept for this session only";
}

bool SqlitePrefs::open(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // A rollback journal with full syncs: a killed process leaves the old or the new value.
  if (!exec(db_, "PRAGMA journal_mode=DELETE;") || !exec(db_, "PRAGMA synchronous=FULL;") ||
      !exec(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);") ||
      !healthy(db_)) {
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  // What the file holds, mirrored with every write, so that a write the disk refuses later
  // loses nothing of this session (reading the file back then may fail as well).
  memory_.clear();
  for (auto& kv : all()) memory_[kv.first] = kv.second;
  return true;
}

SqlitePrefs::~SqlitePrefs() {
  if (db_) sqlite3_close(db_);
}

int SqlitePrefs::get(const std::string& key) {
  if (!db_) {
    auto it = memory_.find(key);
    return it == memory_.end() ? 0 : it->second;
  }
  sqlite3_stmt* st = nullptr;
  int value = 0;
  if (sqlite3_prepare_v2(db_, "SELECT value FROM prefs WHERE key = ?1;", -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int(st, 0);
  }
  sqlite3_finalize(st);
  return value;
}

void SqlitePrefs::set(const std::string& key, int value) {
  if (!db_) {
    memory_[key] = value;
    return;
  }
  sqlite3_stmt* st = nullptr;
  bool ok = false;
  if (sqlite3_prepare_v2(db_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value;",
                         -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, value);
    ok = sqlite3_step(st) == SQLITE_DONE;
  }
  sqlite3_finalize(st);
  memory_[key] = value;
  if (!ok) {
    // The disk refused the write: from now on the session keeps its progress in memory.
    const std::string said = "progress could not be saved to the progress file " + path_ + " (" + sqlite3_errmsg(db_) +
                             "); it is kept for this session only";
    sqlite3_close(db_);
    db_ = nullptr;
    if (refused_) refused_(said);
    else std::fprintf(stderr, "ironshift: warning: %s\n", said.c_str());
  }
}

std::vector<std::pair<std::string, int>> SqlitePrefs::all() {
  std::vector<std::pair<std::string, int>> out;
  if (!db_) {
    for (auto& kv : memory_) out.push_back(kv);
    return out;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs ORDER BY key;", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) {
      // The key's whole length: a key may hold any bytes, a zero byte included.
      const char* key = static_cast<const char*>(sqlite3_column_blob(st, 0));
      const size_t n = static_cast<size_t>(sqlite3_column_bytes(st, 0));
      out.emplace_back(key ? std::string(key, n) : std::string(), sqlite3_column_int(st, 1));
    }
  sqlite3_finalize(st);
  return out;
}

}  // namespace iron
