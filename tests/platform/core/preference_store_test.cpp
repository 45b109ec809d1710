// The SQLite preference store: durability across a hard kill, corrupt files, key rules.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <sqlite3.h>

#include "platform/core/log.h"
#include "platform/core/preference_store.h"

namespace rr {
namespace {
namespace fs = std::filesystem;

// Exercises PreferenceStore on real database files in a temporary folder of its own. Most tests
// write through one store and then open another on the same path, because the first may answer
// from memory and only a second one shows what reached the disk. Damage is done to the file
// directly while no store has it open. The folder is named by process and test, and is removed
// before and after each one.
class PreferenceStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ringroad-prefs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a killed run with the same process number may have left behind. The folder is
    // not created here, so tests that write the file themselves create it first.
    fs::remove_all(folder_);
    path_ = PreferenceStore::path_in(folder_.string());
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
  std::string path_;
};

TEST_F(PreferenceStoreTest, WriteSurvivesSigkillRightAfterItReturns) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must not return into the test framework, or the remaining tests would run twice.
  if (child == 0) {
    PreferenceStore store(path_);
    store.set_int("TotalScores", 1050);
    store.set_int("UnlockedLevels", 2);
    ::kill(::getpid(), SIGKILL);  // no destructor, no close
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that got as far as _exit would have exited normally, and the write would not have been
  // tested against a kill.
  ASSERT_TRUE(WIFSIGNALED(status));
  PreferenceStore reopened(path_);
  EXPECT_EQ(reopened.get_int("TotalScores"), 1050);
  EXPECT_EQ(reopened.get_int("UnlockedLevels"), 2);
}

TEST_F(PreferenceStoreTest, GarbageFileIsMovedAsideAndDefaultsAreRead) {
  fs::create_directories(folder_);
  {
    // The inner scope closes the stream, so the bytes are in the file before the store opens it.
    std::ofstream garbage(path_, std::ios::binary);
    for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 37) ^ 0x5a));
  }
  LogMute mute;
  LogCapture log;
  PreferenceStore store(path_);
  EXPECT_TRUE(log.contains(LogLevel::error, "moved aside"));
  EXPECT_EQ(store.get_int("TotalScores"), 0);
  EXPECT_EQ(store.get_int("MyAdCoins", 100), 100);
  EXPECT_TRUE(store.is_persistent()) << "a fresh database replaces the broken one";
  store.set_int("TotalScores", 5);
  // Opened while the first store is still alive, so the value must have been committed when
  // set_int returned.
  PreferenceStore again(path_);
  EXPECT_EQ(again.get_int("TotalScores"), 5);
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(folder_))
    if (entry.path().string().find(".corrupt-") != std::string::npos) ++kept;
  // At least one rather than exactly one, since the database's side files may carry the same mark.
  EXPECT_GE(kept, 1) << "the broken file is kept for inspection";
}

TEST_F(PreferenceStoreTest, TwoBrokenFilesInOneSecondAreBothKept) {
  fs::create_directories(folder_);
  LogMute mute;
  for (const char* garbage : {"first broken file", "second broken file"}) {
    // The temporary stream closes at the end of this statement. The store from the previous round
    // is already gone, so its fresh database is what gets overwritten here.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << std::string(2048, garbage[0]);
    PreferenceStore store(path_);
    store.set_int("TotalScores", 1);  // a fresh database takes the broken file's place
  }
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << std::string(2048, 's');
  PreferenceStore last(path_);
  int kept = 0;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    std::string name = entry.path().filename().string();
    // Leaves out SQLite's write-ahead log and shared-memory files so that only database copies
    // count: two from the loop and one from the last store.
    if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos)
      ++kept;
  }
  EXPECT_EQ(kept, 3) << "no copy moved aside replaces an earlier one";
}

TEST_F(PreferenceStoreTest, DatabaseWithDamagedPagesIsMovedAside) {
  {
    // The scope closes the store before its file is edited directly.
    PreferenceStore store(path_);
    for (int i = 0; i < 500; ++i) store.set_int("key" + std::to_string(i), i);
  }
  {
    // Opening for both reading and writing keeps the rest of the file; output alone would truncate
    // it. The first page stays valid, so the file still looks like a database and the damage lies
    // deeper.
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(4096);  // the table's root page
    for (int i = 0; i < 4096; ++i) file.put('\x7f');
  }
  LogMute mute;
  LogCapture log;
  PreferenceStore store(path_);
  // One error for the whole file, not one for each of the 500 keys.
  EXPECT_EQ(log.count(LogLevel::error), 1);
  EXPECT_FALSE(store.has_key("key1"));
}

