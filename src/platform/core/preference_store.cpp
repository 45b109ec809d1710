/*
 * Holds integer settings in memory and copies each change to an SQLite file. Opening reads the
 * whole table into `values_`; after that, reads never touch the file. A change goes into `values_`
 * and, while a connection exists, is also noted in `unsaved_`, and the write path then tries to
 * commit all of `unsaved_` in one transaction. The flags `file_read_` and `writable_` steer that
 * path: a file that was locked at the start is read first, and one that cannot be written is left
 * alone. A null `db_` means memory only.
 */
#include "platform/core/preference_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "platform/core/aside_path.h"
#include "platform/core/log.h"

namespace rr {
namespace fs = std::filesystem;

namespace {

// SQLITE_OPEN_URI is needed not only for "file:" paths from the caller: `read_as_it_is` builds
// such a URI itself to pass its `immutable` parameter.
constexpr int kOpenFlags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;

// Extended result codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
// 517 & 0xff gives 5, SQLITE_BUSY. The tests below therefore hold for both forms.
int primary(int rc) { return rc & 0xff; }
bool is_damage(int rc) { return primary(rc) == SQLITE_NOTADB || primary(rc) == SQLITE_CORRUPT; }
bool is_lock(int rc) { return primary(rc) == SQLITE_BUSY || primary(rc) == SQLITE_LOCKED; }
bool is_read_only(int rc) { return primary(rc) == SQLITE_READONLY; }

std::string describe(int rc, sqlite3* db) {
  return std::to_string(rc) + " " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

std::string describe(const std::optional<PreferenceStore::Value>& value) {
  return value ? std::to_string(*value) : std::string("absent");
}

}  // namespace

// Two addends can only overflow when they have the same sign, so the sign of `b` alone tells which
// end was passed: max + 1 gives max, min + (-1) gives min.
PreferenceStore::Value saturating_add(PreferenceStore::Value a, PreferenceStore::Value b) {
  PreferenceStore::Value sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<PreferenceStore::Value>::max() : std::numeric_limits<PreferenceStore::Value>::min();
}

PreferenceStore::PreferenceStore() = default;

PreferenceStore::PreferenceStore(const std::string& path) : PreferenceStore(path, Options{}) {}

PreferenceStore::PreferenceStore(const std::string& path, Options options) : path_(path), options_(options) {
  switch (open()) {
    case Opened::ok:
      return;
    case Opened::damaged:
      // Not a database, or a damaged one: keep the file for inspection, start from defaults.
      move_aside(last_error_);
      // If the rename failed, the damaged file is still at `path_`, this second open reports it as
      // damaged again, and the store falls back to memory.
      if (open() != Opened::ok) {
        log::error("preferences: cannot create {} ({}); progress is kept in memory only for this run", path_, last_error_);
        close();
      }
      return;
    case Opened::locked:
      log::warning("preferences: {} is locked by another program ({}); the game goes on without its values, keeps "
                   "this run's changes in memory and writes them once the file is free",
                   path_, last_error_);
      // The connection stays open with `file_read_` false, which is what makes a later write go
      // through `retry_read` first.
      return;
    case Opened::read_only:
      log::warning("preferences: {} is read-only ({}); its values are read, this run's changes are kept in memory and "
                   "not written",
                   path_, last_error_);
      return;
    case Opened::unreadable:
      log::error("preferences: cannot open {} ({}); the file is left as it is and progress is kept in memory only for "
                 "this run",
                 path_, last_error_);
      close();
      return;
  }
}

// Changes that this last attempt cannot commit are gone with the object.
PreferenceStore::~PreferenceStore() {
  // A last try for changes a lock kept out, without the long wait.
  if (db_ && writable_ && !unsaved_.empty()) {
    sqlite3_busy_timeout(db_, options_.retry_timeout_ms);
    write_unsaved();
  }
  close();
}

// An empty XDG_DATA_HOME or HOME counts as unset. With HOME=/h the result is
// /h/.local/share/ringroad/prefs.sqlite; with neither variable the path is relative to the working
// directory.
std::string PreferenceStore::default_path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/ringroad/prefs.sqlite";
}

std::string PreferenceStore::path_in(const std::string& data_dir) { return data_dir + "/prefs.sqlite"; }

// Connects and loads the file. `values_` is replaced only after a complete read, so any result
// other than ok or read_only leaves it as it was.
PreferenceStore::Opened PreferenceStore::open() {
  close();
  // A URI is not a plain file name, so the folder creation here and the "-wal" check further down
  // skip it.
  const bool is_uri = path_.rfind("file:", 0) == 0;
  std::error_code ignored;
  if (!is_uri) {
    fs::path folder = fs::path(path_).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ignored);
  }
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | kOpenFlags, nullptr);
  if (rc != SQLITE_OK) {
    // A file that may not be written, or a folder where none can be made: read what is there.
    close();
    rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READONLY | kOpenFlags, nullptr);
    if (rc != SQLITE_OK) {
      // The message belongs to the connection, so it must be copied before `close` releases it.
      last_error_ = describe(rc, db_);
      close();
      return Opened::unreadable;
    }
  }
  sqlite3_busy_timeout(db_, options_.busy_timeout_ms);
  // SQLite may grant a read-write request on a write-protected file as a read-only connection, so
  // success above proves nothing about writing. Only 0 means writable; 1 is read-only and -1 an
  // unknown database name.
  writable_ = sqlite3_db_readonly(db_, "main") == 0;
  std::unordered_map<std::string, Value> read;
  Opened got = read_file(read);
  // A "-wal" file may hold commits that are not yet in the main file, and an immutable read would
  // miss them, so its presence rules this fallback out.
  if (got == Opened::unreadable && !is_uri && !fs::exists(path_ + "-wal", ignored)) got = read_as_it_is(read);
  if (got == Opened::locked) {
    sqlite3_busy_timeout(db_, options_.retry_timeout_ms);  // the retries at each write stall a frame at most
    return got;
  }
  if (got != Opened::ok) return got;
  values_ = std::move(read);
  file_read_ = true;
  if (writable_) prepare_writing();
  // Tested again because `prepare_writing` may have cleared the flag. After `read_as_it_is` it is
  // false too, since that method closes the first connection, so such a file ends up as read_only.
  if (!writable_) {
    if (last_error_.empty()) last_error_ = "opened for reading only";
    return Opened::read_only;
  }
  return Opened::ok;
}

