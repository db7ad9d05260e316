// The player's progress survives a killed process, a damaged or unreadable progress file and a
// save folder that cannot be written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "level/content_game.h"
#include "platform/prefs_sqlite.h"
#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

void removeDatabase(const std::string& path) {
  for (const char* suffix : {"", ".damaged", ".damaged-2", ".damaged-3"})
    for (const char* journal : {"", "-journal"}) {
      std::error_code ec;
      fs::remove_all(path + suffix + journal, ec);
    }
}

void sqlite(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// What was at the path: a folder's listing, or a file's bytes.
std::string snapshot(const std::string& path) {
  if (!fs::is_directory(path)) return readFile(path);
  std::string listing = "folder:";
  for (auto& e : fs::recursive_directory_iterator(path)) listing += " " + e.path().filename().string();
  return listing;
}

std::vector<std::string> warnings(const nlohmann::json& state) {
  std::vector<std::string> out;
  for (auto& line : state["log"])
    if (line["kind"] == "warning") out.push_back(line["text"].get<std::string>());
  return out;
}

// Opens the file as the next run would: it must open without being moved aside.
int storedValue(const std::string& path, const std::string& key) {
  std::string warning;
  iron::SqlitePrefs prefs(path, &warning);
  EXPECT_TRUE(warning.empty()) << warning;
  EXPECT_TRUE(prefs.persistent());
  return prefs.get(key);
}

// A process that stores 1, 2, 3, ... under one key, reporting each value through the pipe once
// the store has returned, is killed at a random moment. The file then holds the last value
// reported or the one after it, whose write may have finished unreported: never an older one,
// never a torn file.
TEST(Progress, AProcessKilledWhileStoringLeavesTheOldOrTheNewValue) {
  const std::string path = tempPath("killed-writer.db");
  removeDatabase(path);
  std::mt19937 rng(20261223);
  std::uniform_int_distribution<int> delayUs(0, 25000);
  long held = 0;  // what the file held after the last kill
  int killedMidway = 0;
  const auto writeForever = [&](const testing_support::Report& report) {
    iron::SqlitePrefs prefs(path);
    if (!prefs.persistent()) return;
    for (int v = prefs.get("levelunlock2") + 1;; ++v) {
      prefs.set("levelunlock2", v);
      report(v);
    }
  };
  for (int round = 0; round < 200; ++round) {
    const auto writer = testing_support::killWriterAfter(std::chrono::microseconds(delayUs(rng)), held, writeForever);
    ASSERT_TRUE(writer.killed) << "the writer stopped by itself";
    const long reported = writer.reported;
    const long now = storedValue(path, "levelunlock2");
    ASSERT_TRUE(now == reported || now == reported + 1)
        << "round " << round << ": the file holds " << now << ", the writer had reported " << reported;
    ASSERT_GE(now, held) << "round " << round << ": progress went back";
    if (now > reported) ++killedMidway;
    held = now;
  }
  // How many writes land before each kill depends on the disk and the machine's load; the point
  // is that some did, and that every kill left the old or the new value.
  EXPECT_GT(held, 0) << "the writer stored nothing in 200 runs";
  std::printf("200 kills: %ld values stored in all, %d kills landed after a write but before its report\n", held,
              killedMidway);
}

// The game itself, killed at random moments while it stores the progress given on its command
// line (nine keys, one write each, in order): each key holds last round's value or this round's,
// and the keys this round reached come first.
TEST(Progress, TheGameKilledWhileStoringLeavesEachKeyOldOrNew) {
  const std::string path = tempPath("killed-game.db");
  removeDatabase(path);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> delayUs(0, 60000);
  std::vector<int> previous(11, 0);
  int rounds = 0, partial = 0;
  for (int round = 1; round <= 100; ++round, ++rounds) {
    std::vector<std::string> args = {"--headless", "--seconds", "30", "--prefs", path};
    for (int n = 2; n <= 10; ++n) {
      args.push_back("--pref");
      args.push_back("levelunlock" + std::to_string(n) + "=" + std::to_string(round * 100 + n));
    }
    const pid_t pid = testing_support::startGame(args);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the game ended by itself, status " << status;
    std::string warning;
    iron::SqlitePrefs prefs(path, &warning);
    ASSERT_TRUE(warning.empty()) << "round " << round << ": " << warning;
    bool reachedAll = true;
    int reached = 0;
    for (int n = 2; n <= 10; ++n) {
      const int v = prefs.get("levelunlock" + std::to_string(n));
      const bool fresh = v == round * 100 + n;
      ASSERT_TRUE(fresh || v == previous[static_cast<size_t>(n)])
          << "round " << round << ": levelunlock" << n << " holds " << v;
      if (fresh) {
        ASSERT_TRUE(reachedAll) << "round " << round << ": levelunlock" << n << " was stored before an earlier key";
        ++reached;
      } else {
        reachedAll = false;
      }
      previous[static_cast<size_t>(n)] = v;
    }
    if (reached > 0 && reached < 9) ++partial;
  }
  std::printf("%d kills of the game: %d landed between its first and its last write\n", rounds, partial);
}

// A damaged progress file, or another program's database: the game starts with no progress, says
// so once in its log, keeps the file aside as FILE.damaged exactly as it was, and the next run
// starts quietly on a fresh file. A folder, or a file that is no database at all, is left as it
// is: the session keeps its progress in memory, and says so.
TEST(Progress, ADamagedFileIsKeptAsideAndAnythingElseIsLeftAsItIs) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* said;  // what the warning says after the path
  };
  const char* damaged = " could not be read (it is damaged); it was kept as ";
  const char* foreign = " could not be read (it is another program's database); it was kept as ";
  const Case cases[] = {
      {"cut in half",
       [](const std::string& p) {
         std::string sql = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);";
         for (int i = 0; i < 400; ++i)
           sql += "INSERT INTO prefs VALUES ('levelunlock" + std::to_string(i) + "', " + std::to_string(i) + ");";
         sqlite(p, sql);
         const std::string bytes = readFile(p);
         writeFile(p, bytes.substr(0, bytes.size() / 2) + std::string(512, '\xff'));
       },
       damaged},
      {"zeroed header", [](const std::string& p) { writeFile(p, std::string(4096, '\0') + "SQLite format 3"); }, damaged},
      {"another program's table of that name",
       [](const std::string& p) { sqlite(p, "CREATE TABLE prefs (name TEXT, score REAL); INSERT INTO prefs VALUES ('x', 1.5);"); },
       foreign},
      {"another program's tables",
       [](const std::string& p) { sqlite(p, "CREATE TABLE scores (name TEXT, score REAL); INSERT INTO scores VALUES ('x', 1.5);"); },
       foreign},
      {"text", [](const std::string& p) { writeFile(p, "levelunlock2=2\nnot a database at all\n"); },
       " is not a database; it is left as it is and progress is kept for this session only"},
      {"a folder", [](const std::string& p) { fs::create_directories(p + "/inside"); },
       " is a folder; it is left as it is and progress is kept for this session only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("damaged.db");
    removeDatabase(path);
    c.make(path);
    const std::string before = snapshot(path);
    const bool keptAside = c.said == damaged || c.said == foreign;

    auto first = runGame({"--headless", "--seconds", "0.2", "--prefs", path, "--pref", "levelunlock3=3"});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(first.state["prefs"], nlohmann::json({{"levelunlock3", 3}})) << "only what this run stored";
    const auto said = warnings(first.state);
    ASSERT_EQ(said.size(), 1u) << first.state["log"].dump(1);
    EXPECT_EQ(said[0].rfind("the progress file " + path + c.said, 0), 0u) << said[0];
    if (!keptAside) {
      EXPECT_EQ(snapshot(path), before) << "left exactly as it was";
      EXPECT_FALSE(fs::exists(path + ".damaged"));
      continue;
    }
    EXPECT_EQ(said[0], "the progress file " + path + c.said + path + ".damaged and progress starts afresh");
    EXPECT_EQ(snapshot(path + ".damaged"), before) << "kept aside exactly as it was";
    // The fresh file works: what the first run stored is there, and no more warnings.
    auto second = runGame({"--headless", "--seconds", "0.2", "--prefs", path});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(second.state["prefs"], nlohmann::json({{"levelunlock3", 3}}));
    EXPECT_TRUE(warnings(second.state).empty()) << second.state["log"].dump(1);
  }
}