TEST_F(PreferenceStoreTest, KeysAreCaseSensitiveAndAbsentKeysGiveTheDefault) {
  PreferenceStore store(path_);
  store.set_int("lc", 1);
  EXPECT_EQ(store.get_int("lc"), 1);
  EXPECT_EQ(store.get_int("LC"), 0);
  EXPECT_FALSE(store.has_key("Lc"));
  EXPECT_EQ(store.get_int("missing", 7), 7);
  // A stored 0 is not the same as an absent key: has_key is true and the default of 9 is ignored.
  store.set_int("lc", 0);
  EXPECT_TRUE(store.has_key("lc"));
  EXPECT_EQ(store.get_int("lc", 9), 0);
}

TEST_F(PreferenceStoreTest, FailedWriteIsLoggedKeptInMemoryAndWrittenWithTheNextOne) {
  PreferenceStore store(path_);
  store.set_int("TotalScores", 1);
  // Another process holds the database: our write fails (busy) after the store's wait.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // The exclusive transaction of this second connection blocks the store's write until the COMMIT
  // below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    LogMute mute;
    LogCapture log;
    store.set_int("TotalScores", 1050);
    EXPECT_TRUE(log.contains(LogLevel::error, "\"TotalScores\" = 1050"));
  }
  EXPECT_EQ(store.get_int("TotalScores"), 1050) << "the value stays in memory";
  EXPECT_EQ(store.unsaved_count(), 1u);
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Writing a different key also flushes the one still waiting, which brings the unsaved count
  // from 1 to 0.
  store.set_int("UnlockedLevels", 2);
  EXPECT_EQ(store.unsaved_count(), 0u);
  PreferenceStore reopened(path_);
  EXPECT_EQ(reopened.get_int("TotalScores"), 1050);
  EXPECT_EQ(reopened.get_int("UnlockedLevels"), 2);
}

// Keys written together stay together when the write fails: none reaches the file, and all of them
// go in with the next write that succeeds.
TEST_F(PreferenceStoreTest, KeysWrittenTogetherReachTheFileTogether) {
  PreferenceStore store(path_, {.busy_timeout_ms = 100});
  store.set_int("TotalScores", 3000);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    LogMute mute;
    store.set_ints({{"TotalScores", 0}, {"BusStatus3", 1}});
  }
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  {
    PreferenceStore meanwhile(path_);
    EXPECT_EQ(meanwhile.get_int("TotalScores"), 3000);
    EXPECT_FALSE(meanwhile.has_key("BusStatus3")) << "neither key is in the file";
  }
  store.set_int("SelectBus", 2);
  PreferenceStore after(path_);
  EXPECT_EQ(after.get_int("TotalScores"), 0);
  EXPECT_EQ(after.get_int("BusStatus3"), 1);
  EXPECT_EQ(after.get_int("SelectBus"), 2);
}

// The files in the save's folder, by name, with their contents: a save that opened must stay as it
// is. A reader of a WAL save may make the shared-memory index and an empty log beside it; those
// hold no data.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("-shm") || (name.ends_with("-wal") && entry.file_size() == 0)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

bool any_moved_aside(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".corrupt-") != std::string::npos) return true;
  return false;
}