PreferenceStore::Opened PreferenceStore::read_as_it_is(std::unordered_map<std::string, Value>& out) {
  // A WAL save in a folder where SQLite may not make its side files: with no log beside it, all
  // the data is in the file itself, which SQLite can read as an unchanging file.
  const std::string first_error = last_error_;
  close();
  std::string uri = "file:";
  // These three characters have a meaning in a URI and must be escaped for the path to survive:
  // "a#1?.db" becomes "file:a%231%3f.db?immutable=1". Without the "%" case, a "%41" in a file name
  // would be decoded to "A".
  for (char c : path_) {
    if (c == '%') uri += "%25";
    else if (c == '?') uri += "%3f";
    else if (c == '#') uri += "%23";
    else uri += c;
  }
  uri += "?immutable=1";
  if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | kOpenFlags, nullptr) != SQLITE_OK ||
      read_file(out) != Opened::ok) {
    // The error of the normal open is reported, not that of this fallback, because it says why the
    // file could not be used.
    last_error_ = first_error;
    return Opened::unreadable;
  }
  last_error_ = first_error + "; read as it is";
  return Opened::ok;
}

// Needs an open connection. Only on ok is `out` complete; after any other result it may hold part
// of the rows and callers must drop it.
PreferenceStore::Opened PreferenceStore::read_file(std::unordered_map<std::string, Value>& out) {
  // Anything that is neither damage nor a lock counts as unreadable. The distinction matters
  // because a damaged result is what lets the constructor rename the file.
  auto failed = [this](int rc) {
    last_error_ = describe(rc, db_);
    if (is_damage(rc)) return Opened::damaged;
    if (is_lock(rc)) return Opened::locked;
    return Opened::unreadable;
  };
  // quick_check reads every page: a damaged file is caught now, not at the first write.
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    // Copied before the finalize, which invalidates the column's text.
    const std::string text = verdict ? verdict : "";
    sqlite3_finalize(statement);
    if (text != "ok") {
      last_error_ = "quick_check: " + text;
      return Opened::damaged;
    }
  } else {
    sqlite3_finalize(statement);
    return failed(rc);
  }

  bool has_table = false;
  rc = sqlite3_prepare_v2(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'preferences'", -1,
                          &statement, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) has_table = sqlite3_column_int(statement, 0) > 0;
  sqlite3_finalize(statement);
  // A count yields one row even when nothing matches, so anything but a row here is a failure and
  // not a missing table.
  if (rc != SQLITE_ROW) return failed(rc);
  if (!has_table) {
    out.clear();
    if (!writable_) return Opened::ok;  // an empty file that may not be written: nothing saved yet
    rc = sqlite3_exec(db_,
                      "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) "
                      "WITHOUT ROWID",
                      nullptr, nullptr, nullptr);
    // A connection that looked writable can still be refused at its first real write. The store
    // then carries on as read-only with no values.
    if (is_read_only(rc)) {
      last_error_ = describe(rc, db_);
      writable_ = false;
      return Opened::ok;
    }
    if (rc != SQLITE_OK) return failed(rc);
  }

  rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM preferences", -1, &statement, nullptr);
  out.clear();
  // The inner assignment keeps the last step's code, and setting `rc` back to SQLITE_OK lets the
  // loop go on. Two rows step as ROW, ROW, DONE. A failed prepare skips the loop, and a failed
  // step ends it, so only SQLITE_DONE below proves a full read.
  while (rc == SQLITE_OK && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
    const unsigned char* key = sqlite3_column_text(statement, 0);
    if (key) out[reinterpret_cast<const char*>(key)] = sqlite3_column_int64(statement, 1);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) return failed(rc);
  return Opened::ok;
}

