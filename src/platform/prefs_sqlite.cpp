#include "platform/prefs_sqlite.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "platform/files.h"

namespace iron {

namespace {

// A write in play waits this long for another program's write to end before it is queued.
constexpr int kPlayWaitMs = 50;

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
bool busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

// What the first bytes of a file say about it: a database, or what a power cut may leave of one
// (nothing, or zeroes), or something else entirely.
enum class Header { Database, Blank, Other, Unreadable };
Header headerOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Header::Blank : Header::Unreadable;
  char h[16] = {};
  const ssize_t n = ::read(fd, h, sizeof h);
  ::close(fd);
  if (n < 0) return Header::Unreadable;
  if (n == 16 && std::memcmp(h, "SQLite format 3", 16) == 0) return Header::Database;
  for (ssize_t i = 0; i < n; ++i)
    if (h[i] != 0) return Header::Other;
  return Header::Blank;
}

// Every key and value of the prefs table; SQLite's code when it does not read as the store's table.
int readRows(sqlite3* db, std::map<std::string, int>& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT key, value FROM prefs;", -1, &st, nullptr);
  while (rc == SQLITE_OK || rc == SQLITE_ROW) {
    rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) break;
    // The key's whole length: a key may hold any bytes, a zero byte included.
    const char* key = static_cast<const char*>(sqlite3_column_blob(st, 0));
    const size_t n = static_cast<size_t>(sqlite3_column_bytes(st, 0));
    out[key ? std::string(key, n) : std::string()] = sqlite3_column_int(st, 1);
  }
  sqlite3_finalize(st);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

}  // namespace

SqlitePrefs::SqlitePrefs(const std::string& path, std::string* warning, double busyWaitSeconds)
    : path_(path), busyWaitMs_(static_cast<int>(busyWaitSeconds * 1000)) {
  const std::string said = start();
  if (warning && !said.empty()) *warning = said;
}

std::string SqlitePrefs::start() {
  const std::string file = "the progress file " + path_;
  const std::string left = "; it is left as it is and progress is kept for this session only";
  // Only what may be the game's own file is opened: anything else is never written to or moved.
  const FileKind kind = path_ == ":memory:" ? FileKind::Missing : fileKind(path_);
  const Header header = kind == FileKind::Regular ? headerOf(path_) : Header::Blank;
  if (kind == FileKind::Folder) return file + " is a folder" + left;
  if (kind == FileKind::Other) return file + " is not a plain file" + left;
  if (header == Header::Unreadable) return file + " cannot be read" + left;
  if (header == Header::Other) return file + " is not a database" + left;

  const Opened opened = open(path_);
  if (opened == Opened::Ours) return "";
  if (opened == Opened::Busy) {
    warnedBusy_ = true;
    return file + " is in use by another program; progress of this session is kept and stored as soon as it is free";
  }
  if (opened == Opened::Failed) return file + " cannot be written; progress is kept for this session only";
  // Damaged, or another program's database: kept aside whole, with its journal, under a new name.
  const std::string why = opened == Opened::Damaged ? "it is damaged" : "it is another program's database";
  const std::string aside = setAside(path_);
  if (aside.empty()) return file + " could not be read (" + why + ")" + left;
  const std::string journal = path_ + "-journal";
  if (fileKind(journal) == FileKind::Regular && fileKind(aside + "-journal") == FileKind::Missing)
    std::rename(journal.c_str(), (aside + "-journal").c_str());
  const std::string kept = file + " could not be read (" + why + "); it was kept as " + aside;
  return kept + (open(path_) == Opened::Ours ? " and progress starts afresh" : " and progress is kept for this session only");
}

SqlitePrefs::Opened SqlitePrefs::open(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    sqlite3_close(db_);
    db_ = nullptr;
    return Opened::Failed;
  }
  // Full syncs with the rollback journal: a killed process leaves the old or the new value.
  exec(db_, "PRAGMA synchronous=FULL;");
  sqlite3_busy_timeout(db_, busyWaitMs_);
  const Opened o = load();
  if (o == Opened::Ours || o == Opened::Busy) {
    if (o == Opened::Ours) exec(db_, "PRAGMA journal_mode=DELETE;");
    sqlite3_busy_timeout(db_, kPlayWaitMs);
    return o;
  }
  sqlite3_close(db_);
  db_ = nullptr;
  return o;
}

