/*
 * Keeps integer preferences in a map and mirrors them to an SQLite table. Opening checks the file,
 * loads all rows into the map and prepares the one statement used for writing; from then on reads
 * touch only the map. A write changes the map first and then goes to disk, with its key held in a
 * set of unsaved keys until SQLite reports success. When no database can be opened, the same map
 * serves alone.
 */
#include "platform/core/preference_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/core/aside_path.h"
#include "platform/core/log.h"

namespace rr {
namespace fs = std::filesystem;

PreferenceStore::PreferenceStore() = default;

PreferenceStore::PreferenceStore(const std::string& path) : path_(path) {
  // On failure open leaves db_ as it is, so the SQLite message can still be read. It is copied
  // into a string argument before move_aside closes the connection it came from.
  if (open(path)) return;
  // Not a database we can read: keep the file for inspection, start from defaults.
  move_aside(path, db_ ? sqlite3_errmsg(db_) : "cannot open");
  close();
  if (!open(path)) {
    // After this close db_ is null, which makes is_persistent false and set_int stop at the map.
    log::error("preferences: cannot create {}; progress is kept in memory only for this run", path);
    close();
  }
}

PreferenceStore::~PreferenceStore() { close(); }

std::string PreferenceStore::default_path() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  std::string base;
  // An empty variable counts as unset. With neither variable usable the base is "./.local/share",
  // relative to the working directory.
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.local/share";
  }
  return base + "/ringroad/prefs.sqlite";
}

std::string PreferenceStore::path_in(const std::string& data_dir) { return data_dir + "/prefs.sqlite"; }

bool PreferenceStore::open(const std::string& path) {
  std::error_code ignored;
  fs::path folder = fs::path(path).parent_path();
  // A bare file name has no parent folder to create. An error here is ignored because the SQLite
  // open below then fails and reports it.
  if (!folder.empty()) fs::create_directories(folder, ignored);
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    return false;
  }
  // Waits up to 2000 ms for another connection's lock before giving up with a busy error.
  sqlite3_busy_timeout(db_, 2000);
  const char* setup =
      "PRAGMA journal_mode=WAL;"
      "PRAGMA synchronous=FULL;"
      "CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL) WITHOUT ROWID;";
  // SQLite reads the file lazily, so a file that is not a database is typically refused here and
  // not by the open call.
  if (sqlite3_exec(db_, setup, nullptr, nullptr, nullptr) != SQLITE_OK) return false;

  // quick_check reads every page: a damaged file is caught now, not at the first write.
  sqlite3_stmt* check = nullptr;
  if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) return false;
  // A sound file yields a single row "ok"; otherwise the rows describe the damage. The text is
  // compared before finalize, which frees it.
  bool healthy = sqlite3_step(check) == SQLITE_ROW &&
                 std::string(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  if (!healthy) return false;

  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT key, value FROM preferences", -1, &select, nullptr) != SQLITE_OK) return false;
  values_.clear();
  int rc;
  while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
    const unsigned char* key = sqlite3_column_text(select, 0);
    if (key) values_[reinterpret_cast<const char*>(key)] = sqlite3_column_int(select, 1);
  }
  sqlite3_finalize(select);
  // Any end other than SQLITE_DONE means the read broke off partway, so a partly loaded table
  // counts as a failed open.
  if (rc != SQLITE_DONE) return false;

  const char* upsert =
      "INSERT INTO preferences (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
  // Prepared last, so once the constructor is done a non-null db_ implies a usable upsert_.
  return sqlite3_prepare_v2(db_, upsert, -1, &upsert_, nullptr) == SQLITE_OK;
}

void PreferenceStore::close() {
  // The statement goes before its connection, and both pointers are nulled so that closing again
  // does nothing.
  if (upsert_) sqlite3_finalize(upsert_);
  upsert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void PreferenceStore::move_aside(const std::string& path, const std::string& why) {
  close();
  // Drops rows read before a failed open gave up, so they do not mix with the defaults.
  values_.clear();
  std::string aside = free_aside_path(path);
  std::error_code error;
  fs::rename(path, aside, error);
  // SQLite finds its side files by the database's name, so they are renamed along with it; left
  // behind, they would sit beside the new database.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(path + suffix, ignored)) fs::rename(path + suffix, aside + suffix, ignored);
  }
  if (error) {
    log::error("preferences: {} is not a readable database ({}) and could not be moved aside ({}); starting from defaults",
               path, why, error.message());
  } else {
    log::error("preferences: {} is not a readable database ({}); moved aside to {}, starting from defaults", path,
               why, aside);
  }
}

int PreferenceStore::get_int(std::string_view key, int absent) const {
  auto it = values_.find(std::string(key));
  return it == values_.end() ? absent : it->second;
}

bool PreferenceStore::has_key(std::string_view key) const { return values_.count(std::string(key)) > 0; }

std::vector<std::pair<std::string, int>> PreferenceStore::entries() const {
  // The hash map has no stable order, so the copy is sorted; keys are unique, so values never
  // decide the order.
  std::vector<std::pair<std::string, int>> out(values_.begin(), values_.end());
  std::sort(out.begin(), out.end());
  return out;
}

bool PreferenceStore::write_through(const std::string& key, int value) {
  // SQLite refuses new bindings on a statement that is still mid-run, hence the reset first.
  sqlite3_reset(upsert_);
  sqlite3_bind_text(upsert_, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(upsert_, 2, value);
  int rc = sqlite3_step(upsert_);
  // Ends the run so the statement holds no locks between writes; rc was taken before it.
  sqlite3_reset(upsert_);
  if (rc != SQLITE_DONE) {
    log::error("preferences: writing \"{}\" = {} to {} failed ({} {}); the value is kept in memory and written again later",
               key, value, path_, rc, sqlite3_errstr(rc));
    return false;
  }
  return true;
}

void PreferenceStore::set_int(std::string_view key_view, int value) {
  std::string key(key_view);
  // The map is updated before any disk work, so get_int returns the new value even when the write
  // fails.
  values_[key] = value;
  if (!db_) return;
  // The set holds keys, not values: if "a" fails at 1 and is then set to 2, only 2 is written.
  unsaved_.insert(key);
  // Earlier failed writes go first, then this one; each is its own committed statement.
  std::vector<std::string> keys(unsaved_.begin(), unsaved_.end());
  // Walks a copy because saved keys are erased from the set on the way. The first failure stops
  // the loop and leaves the remaining keys for the next set_int.
  for (const std::string& pending : keys) {
    if (!write_through(pending, values_[pending])) return;
    unsaved_.erase(pending);
  }
}

}  // namespace rr