void PreferenceStore::prepare_writing() {
  // WAL lets a reader and a writer work side by side. Another connection holding the file keeps
  // its journal mode (the switch needs the file to itself); writes then use that mode.
  int rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  // Switching to WAL changes the file, so a write refusal may show up only here. Both callers
  // check `writable_` afterwards.
  if (is_read_only(rc)) {
    last_error_ = describe(rc, db_);
    writable_ = false;
    return;
  }
  if (rc != SQLITE_OK) log::info("preferences: {} keeps its journal mode ({})", path_, describe(rc, db_));
  sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  const char* upsert =
      "INSERT INTO preferences (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
  // If this prepare fails, `upsert_` stays null and `write_all` reports SQLITE_ERROR.
  if (!upsert_) sqlite3_prepare_v2(db_, upsert, -1, &upsert_, nullptr);
}

// Can be called repeatedly. It leaves `values_` and `unsaved_` alone, so the values live on in
// memory.
void PreferenceStore::close() {
  if (upsert_) sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  file_read_ = false;
  writable_ = false;
}

void PreferenceStore::move_aside(const std::string& why) {
  close();
  values_.clear();
  std::string aside = free_aside_path(path_);
  std::error_code error;
  fs::rename(path_, aside, error);
  // SQLite finds these side files by name: left behind, they would sit beside the new database at
  // `path_`, and the set-aside copy would lack its log.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(path_ + suffix, ignored)) fs::rename(path_ + suffix, aside + suffix, ignored);
  }
  if (error) {
    log::error("preferences: {} is not a readable database ({}) and could not be moved aside ({}); starting from defaults",
               path_, why, error.message());
  } else {
    log::error("preferences: {} is not a readable database ({}); moved aside to {}, starting from defaults", path_,
               why, aside);
  }
}

PreferenceStore::Value PreferenceStore::get_int(std::string_view key_view, Value absent) const {
  const std::string key(key_view);
  auto it = values_.find(key);
  if (it == values_.end()) return absent;
  auto range = ranges_.find(key);
  if (range == ranges_.end()) return it->second;
  const auto [lowest, highest] = range->second;
  // Clamps only the result: with a range of 0 to 5, a stored 9 reads as 5 but stays 9 in
  // `values_`, in `entries` and in the file. A missing key returns `absent` unclamped.
  const Value read = std::clamp(it->second, lowest, highest);
  if (read != it->second && range_warned_.insert(key).second)
    log::warning("preferences: \"{}\" = {} in {} is outside {} to {}; read as {}", key, it->second, path_, lowest,
                 highest, read);
  return read;
}

bool PreferenceStore::has_key(std::string_view key) const { return values_.count(std::string(key)) > 0; }

// `min` must not exceed `max`, as `std::clamp` in `get_int` requires.
void PreferenceStore::set_range(std::string_view key, Value min, Value max) { ranges_[std::string(key)] = {min, max}; }

std::vector<std::pair<std::string, PreferenceStore::Value>> PreferenceStore::entries() const {
  std::vector<std::pair<std::string, Value>> out(values_.begin(), values_.end());
  std::sort(out.begin(), out.end());
  return out;
}

void PreferenceStore::set_int(std::string_view key, Value value) { set_ints({{key, value}}); }

void PreferenceStore::set_ints(std::initializer_list<std::pair<std::string_view, Value>> changes) {
  std::vector<std::pair<std::string, Value>> all;
  all.reserve(changes.size());
  for (const auto& [key, value] : changes) all.emplace_back(std::string(key), value);
  set_ints(all);
}

void PreferenceStore::set_ints(std::span<const std::pair<std::string, Value>> changes) {
  for (const auto& [key, value] : changes) {
    // Only the first change since the last successful write records the earlier value: 3 set to 4
    // and then to 5 leaves 3 here and 5 in `values_`. `retry_read` compares that earlier value
    // with the file.
    if (db_ && !unsaved_.count(key)) {
      auto before = values_.find(key);
      unsaved_.emplace(key, before == values_.end() ? std::nullopt : std::optional<Value>(before->second));
    }
    values_[key] = value;
  }
  write_unsaved();
}