// Reads the whole file in one read transaction: every page checked, then the table's rows. What
// this session queued stays on top of what the file holds.
SqlitePrefs::Opened SqlitePrefs::load() {
  if (!exec(db_, "BEGIN;")) return Opened::Failed;
  Opened o = Opened::Ours;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check;", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  const unsigned char* verdict = rc == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
  if (busy(rc)) o = Opened::Busy;
  else if (rc == SQLITE_ROW && verdict && std::strcmp(reinterpret_cast<const char*>(verdict), "ok") == 0) o = Opened::Ours;
  else if (rc == SQLITE_ROW || (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT) o = Opened::Damaged;
  else o = Opened::Failed;
  sqlite3_finalize(st);
  std::set<std::string> tables;
  if (o == Opened::Ours && sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table';", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
  }
  std::map<std::string, int> held;
  if (o == Opened::Ours && tables.count("prefs")) {
    rc = readRows(db_, held);
    if (busy(rc)) o = Opened::Busy;
    else if (rc != SQLITE_OK) o = Opened::Foreign;  // a table of that name with other columns
  } else if (o == Opened::Ours) {
    if (!tables.empty()) o = Opened::Foreign;  // another program's tables, not the game's
    needsTable_ = true;
  }
  exec(db_, o == Opened::Ours ? "COMMIT;" : "ROLLBACK;");
  if (o != Opened::Ours) return o;
  for (auto& [k, v] : queued_) held[k] = v;
  memory_ = std::move(held);
  loaded_ = true;
  return o;
}

// Writes the queued values in one transaction. False when the file is still busy (they stay
// queued) or refused the write (the store goes on in memory).
bool SqlitePrefs::flush() {
  if (queued_.empty()) return true;
  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
  if (busy(rc)) return false;
  bool ok = rc == SQLITE_OK;
  if (ok && needsTable_)
    ok = exec(db_, "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);");
  sqlite3_stmt* st = nullptr;
  if (ok)
    ok = sqlite3_prepare_v2(db_, "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value;",
                            -1, &st, nullptr) == SQLITE_OK;
  for (auto it = queued_.begin(); ok && it != queued_.end(); ++it) {
    sqlite3_bind_text(st, 1, it->first.data(), static_cast<int>(it->first.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, it->second);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  if (ok) rc = sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
  if (ok && rc == SQLITE_OK) {
    needsTable_ = false;
    queued_.clear();
    return true;
  }
  const std::string reason = sqlite3_errmsg(db_);
  rc = ok ? rc : sqlite3_errcode(db_);
  exec(db_, "ROLLBACK;");
  if (busy(rc)) return false;
  refuse("progress could not be saved to the progress file " + path_ + " (" + reason + "); it is kept for this session only");
  return false;
}

// While the file is busy: one attempt that does not wait, to read it and to write the queue.
void SqlitePrefs::retry() {
  if (!db_ || (loaded_ && queued_.empty())) return;
  sqlite3_busy_timeout(db_, 0);
  const Opened o = loaded_ ? Opened::Ours : load();
  if (o == Opened::Ours) flush();
  else if (o != Opened::Busy) refuse("the progress file " + path_ + " cannot be read any more; progress is kept for this session only");
  if (db_) sqlite3_busy_timeout(db_, kPlayWaitMs);
}

void SqlitePrefs::refuse(const std::string& said) {
  goSessionOnly();
  if (refused_) refused_(said);
  else std::fprintf(stderr, "ironshift: warning: %s\n", said.c_str());
}

void SqlitePrefs::goSessionOnly() {
  sqlite3_close(db_);
  db_ = nullptr;
  queued_.clear();  // memory_ holds them
}

SqlitePrefs::~SqlitePrefs() {
  if (db_ && (!queued_.empty())) {
    // The last chance for what waited on a busy file: as long a wait as at the start.
    sqlite3_busy_timeout(db_, busyWaitMs_);
    if (!loaded_) load();
    if (loaded_) flush();
    if (db_ && !queued_.empty())
      std::fprintf(stderr, "ironshift: warning: %zu progress value%s of this session could not be saved to %s: it is still in use by another program\n",
                   queued_.size(), queued_.size() == 1 ? "" : "s", path_.c_str());
  }
  if (db_) sqlite3_close(db_);
}

int SqlitePrefs::get(const std::string& key) {
  retry();
  auto it = memory_.find(key);
  return it == memory_.end() ? 0 : it->second;
}

void SqlitePrefs::set(const std::string& key, int value) {
  memory_[key] = value;
  if (!db_) return;
  queued_[key] = value;
  if (loaded_) flush();
  else retry();
  if (db_ && !queued_.empty() && !warnedBusy_) {
    warnedBusy_ = true;
    const std::string said = "the progress file " + path_ +
                             " is in use by another program; progress of this session is kept and stored as soon as it is free";
    if (refused_) refused_(said);
    else std::fprintf(stderr, "ironshift: warning: %s\n", said.c_str());
  }
}

std::vector<std::pair<std::string, int>> SqlitePrefs::all() {
  retry();
  return {memory_.begin(), memory_.end()};
}

}  // namespace iron
