#pragma once
// The persistent preference store: integer values by case-sensitive string key in an SQLite file.
//
// Reads come from memory. Every write is committed (WAL, synchronous FULL) before the call
// returns, so a value written survives a crash right after. A file that cannot be opened or read as
// a database is moved aside (renamed with a ".corrupt-<time>" suffix) with an error line, and the
// store starts from defaults. A write that fails (disk full, read-only file) is logged at error
// level with SQLite's result code; the value stays in memory and is written again with the next
// write that succeeds. Without a path the store lives in memory only (tests, benchmarks).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace rr {

class PreferenceStore {
 public:
  PreferenceStore();                                   // in memory only
  explicit PreferenceStore(const std::string& path);  // on disk; the folder is created
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  int get_int(std::string_view key, int absent = 0) const;
  void set_int(std::string_view key, int value);
  bool has_key(std::string_view key) const;
  // Every key and value, sorted by key (a replay keeps the store a run started from).
  std::vector<std::pair<std::string, int>> entries() const;

  const std::string& path() const { return path_; }
  bool is_persistent() const { return db_ != nullptr; }
  size_t unsaved_count() const { return unsaved_.size(); }

  // The default location: $XDG_DATA_HOME/ringroad/prefs.sqlite, or ~/.local/share/ringroad/.
  static std::string default_path();
  static std::string path_in(const std::string& data_dir);

 private:
  bool open(const std::string& path);
  void close();
  void move_aside(const std::string& path, const std::string& why);
  bool write_through(const std::string& key, int value);

  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  std::unordered_map<std::string, int> values_;
  std::unordered_set<std::string> unsaved_;
};

}  // namespace rr
