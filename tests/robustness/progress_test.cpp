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
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

void removeDatabase(const std::string& path) {
  for (const char* suffix : {"", "-journal", ".damaged", ".damaged-journal"}) {
    std::error_code ec;
    fs::remove_all(path + suffix, ec);
  }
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
  int held = 0;  // what the file held after the last kill
  int killedMidway = 0;
  for (int round = 0; round < 200; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      iron::SqlitePrefs prefs(path);
      if (!prefs.persistent()) _exit(3);
      for (int v = prefs.get("levelunlock2") + 1;; ++v) {
        prefs.set("levelunlock2", v);
        if (write(fds[1], &v, sizeof v) != static_cast<ssize_t>(sizeof v)) _exit(4);
      }
    }
    close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;
    int reported = held, v = 0;
    while (read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v)) reported = v;
    close(fds[0]);
    const int now = storedValue(path, "levelunlock2");
    ASSERT_TRUE(now == reported || now == reported + 1)
        << "round " << round << ": the file holds " << now << ", the writer had reported " << reported;
    ASSERT_GE(now, held) << "round " << round << ": progress went back";
    if (now > reported) ++killedMidway;
    held = now;
  }
  // How many writes land before each kill depends on the disk and the machine's load; the point
  // is that some did, and that every kill left the old or the new value.
  EXPECT_GT(held, 0) << "the writer stored nothing in 200 runs";
  std::printf("200 kills: %d values stored in all, %d kills landed after a write but before its report\n", held,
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
    std::vector<std::string> args = {IRONSHIFT_EXE, "--headless", "--seconds", "30", "--prefs", path};
    for (int n = 2; n <= 10; ++n) {
      args.push_back("--pref");
      args.push_back("levelunlock" + std::to_string(n) + "=" + std::to_string(round * 100 + n));
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("SDL_VIDEODRIVER", "offscreen", 1);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execv(IRONSHIFT_EXE, argv.data());
      _exit(127);
    }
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

// A damaged or unreadable progress file: the game starts with no progress, says so once in its
// log, keeps the file aside as FILE.damaged, and the next run starts quietly on a fresh file.
TEST(Progress, ADamagedFileIsKeptAsideAndTheGameStartsAfresh) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  const auto sqlite = [](const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  const std::vector<Case> cases = {
      {"text", [](const std::string& p) { writeFile(p, "levelunlock2=2\nnot a database at all\n"); }},
      {"empty header", [](const std::string& p) { writeFile(p, std::string(4096, '\0') + "SQLite format 3"); }},
      {"cut in half",
       [&](const std::string& p) {
         std::string sql = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL);";
         for (int i = 0; i < 400; ++i)
           sql += "INSERT INTO prefs VALUES ('levelunlock" + std::to_string(i) + "', " + std::to_string(i) + ");";
         sqlite(p, sql.c_str());
         const std::string bytes = readFile(p);
         writeFile(p, bytes.substr(0, bytes.size() / 2) + std::string(512, '\xff'));
       }},
      {"another program's database",
       [&](const std::string& p) { sqlite(p, "CREATE TABLE prefs (name TEXT, score REAL); INSERT INTO prefs VALUES ('x', 1.5);"); }},
      {"a folder in its place", [](const std::string& p) { fs::create_directories(p + "/inside"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = tempPath("damaged.db");
    removeDatabase(path);
    c.make(path);
    const bool folder = fs::is_directory(path);
    const std::string before = folder ? "" : readFile(path);

    auto first = runGame({"--headless", "--seconds", "0.2", "--prefs", path});
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_TRUE(first.state["prefs"].empty()) << first.state["prefs"].dump();
    const auto said = warnings(first.state);
    ASSERT_EQ(said.size(), 1u) << first.state["log"].dump(1);
    EXPECT_NE(said[0].find("the progress file " + path + " could not be read; it was kept as " + path + ".damaged"),
              std::string::npos)
        << said[0];
    ASSERT_TRUE(fs::exists(path + ".damaged"));
    if (folder) EXPECT_TRUE(fs::exists(path + ".damaged/inside"));
    else EXPECT_EQ(readFile(path + ".damaged"), before) << "the damaged file is kept as it was";

    // The fresh file works: progress stored now is there in the next run, which warns no more.
    auto second = runGame({"--headless", "--seconds", "0.2", "--prefs", path, "--pref", "levelunlock2=2"});
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_TRUE(warnings(second.state).empty()) << second.state["log"].dump(1);
    auto third = runGame({"--headless", "--seconds", "0.2", "--prefs", path});
    EXPECT_EQ(third.state["prefs"]["levelunlock2"], 2);
    EXPECT_TRUE(warnings(third.state).empty());
  }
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

// A write refused in the middle of a session (another process holds the file locked): the store
// carries on in memory with everything the session stored, and warns once.
TEST(Progress, AWriteRefusedMidSessionKeepsTheSessionsProgress) {
  const std::string path = tempPath("locked.db");
  removeDatabase(path);
  iron::SqlitePrefs prefs(path);
  ASSERT_TRUE(prefs.persistent());
  prefs.set("levelunlock2", 2);
  prefs.set("levelunlock3", 3);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
  testing::internal::CaptureStderr();
  prefs.set("levelunlock4", 4);  // waits out the lock, then gives up on the file
  prefs.set("levelunlock5", 5);
  const std::string said = testing::internal::GetCapturedStderr();
  sqlite3_exec(other, "ROLLBACK;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_FALSE(prefs.persistent());
  for (int n = 2; n <= 5; ++n) EXPECT_EQ(prefs.get("levelunlock" + std::to_string(n)), n) << n;
  EXPECT_EQ(prefs.all().size(), 4u);
  size_t count = 0;
  for (size_t at = said.find("progress could not be saved"); at != std::string::npos;
       at = said.find("progress could not be saved", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << said;
}

}  // namespace

namespace {

// A write refused in the middle of a played session (another program holds the file's write lock
// while the game reads on): the refusal reaches the game's warning log, as a progress file that
// cannot be opened at start does, and the session keeps both what the file held and the new win.
TEST(Progress, AWriteRefusedInPlayIsToldInTheGamesLogAndProgressStaysInMemory) {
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
  EXPECT_EQ(said[0], "progress could not be saved to the progress file " + path +
                         " (database is locked); it is kept for this session only");
  EXPECT_EQ(r.state["prefs"]["levelunlock2"], 2) << "the win counts for the session";
  EXPECT_EQ(r.state["prefs"]["levelunlock5"], 5) << "and what the file held stays";
  for (const char* level : {"Level2", "Level5"}) {
    const nlohmann::json* lock = stateObject(r.state, std::string("Canvas/LevelSelect/") + level + "/Lock");
    ASSERT_NE(lock, nullptr) << level;
    EXPECT_FALSE((*lock)["activeInHierarchy"].get<bool>()) << level << " shows unlocked";
  }
  EXPECT_EQ(storedValue(path, "levelunlock5"), 5) << "the file itself is left as it was";
}

}  // namespace
