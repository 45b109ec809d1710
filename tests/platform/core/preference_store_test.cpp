// The SQLite preference store: durability across a hard kill, corrupt files, key rules.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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

TEST(PreferenceStoreMemory, WorksWithoutAFile) {
  // Built without a path, so values last only as long as this object does.
  PreferenceStore store;
  EXPECT_FALSE(store.is_persistent());
  store.set_int("SessionCount", 3);
  EXPECT_EQ(store.get_int("SessionCount"), 3);
}

}  // namespace
}  // namespace rr
