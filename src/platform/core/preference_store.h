#pragma once
// The persistent preference store: 64-bit integer values by case-sensitive string key in an SQLite
// file.
//
// Reads come from memory. Every write is committed (WAL, synchronous FULL) before the call
// returns, so a value written survives a crash right after; `set_ints` commits several keys in one
// transaction, so after a crash either all of them are in the file or none is. Values that change
// for one reason (a price and a bus, an unlock and its coins) go through `set_ints`.
//
// How a file that does not simply open is met:
//  - not a database, or damaged (SQLite says so, or quick_check finds damage): moved aside (renamed
//    with a ".corrupt-<time>" suffix) with an error line; the store starts from defaults.
//  - locked by another program: waited for (a busy timeout of a few seconds), then kept. The game
//    runs with what it could read, keeps its changes in memory and tries again at each write
//    (without the long wait); once the file is free it is read again and the changes written,
//    except where the other program wrote the same key meanwhile: its value is kept.
//  - read-only (the file, the folder, or a read-only URI): read, never written; said once.
//  - not readable at all: kept as it is; this run lives in memory.
// A file that opened and read fine is never renamed or replaced. A write that fails (disk full) is
// logged at error level with SQLite's result code; the value stays in memory and is written again,
// with every other unsaved one in one transaction, at the next write.
//
// A key may be given a sensible range (`set_range`): a stored value outside it reads as the nearer
// bound, with one warning line per key. Without a path the store lives in memory only (tests,
// benchmarks). The path may be an SQLite "file:" URI.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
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
  using Value = std::int64_t;
  struct Options {
    int busy_timeout_ms = 3000;  // how long opening and each first write wait for another program's lock
    int retry_timeout_ms = 50;   // how long a retry waits while the file stays locked
  };

  PreferenceStore();                                   // in memory only
  explicit PreferenceStore(const std::string& path);  // on disk; the folder is created
  PreferenceStore(const std::string& path, Options options);
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  Value get_int(std::string_view key, Value absent = 0) const;
  void set_int(std::string_view key, Value value);
  // Several keys in one transaction.
  void set_ints(std::initializer_list<std::pair<std::string_view, Value>> changes);
  void set_ints(std::span<const std::pair<std::string, Value>> changes);
  bool has_key(std::string_view key) const;
  // A stored value of `key` outside [min, max] reads as the nearer bound (one warning line).
  void set_range(std::string_view key, Value min, Value max);
  // Every key and its stored value, sorted by key (a replay keeps the store a run started from).
  std::vector<std::pair<std::string, Value>> entries() const;

  const std::string& path() const { return path_; }
  bool is_persistent() const { return db_ != nullptr; }
  size_t unsaved_count() const { return unsaved_.size(); }

  // The default location: $XDG_DATA_HOME/ringroad/prefs.sqlite, or ~/.local/share/ringroad/.
  static std::string default_path();
  static std::string path_in(const std::string& data_dir);

 private:
  enum class Opened { ok, damaged, locked, read_only, unreadable };
  Opened open();
  Opened read_file(std::unordered_map<std::string, Value>& out);
  Opened read_as_it_is(std::unordered_map<std::string, Value>& out);
  void prepare_writing();
  void close();
  void move_aside(const std::string& why);
  bool retry_read();
  void write_unsaved();
  bool write_all(int& rc);
  void note_write_failure(int rc);

  std::string path_;
  Options options_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  bool file_read_ = false;   // the file's values are in memory (false while a lock kept them out)
  bool writable_ = false;    // the connection may write (false: read-only file, folder or URI)
  bool write_failing_ = false;  // the last write failed and was logged; said again only after a success
  std::string last_error_;
  std::unordered_map<std::string, Value> values_;
  // Keys changed and not yet in the file, with the value each had before this run changed it
  // (empty: absent). A save read late (it was locked) keeps what another program wrote meanwhile.
  std::map<std::string, std::optional<Value>> unsaved_;
  std::unordered_map<std::string, std::pair<Value, Value>> ranges_;
  mutable std::unordered_set<std::string> range_warned_;
};

// a + b, held at the ends of the 64-bit range instead of wrapping.
PreferenceStore::Value saturating_add(PreferenceStore::Value a, PreferenceStore::Value b);

}  // namespace rr