// Damaged again and again: every earlier copy stays, each under a name of its own.
TEST(Progress, EachDamagedFileIsKeptUnderANameOfItsOwn) {
  const std::string path = tempPath("damaged-thrice.db");
  removeDatabase(path);
  const std::string names[] = {path + ".damaged", path + ".damaged-2", path + ".damaged-3"};
  for (int n = 0; n < 3; ++n) {
    writeFile(path, std::string(100, '\0') + "damage " + std::to_string(n));
    std::string warning;
    iron::SqlitePrefs prefs(path, &warning);
    EXPECT_NE(warning.find("it was kept as " + names[n] + " "), std::string::npos) << warning;
    prefs.set("levelunlock2", 2);
  }
  for (int n = 0; n < 3; ++n)
    EXPECT_EQ(readFile(names[n]), std::string(100, '\0') + "damage " + std::to_string(n)) << names[n];
}

// A save folder that cannot be written (here a path through a plain file, which no user can
// create; as root that is the one kind no permission bit can stop): the game plays, a won level
// unlocks the next for the rest of the session, and it warns once.
TEST(Progress, AnUnwritableSaveFolderKeepsProgressForTheSessionAndWarnsOnce) {
  const std::string blocker = tempPath("not-a-folder");
  writeFile(blocker, "a file where the save folder should be");
  std::vector<std::string> folders = {blocker + "/saves"};
  if (geteuid() != 0) {
    const std::string locked = tempPath("locked-folder");
    fs::create_directories(locked);
    chmod(locked.c_str(), 0500);
    folders.push_back(locked);
  }
  // Level 1's enemy dies as the level starts; the complete panel's Next returns to the menu.
  const std::string script = tempPath("win-level-1.txt");
  writeFile(script,
            "0.6 tap Canvas/Story/NextPage\n0.7 tap Canvas/Story/NextPage\n0.8 tap Canvas/Story/Continue\n"
            "1.0 tap Canvas/StartPanel/Play\n1.05 tap Canvas/SelectPlayer/Next\n1.1 tap Canvas/SelectPlayer/Playbtn\n"
            "1.2 tap Canvas/LevelSelect/Level1\n12.0 tap Canvas/CompletePanel/Next\n12.2 tap Canvas/StartPanel/Play\n"
            "12.3 tap Canvas/SelectPlayer/Playbtn\n");
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    const std::string path = folder + "/progress.db";
    auto r = runGame({"--headless", "--catalogue", level_tests::kCatalogue, "--seconds", "12.5", "--script", script,
                      "--prefs", path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.state["scene"], 1);
    EXPECT_EQ(r.state["prefs"]["levelunlock2"], 2) << "progress is kept for the session";
    const nlohmann::json* lock = stateObject(r.state, "Canvas/LevelSelect/Level2/Lock");
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE((*lock)["activeInHierarchy"].get<bool>()) << "level 2 shows unlocked";
    const auto said = warnings(r.state);
    ASSERT_EQ(said.size(), 1u) << r.state["log"].dump(1);
    EXPECT_EQ(said[0], "the progress file " + path + " cannot be written; progress is kept for this session only");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(r.state["misses"].empty()) << r.state["misses"].dump();
  }
}