// Runs when the file was locked at opening. Returns true only when the values have been merged and
// writing may go ahead; on a lock nothing changes and the next write tries again.
bool PreferenceStore::retry_read() {
  std::unordered_map<std::string, Value> read;
  const Opened got = read_file(read);
  if (got == Opened::locked) return false;
  if (got != Opened::ok) {
    log::error("preferences: {} cannot be read now ({}); it is left as it is and this run's changes stay in memory",
               path_, last_error_);
    writable_ = false;
    return false;
  }
  // This run's changes were made without the file's values: where another program wrote a key
  // meanwhile, its value is kept.
  for (auto it = unsaved_.begin(); it != unsaved_.end();) {
    auto in_file = read.find(it->first);
    const std::optional<Value> stored = in_file == read.end() ? std::nullopt : std::optional<Value>(in_file->second);
    // `values_` was empty while the lock held, so the recorded earlier value is "absent". A key
    // the file holds as 7 differs and is dropped from `unsaved_`; a key the file lacks matches and
    // will be written.
    if (stored != it->second) {
      log::warning("preferences: \"{}\" is {} in {}; kept over this run's {}, made while the file was locked",
                   it->first, describe(stored), path_, values_[it->first]);
      it = unsaved_.erase(it);
    } else {
      ++it;
    }
  }
  // Keys dropped above take the file's value here, while those still in `unsaved_` keep this
  // run's.
  for (const auto& [key, value] : read)
    if (!unsaved_.count(key)) values_[key] = value;
  file_read_ = true;
  log::info("preferences: {} is free again; {} values read", path_, read.size());
  // Opening stopped at the lock before this step, so the upsert statement does not exist yet.
  prepare_writing();
  return writable_;
}

void PreferenceStore::write_unsaved() {
  if (!db_ || !writable_ || unsaved_.empty()) return;
  if (!file_read_ && !retry_read()) return;
  // `retry_read` may have dropped every pending change.
  if (unsaved_.empty()) return;
  int rc = SQLITE_OK;
  if (!write_all(rc)) {
    note_write_failure(rc);
    return;
  }
  // Must come before the clear below, since the message counts the saved entries. It also restores
  // the long wait that a lock failure shortened.
  if (write_failing_) {
    log::info("preferences: {} is written again ({} values kept in memory meanwhile are saved)", path_, unsaved_.size());
    sqlite3_busy_timeout(db_, options_.busy_timeout_ms);
  }
  write_failing_ = false;
  unsaved_.clear();
}

// Writes every unsaved key or none. On false, `rc` holds the reason and `unsaved_` is untouched,
// ready for the next attempt.
bool PreferenceStore::write_all(int& rc) {
  if (!upsert_) {
    rc = SQLITE_ERROR;
    return false;
  }
  // IMMEDIATE takes the write lock at once, so another program's lock shows up here and not after
  // some rows have been written.
  rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return false;
  for (const auto& [key, before] : unsaved_) {
    sqlite3_reset(upsert_);
    sqlite3_bind_text(upsert_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(upsert_, 2, values_[key]);
    rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    if (rc != SQLITE_DONE) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
  }
  rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc == SQLITE_OK) return true;
  // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

void PreferenceStore::note_write_failure(int rc) {
  // These failures are treated as final: with `writable_` false, `write_unsaved` returns early for
  // the rest of the run.
  if (is_read_only(rc) || primary(rc) == SQLITE_CANTOPEN) {
    writable_ = false;
    log::warning("preferences: {} cannot be written ({} {}); this run's changes are kept in memory and not written",
                 path_, rc, sqlite3_errstr(rc));
    return;
  }
  // Another program's lock: from now on each retry waits briefly, so a game frame stalls at most once.
  if (is_lock(rc)) sqlite3_busy_timeout(db_, options_.retry_timeout_ms);
  // Repeated failures stay silent until a write succeeds and clears the flag.
  if (write_failing_) return;
  write_failing_ = true;
  std::string changes;
  // Builds a list in key order, such as "bus" = 2, "coins" = 5, so the log itself records the
  // values at risk.
  for (const auto& entry : unsaved_)
    changes += (changes.empty() ? "\"" : ", \"") + entry.first + "\" = " + std::to_string(values_[entry.first]);
  log::error("preferences: writing {} to {} failed ({} {}); the values are kept in memory and written again with the "
             "next change",
             changes, path_, rc, sqlite3_errstr(rc));
}

}  // namespace rr