// Another program holds the save with an exclusive lock in rollback-journal mode (a second copy of
// the game, a database tool), so not even a read gets through while it lasts. The save is waited
// for, then kept: the game runs on, keeps its changes in memory and writes them once it is free.
TEST_F(PreferenceStoreTest, ASaveLockedByAnotherProgramIsKeptAndWrittenOnceFree) {
  {
    PreferenceStore store(path_);
    store.set_int("TotalScores", 5000);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE preferences SET value = 6000 WHERE key = 'TotalScores'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  {
    LogMute mute;
    LogCapture log;
    PreferenceStore store(path_, {.busy_timeout_ms = 300});
    EXPECT_FALSE(any_moved_aside(folder_)) << "a locked save is not damaged";
    EXPECT_FALSE(log.contains(LogLevel::error, "moved aside"));
    EXPECT_TRUE(log.contains(LogLevel::warning, "locked")) << "the log says why progress is not saved";
    store.set_int("UnlockedLevels", 2);
    EXPECT_EQ(store.get_int("UnlockedLevels"), 2) << "changes are kept in memory meanwhile";

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    other = nullptr;
    store.set_int("SelectBus", 1);  // the next change finds the save free: it is read, then written
    EXPECT_EQ(store.get_int("TotalScores"), 6000) << "what the other program wrote is read";
    EXPECT_EQ(store.unsaved_count(), 0u);
  }
  if (other) sqlite3_close(other);
  PreferenceStore reopened(path_);
  EXPECT_EQ(reopened.get_int("TotalScores"), 6000);
  EXPECT_EQ(reopened.get_int("UnlockedLevels"), 2);
  EXPECT_EQ(reopened.get_int("SelectBus"), 1);
}

// A save that may only be read (SQLite's own read-only open, which also stands for a read-only
// file or folder): it is read, never written, renamed or replaced, and the log says so once.
TEST_F(PreferenceStoreTest, AReadOnlySaveIsReadAndLeftAsItIs) {
  struct Case {
    const char* journal_mode;
    const char* why;
  };
  const Case cases[] = {
      {"WAL", "a save as this game writes it"},
      {"DELETE", "a save in rollback-journal mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(folder_);
    {
      PreferenceStore store(path_);
      store.set_int("TotalScores", 1050);
      store.set_int("UnlockedLevels", 3);
    }
    {
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(db, (std::string("PRAGMA journal_mode=") + c.journal_mode).c_str(), nullptr, nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    const auto before = folder_contents(folder_);
    LogMute mute;
    LogCapture log;
    {
      PreferenceStore store("file:" + path_ + "?mode=ro");
      EXPECT_EQ(store.get_int("TotalScores"), 1050);
      EXPECT_EQ(store.get_int("UnlockedLevels"), 3);
      store.set_int("TotalScores", 1600);
      store.set_int("SelectBus", 2);
      EXPECT_EQ(store.get_int("TotalScores"), 1600) << "the run goes on with its changes in memory";
    }
    EXPECT_EQ(log.count(LogLevel::error), 0);
    EXPECT_EQ(log.count(LogLevel::warning), 1) << "said once, not at every write";
    EXPECT_TRUE(log.contains(LogLevel::warning, "read-only"));
    const auto after = folder_contents(folder_);
    EXPECT_EQ(after.size(), before.size()) << "no file made or moved";
    for (const auto& [name, bytes] : before)
      EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " was changed or moved";
  }
}

// File permissions as a player meets them. Tests run as root, whom permissions do not stop, so
// the store is opened in a child process that has become an ordinary user first.
TEST_F(PreferenceStoreTest, ASaveTheUserMayNotWriteOrReadIsKept) {
  struct Case {
    fs::perms file, folder;
    PreferenceStore::Value coins_read;  // what the run starts from
    const char* why;
  };
  const fs::perms all = fs::perms::all;
  const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const fs::perms folder_read_only = read_only | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const Case cases[] = {
      {fs::perms::none, all, 0, "a file the user cannot read: kept, the run lives in memory"},
      {read_only, all, 1050, "a read-only file: read, never written"},
      {all, folder_read_only, 1050, "a read-only folder: read, never written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(folder_);
    {
      PreferenceStore store(path_);
      store.set_int("TotalScores", 1050);
    }
    std::ifstream in(path_, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), {}};
    fs::permissions(path_, c.file);
    fs::permissions(folder_, c.folder);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(10);
      LogMute mute;
      LogCapture log;
      {
        PreferenceStore store(path_);
        if (store.get_int("TotalScores") != c.coins_read) ::_exit(1);
        store.set_int("TotalScores", 9999);
        store.set_int("UnlockedLevels", 2);
        if (store.get_int("TotalScores") != 9999) ::_exit(2);
      }
      ::_exit(log.count(LogLevel::warning) + log.count(LogLevel::error) == 1 ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::permissions(folder_, all);
    fs::permissions(path_, all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the values read, 2: the change in memory, 3: one log line, 10: no user";
    EXPECT_FALSE(any_moved_aside(folder_));
    std::ifstream again(path_, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(again), {}) == saved) << "the save is untouched";
  }
}

TEST(PreferenceStoreMemory, WorksWithoutAFile) {
  // Built without a path, so values last only as long as this object does.
  PreferenceStore store;
  EXPECT_FALSE(store.is_persistent());
  store.set_int("SessionCount", 3);
  EXPECT_EQ(store.get_int("SessionCount"), 3);
}

}  // namespace
}  // namespace rr