// Another program holds the file locked: the store waits, then keeps what the session stores and
// writes it once the file is free, at the next read or write or when the store closes. The file
// is never given up on or moved aside for being busy, and the lock is told once.
TEST(Progress, AWriteMetByALockIsKeptAndStoredOnceTheFileIsFree) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node's file system takes no locks";
#endif
  const std::string path = tempPath("locked.db");
  removeDatabase(path);
  auto stored = [&](int from, int to) {
    iron::SqlitePrefs again(path);
    for (int n = from; n <= to; ++n) EXPECT_EQ(again.get("levelunlock" + std::to_string(n)), n) << n;
    EXPECT_EQ(again.all().size(), static_cast<size_t>(to - from + 1));
  };
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  {
    // Locked in the middle of the session.
    iron::SqlitePrefs prefs(path, nullptr, 0.1);
    ASSERT_TRUE(prefs.persistent());
    prefs.set("levelunlock2", 2);
    prefs.set("levelunlock3", 3);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<std::string> said;
    prefs.onRefused([&](const std::string& w) { said.push_back(w); });
    prefs.set("levelunlock4", 4);
    prefs.set("levelunlock5", 5);
    EXPECT_TRUE(prefs.persistent());
    EXPECT_EQ(prefs.waiting(), 2u);
    for (int n = 2; n <= 5; ++n) EXPECT_EQ(prefs.get("levelunlock" + std::to_string(n)), n) << n;
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    prefs.set("levelunlock6", 6);
    EXPECT_EQ(prefs.waiting(), 0u);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "the progress file " + path +
                           " is in use by another program; progress of this session is kept and stored as soon as it is free");
  }
  stored(2, 6);
  {
    // Locked from before the start: nothing can be read yet, what is stored waits, and the
    // file's own values come in once it is free.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string warning;
    iron::SqlitePrefs prefs(path, &warning, 0.1);
    EXPECT_NE(warning.find("is in use by another program"), std::string::npos) << warning;
    prefs.set("levelunlock7", 7);
    EXPECT_EQ(prefs.get("levelunlock2"), 0);
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
    EXPECT_EQ(prefs.get("levelunlock2"), 2);
    EXPECT_EQ(prefs.get("levelunlock7"), 7);
    EXPECT_EQ(prefs.waiting(), 0u);
  }
  stored(2, 7);
  {
    // Still locked when the store closes: it waits as long again, and the last write lands
    // when the lock ends within that wait.
    std::thread unlock;
    {
      iron::SqlitePrefs prefs(path, nullptr, 2);
      ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
      prefs.set("levelunlock8", 8);
      EXPECT_EQ(prefs.waiting(), 1u);
      unlock = std::thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
      });
    }
    unlock.join();
  }
  sqlite3_close(other);
  stored(2, 8);
  EXPECT_FALSE(fs::exists(path + ".damaged"));
}

}  // namespace

namespace {

// The game started on a healthy progress file that another program holds locked for longer than
// the game waits at its start (the six seconds, shortened): the game plays on with one
// warning, and what it stored lands in the file, beside the file's own keys, once the lock ends
// while the game closes. Nothing is moved aside, the journal included.
TEST(Progress, TheGameStartedOnALockedFileWaitsAndStoresItsProgressOnceItIsFree) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node's file system takes no locks";
#endif
  const std::string path = tempPath("locked-at-start.db");
  removeDatabase(path);
  {
    iron::SqlitePrefs earlier(path);
    earlier.set("levelunlock5", 5);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; INSERT INTO prefs VALUES ('theirs', 1);", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread unlock([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the game waits 2 s at its start
    sqlite3_exec(other, "COMMIT;", nullptr, nullptr, nullptr);
  });
  auto r = runGame({"--headless", "--seconds", "0.2", "--prefs", path, "--pref", "levelunlock6=6"});
  unlock.join();
  sqlite3_close(other);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto said = warnings(r.state);
  ASSERT_EQ(said.size(), 1u) << r.state["log"].dump(1);
  EXPECT_EQ(said[0], "the progress file " + path +
                         " is in use by another program; progress of this session is kept and stored as soon as it is free");
  EXPECT_EQ(r.state["prefs"]["levelunlock6"], 6);
  EXPECT_EQ(storedValue(path, "levelunlock5"), 5) << "the file keeps its keys";
  EXPECT_EQ(storedValue(path, "theirs"), 1) << "and the other program's write";
  EXPECT_EQ(storedValue(path, "levelunlock6"), 6) << "and gets the game's";
  EXPECT_FALSE(fs::exists(path + ".damaged"));
  EXPECT_FALSE(fs::exists(path + ".damaged-journal"));
}

// A write met by a lock in the middle of a played session (another program holds the file's
// write lock while the game reads on, and past the game's end): the session keeps both what the
// file held and the new win, the game's log says so once, and the game's end says that the win
// could not be stored. The file is left as it was.
TEST(Progress, AWriteLockedInPlayIsToldInTheGamesLogAndProgressStaysForTheSession) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node's file system takes no locks";
#endif
  const std::string path = tempPath("held.db");
  removeDatabase(path);
  {
    iron::SqlitePrefs earlier(path);
    ASSERT_TRUE(earlier.persistent());
    earlier.set("levelunlock5", 5);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  // Level 1's enemy dies as the level starts; the complete panel's Next returns to the menu.
  const std::string script = tempPath("win-level-1-held.txt");
  writeFile(script,
            "0.6 tap Canvas/Story/NextPage\n0.7 tap Canvas/Story/NextPage\n0.8 tap Canvas/Story/Continue\n"
            "1.0 tap Canvas/StartPanel/Play\n1.05 tap Canvas/SelectPlayer/Next\n1.1 tap Canvas/SelectPlayer/Playbtn\n"
            "1.2 tap Canvas/LevelSelect/Level1\n12.0 tap Canvas/CompletePanel/Next\n12.2 tap Canvas/StartPanel/Play\n"
            "12.3 tap Canvas/SelectPlayer/Playbtn\n");
  auto r = runGame({"--headless", "--catalogue", level_tests::kCatalogue, "--seconds", "12.5", "--script", script,
                    "--prefs", path});
  sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto said = warnings(r.state);
  ASSERT_EQ(said.size(), 1u) << r.state["log"].dump(1);
  EXPECT_EQ(said[0], "the progress file " + path +
                         " is in use by another program; progress of this session is kept and stored as soon as it is free");
  EXPECT_EQ(r.state["prefs"]["levelunlock2"], 2) << "the win counts for the session";
  EXPECT_EQ(r.state["prefs"]["levelunlock5"], 5) << "and what the file held stays";
  for (const char* level : {"Level2", "Level5"}) {
    const nlohmann::json* lock = stateObject(r.state, std::string("Canvas/LevelSelect/") + level + "/Lock");
    ASSERT_NE(lock, nullptr) << level;
    EXPECT_FALSE((*lock)["activeInHierarchy"].get<bool>()) << level << " shows unlocked";
  }
  EXPECT_NE(r.output.find("1 progress value of this session could not be saved to " + path +
                          ": it is still in use by another program"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(storedValue(path, "levelunlock5"), 5) << "the file itself is left as it was";
  EXPECT_EQ(storedValue(path, "levelunlock2"), 0);
}

}  // namespace
